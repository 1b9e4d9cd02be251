// Writes the seed corpora for the bitmap and builder fuzz targets:
//   make-fuzz-seeds fuzz/corpus
// Valid files of every variant the decoder reads, and truncated and
// corrupted copies of them.
#include "builder/BorderCartridge.h"
#include "tests/support/Fixtures.h"
#include "tools/BmpWriter.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using namespace tamarell;
using tools::BmpLayout;
using tools::Bytes;

void Write(const std::filesystem::path& name, const Bytes& bytes)
{
    std::filesystem::create_directories(name.parent_path());
    std::FILE* file = std::fopen(name.c_str(), "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0) {
        std::perror(name.c_str());
        std::exit(1);
    }
}

BmpLayout Layout(int width, int height, int bitCount, std::uint32_t compression, std::uint32_t headerBytes)
{
    BmpLayout layout;
    layout.width = width;
    layout.height = height;
    layout.bitCount = bitCount;
    layout.compression = compression;
    layout.headerBytes = headerBytes;
    if (bitCount <= 8) {
        for (int i = 0; i < (1 << bitCount); ++i)
            layout.palette.push_back(RGB(i * 37, i * 91, i * 13));
    }
    if (compression == 3)
        layout.masks = bitCount == 16 ? std::vector<std::uint32_t>{0xF800, 0x07E0, 0x001F}
                                      : std::vector<std::uint32_t>{0xFF, 0xFF00, 0xFF0000};
    const std::size_t stride = (static_cast<std::size_t>(width) * bitCount + 31) / 32 * 4;
    if (compression == 1)
        layout.pixels = {3, 1, 0, 4, 5, 6, 7, 8, 0, 2, 1, 1, 2, 9, 0, 0, 1, 3, 0, 1};
    else if (compression == 2)
        layout.pixels = {4, 0x12, 0, 3, 0x45, 0x60, 0, 0, 2, 0x77, 0, 1};
    else
        for (std::size_t i = 0; i < stride * static_cast<std::size_t>(height < 0 ? -height : height); ++i)
            layout.pixels.push_back(static_cast<std::uint8_t>(i * 29 + 3));
    return layout;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-fuzz-seeds CORPUS-FOLDER\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    struct Variant {
        const char* name;
        BmpLayout layout;
    };
    const Variant variants[] = {
        {"1bit", Layout(9, 3, 1, 0, 40)},          {"4bit", Layout(5, 3, 4, 0, 40)},
        {"8bit", Layout(5, 3, 8, 0, 40)},          {"16bit", Layout(5, 3, 16, 0, 40)},
        {"16bit-565", Layout(5, 3, 16, 3, 40)},    {"16bit-v4", Layout(5, 3, 16, 3, 108)},
        {"24bit", Layout(5, 3, 24, 0, 40)},        {"24bit-topdown", Layout(5, -3, 24, 0, 40)},
        {"32bit", Layout(5, 3, 32, 0, 40)},        {"32bit-fields-v5", Layout(5, 3, 32, 3, 124)},
        {"rle8", Layout(8, 3, 8, 1, 40)},          {"rle4", Layout(8, 3, 4, 2, 40)},
        {"core-8bit", Layout(5, 3, 8, 0, 12)},     {"core-24bit", Layout(5, 3, 24, 0, 12)},
    };
    for (const Variant& variant : variants) {
        const Bytes file = tools::MakeBmp(variant.layout);
        Write(root / "bitmap" / (std::string(variant.name) + ".bmp"), file);
        Write(root / "bitmap" / (std::string(variant.name) + "-truncated.bmp"),
              Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(file.size() * 2 / 3)));
        Bytes corrupted = file;
        corrupted[18] ^= 0x80;  // the width's low byte
        corrupted[28] ^= 0x09;  // the depth
        Write(root / "bitmap" / (std::string(variant.name) + "-corrupted.bmp"), corrupted);
    }

    // Builder inputs: lengths, template, loader, picture.
    auto builderInput = [](const Bytes& templ, const Bytes& loader, const Bytes& picture) {
        Bytes input;
        for (int shift = 0; shift < 32; shift += 8)
            input.push_back(static_cast<std::uint8_t>(templ.size() >> shift));
        input.push_back(static_cast<std::uint8_t>(loader.size()));
        input.push_back(static_cast<std::uint8_t>(loader.size() >> 8));
        input.insert(input.end(), templ.begin(), templ.end());
        input.insert(input.end(), loader.begin(), loader.end());
        input.insert(input.end(), picture.begin(), picture.end());
        return input;
    };
    const Bytes picture = tools::MakeBmp(Layout(5, 3, 24, 0, 40));
    Bytes chainLoader(16, 0x90);
    chainLoader[12] = 'F';
    chainLoader[13] = 'O';
    chainLoader[14] = 'M';
    const Bytes rasterTemplate = test::MakeRasterTemplate();
    const CartridgeImage chained =
        AssembleBorderCartridge(rasterTemplate, chainLoader, BorderRaster{});
    Write(root / "builder" / "raster-template", builderInput(rasterTemplate, chainLoader, picture));
    Write(root / "builder" / "chained", builderInput(Bytes(chained.begin(), chained.end()), chainLoader, picture));
    Write(root / "builder" / "no-marker", builderInput(test::MakeTemplate(0x301), Bytes(430, 0x11), picture));
    Write(root / "builder" / "short-room", builderInput(test::MakeTemplate(0x400, {0x200}), {}, {}));
    Write(root / "builder" / "too-short", builderInput(test::MakeTemplate(0xC3), {}, picture));
    return 0;
}
