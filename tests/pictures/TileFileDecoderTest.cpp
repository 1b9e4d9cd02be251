// The GBARunner2 tile file drawn as the console draws it.
#include "files/Exception.h"
#include "pictures/PictureKinds.h"
#include "pictures/TileFileDecoder.h"
#include "tests/support/Messages.h"

#include <gtest/gtest.h>

namespace tamarell {
namespace {

using Bytes = std::vector<std::uint8_t>;

void PutWord(Bytes& file, std::size_t offset, std::uint16_t word)
{
    file[offset] = static_cast<std::uint8_t>(word);
    file[offset + 1] = static_cast<std::uint8_t>(word >> 8);
}

// Tile 0 holds index x + 8 y, whose palette colour has red x and green y;
// tile 1 is all index 1.
Bytes TileFile()
{
    Bytes file(kTileFileBytes, 0);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            PutWord(file, kTilePaletteOffset + 2 * static_cast<std::size_t>(x + 8 * y),
                    static_cast<std::uint16_t>(x | y << 5 | 31 << 10));
            file[kTileDataOffset + static_cast<std::size_t>(x + 8 * y)] = static_cast<std::uint8_t>(x + 8 * y);
        }
    }
    std::fill_n(file.begin() + kTileDataOffset + kTileBytes, kTileBytes, 1);
    return file;
}

TColor Shown(unsigned red, unsigned green, unsigned blue)
{
    auto level = [](unsigned v) { return v << 3 | v >> 2; };
    return RGB(level(red), level(green), level(blue));
}

TEST(TileFileDecoder, DrawsTheMapWithFlipsAndBlackPastTheTiles)
{
    Bytes file = TileFile();
    // Cells of row 0: tile 0 as is, flipped across, flipped down, both;
    // tile 1; a tile past the file's 168; a palette number, which 8-bit
    // tiles do not use.
    const std::uint16_t entries[] = {0, kMapHorizontalFlip, kMapVerticalFlip, kMapHorizontalFlip | kMapVerticalFlip,
                                     1, 168, 0x5000};
    for (std::size_t i = 0; i < std::size(entries); ++i)
        PutWord(file, kTileMapOffset + 2 * i, entries[i]);
    const auto picture = DecodeTileFile(file);
    ASSERT_EQ(picture->Width(), 256);
    ASSERT_EQ(picture->Height(), 192);
    for (unsigned y = 0; y < 8; ++y) {
        for (unsigned x = 0; x < 8; ++x) {
            const std::uint32_t* row = picture->ScanLine(static_cast<int>(y));
            EXPECT_EQ(row[x], Shown(x, y, 31));
            EXPECT_EQ(row[8 + x], Shown(7 - x, y, 31));
            EXPECT_EQ(row[16 + x], Shown(x, 7 - y, 31));
            EXPECT_EQ(row[24 + x], Shown(7 - x, 7 - y, 31));
            EXPECT_EQ(row[32 + x], Shown(1, 0, 31));
            EXPECT_EQ(row[40 + x], RGB(0, 0, 0));
            EXPECT_EQ(row[48 + x], Shown(x, y, 31));
        }
    }
    // Every other cell names tile 0, so the bottom-right corner repeats it.
    EXPECT_EQ(picture->ScanLine(191)[255], Shown(7, 7, 31));
}

TEST(TileFileDecoder, OnlyTheExactLengthIsATileFile)
{
    for (std::size_t size : {std::size_t{0}, kTileFileBytes - 1, kTileFileBytes + 1}) {
        const Bytes file(size, 0);
        EXPECT_EQ(test::MessageOf<EInvalidGraphic>([&] { DecodeTileFile(file); }), "Tile file is not valid") << size;
    }
    EXPECT_EQ(FindPictureKind(".BIN")->Decode(TileFile())->Width(), 256);
}

}  // namespace
}  // namespace tamarell
