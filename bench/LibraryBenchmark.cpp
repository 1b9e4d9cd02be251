// How long a whole library takes: tamarell-cli --sd-root CARD --game-art ART
// on a card of 500 GBA ROMs, each with a 256 x 192 picture (PNG, half by
// game code and half by file name), and GBARunner2, GBARunner3, GBA
// ExpLoader and TWiLight Menu++ on the card: 1,500 border files a run.
//
//   build/bin/tamarell-library-bench
//
// The goal is under 10 s for the whole process; the README quotes the
// figure. The machine is shared, so each iteration first runs ImageMagick's
// mogrify over the same 500 pictures (read, and each written as a bitmap),
// and the ratio of the two times is the figure that does not move with the
// load.
#include "bench/ProcessRun.h"
#include "targets/GameCode.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempFolder.h"
#include "tools/PictureWriters.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace tamarell {
namespace {

constexpr int kGames = 500;

void WriteText(const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Four letters from a number: AAAA, AAAB, ...
std::string GameCode(int n)
{
    std::string code(4, 'A');
    for (int i = 3; i >= 0; --i, n /= 26)
        code[static_cast<std::size_t>(i)] = static_cast<char>('A' + n % 26);
    return code;
}

void MakeLibrary()
{
    WriteText("card/_nds/TWiLightMenu/settings.ini", "");
    WriteText("card/_gba/gbarunner2.ini", "");
    WriteText("card/_gba/gbarunner3.json", "{}");
    WriteText("card/GBA_ExpLoader.ini", "SignDir\t/GBA_SIGN\n");
    std::filesystem::create_directories("card/roms/gba");
    std::filesystem::create_directories("art");
    for (int n = 0; n < kGames; ++n) {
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
        test::WriteFile("art/" + (n % 2 ? code : name) + ".png", png);
    }
}

void BM_LibraryOf500Games(benchmark::State& state)
{
    constexpr char kMogrify[] = "/usr/bin/mogrify";
    if (!std::filesystem::exists(kMogrify)) {
        state.SkipWithError("ImageMagick is not installed (scripts/setup.sh installs it)");
        return;
    }
    test::TempFolder folder;
    MakeLibrary();
    std::filesystem::create_directories("bitmaps");
    RunPaired(state, "mogrify", {"/bin/sh", "-c", std::string(kMogrify) + " -path bitmaps -format bmp art/*.png"},
              {TAMARELL_CLI, "--sd-root", "card", "--game-art", "art"}, "mogrify or tamarell-cli failed");
    state.counters["games"] = kGames;
}

}  // namespace
}  // namespace tamarell

BENCHMARK(tamarell::BM_LibraryOf500Games)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();

BENCHMARK_MAIN();
