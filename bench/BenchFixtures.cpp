/*
 * Writes the benchmarks' inputs, a card of tiny ROMs with matching pictures and one large photo,
 * and finds the ImageMagick program to compare with. The card's paths are relative, so callers
 * make their temporary folder first. Pixels and game codes come from coordinates and the game's
 * number alone, so every run gets the same input.
 */
#include "bench/BenchFixtures.h"

#include "targets/GameCode.h"
#include "tests/support/Fixtures.h"
#include "tools/PictureWriters.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace tamarell::bench {
namespace {

void WriteText(const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Four letters from a number: AAAA, AAAB, ...
std::string GameCode(int n)
{
    std::string code(4, 'A');
    // Base 26 with the lowest digit last: 27 gives B, then B, then zeros, so AABB.
    for (int i = 3; i >= 0; --i, n /= 26)
        code[static_cast<std::size_t>(i)] = static_cast<char>('A' + n % 26);
    return code;
}

}  // namespace

void WriteLibraryCard()
{
    WriteText("card/_nds/TWiLightMenu/settings.ini", "");
    WriteText("card/_gba/gbarunner2.ini", "");
    WriteText("card/_gba/gbarunner3.json", "{}");
    WriteText("card/GBA_ExpLoader.ini", "SignDir\t/GBA_SIGN\n");
    std::filesystem::create_directories("card/roms/gba");
    std::filesystem::create_directories("art");
    for (int n = 0; n < kLibraryGames; ++n) {
        const std::string code = GameCode(n);
        Bytes rom(0xC0, 0);
        std::copy(code.begin(), code.end(), rom.begin() + kGameCodeOffset);
        const std::string name = "Game " + std::to_string(n);
        test::WriteFile("card/roms/gba/" + name + ".gba", rom);
        // A picture with gradients and detail, different for every game.
        const Bytes png = tools::MakePng(256, 192, [n](int x, int y) {
            return 0xFF000000u | static_cast<std::uint32_t>((x + n) & 0xFF) |
                   (static_cast<std::uint32_t>((y * 4 + n * 7) & 0xFF) << 8) |
                   (static_cast<std::uint32_t>((x * y + n) & 0xFF) << 16);
        });
        // Odd games take the code, even ones the name: art/Game 0.png, then art/AAAB.png.
        test::WriteFile("art/" + (n % 2 ? code : name) + ".png", png);
    }
}

TColor PhotoColour(int x, int y)
{
    // The remainder 0 to 22 becomes an even offset from -22 to 22, hence the clamp below.
    const int detail = ((x * 7 + y * 13) % 23) * 2 - 22;
    auto channel = [&](int v) { return static_cast<unsigned>(std::clamp(v + detail, 0, 255)); };
    return RGB(channel(x * 255 / (kPhotoWidth - 1)), channel(y * 255 / (kPhotoHeight - 1)),
               channel(128 + (x - y) / 100));
}

void WritePhotoJpeg(const std::string& file)
{
    test::WriteFile(file, tools::MakeJpeg(kPhotoWidth, kPhotoHeight, PhotoColour, {.quality = 90}));
}

std::string ImageMagick()
{
    // Full paths, because RunProcess spawns without searching PATH; magick wins when both exist.
    for (const char* program : {"/usr/bin/magick", "/usr/bin/convert"}) {
        if (std::filesystem::exists(program))
            return program;
    }
    return {};
}

}  // namespace tamarell::bench
