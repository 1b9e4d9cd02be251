/*
 * Turns a tile file into a 256 x 192 bitmap. The exact length is checked first, and the later
 * reads of palette, map and tiles rely on it to stay inside the file. The palette is converted
 * once; then each map cell on the screen picks a tile, whose bytes index that palette.
 */
#include "pictures/TileFileDecoder.h"

#include "pictures/Colour15.h"
#include "files/Exception.h"

namespace tamarell {
namespace {

constexpr int kScreenWidth = 256;
constexpr int kScreenHeight = 192;

// Low byte first: 0x34, 0x12 gives 0x1234. The caller keeps offset + 1 inside the file.
std::uint16_t Word(std::span<const std::uint8_t> file, std::size_t offset)
{
    return static_cast<std::uint16_t>(file[offset] | file[offset + 1] << 8);
}

TColor ColourOfWord(std::uint16_t word)
{
    const Colour15 colour = Colour15::OfWord(word);
    return RGB(ExpandedLevel(colour.red), ExpandedLevel(colour.green), ExpandedLevel(colour.blue));
}

}  // namespace

std::unique_ptr<TBitmap> DecodeTileFile(std::span<const std::uint8_t> file)
{
    // The loader reads a fixed layout: any other length is not one of its files.
    if (file.size() != kTileFileBytes)
        throw EInvalidGraphic("Tile file is not valid");
    TColor palette[kTilePaletteColours];
    for (std::size_t i = 0; i < kTilePaletteColours; ++i)
        palette[i] = ColourOfWord(Word(file, kTilePaletteOffset + 2 * i));

    auto bitmap = std::make_unique<TBitmap>(kScreenWidth, kScreenHeight);
    // The screen takes 24 of the map's 32 rows; the rest are not drawn.
    for (int cellY = 0; cellY < kScreenHeight / kTileSide; ++cellY) {
        for (int cellX = 0; cellX < kTileMapSide; ++cellX) {
            const std::uint16_t entry =
                Word(file, kTileMapOffset + 2 * static_cast<std::size_t>(cellY * kTileMapSide + cellX));
            const std::size_t tile = entry & kMapTileMask;
            for (int y = 0; y < kTileSide; ++y) {
                std::uint32_t* row = bitmap->ScanLine(cellY * kTileSide + y) + cellX * kTileSide;
                for (int x = 0; x < kTileSide; ++x) {
                    // An entry can number tiles up to 1023, but only 0 to 167 have bytes to read.
                    if (tile >= kTileFileTiles) {
                        row[x] = RGB(0, 0, 0);
                        continue;
                    }
                    // A flip changes where the pixel is read, not where it is written: flipped
                    // horizontally, x = 0 takes column 7.
                    const int tileX = entry & kMapHorizontalFlip ? kTileSide - 1 - x : x;
                    const int tileY = entry & kMapVerticalFlip ? kTileSide - 1 - y : y;
                    row[x] = palette[file[kTileDataOffset + tile * kTileBytes +
                                          static_cast<std::size_t>(tileY * kTileSide + tileX)]];
                }
            }
        }
    }
    return bitmap;
}

std::string TileFileLengthRefusal(const std::string& name)
{
    return name + ": Tile file is not valid (it is not " + std::to_string(kTileFileBytes) + " bytes long)";
}

}  // namespace tamarell
