/*
 * Turns an indexed border into the tile file, turns such a file back into the picture the loader
 * shows, and checks a file before that. All three walk the screen cell by cell in row order and
 * skip the cells outside the border strips. The map links a cell to its tile: the encoder numbers
 * tiles as it meets border cells, and the other two follow whatever numbers the map holds.
 */
#include "targets/GbaRunner2Border.h"

#include "pictures/TileFileDecoder.h"
#include "targets/LittleEndian.h"
#include "targets/LoaderRules.h"

namespace tamarell {

Bytes EncodeTileFileBorder(const IndexedBorder& indexed)
{
    // The zero fill matters: the map entries of the skipped middle cells are not written below and
    // stay 0.
    Bytes bytes(kTileFileBytes, 0);
    for (std::size_t i = 0; i < kTilePaletteColours; ++i)
        Put16(bytes, kTilePaletteOffset + 2 * i, indexed.palette[i]);
    std::size_t tile = 0;
    for (int cellY = 0; cellY < kRasterHeight / kTileSide; ++cellY) {
        for (int cellX = 0; cellX < kTileMapSide; ++cellX) {
            // The middle's pixels have indexes too, but they get no tile and never reach the file.
            if (!InBorderStrips(cellX * kTileSide, cellY * kTileSide))
                continue;
            // A bare tile number leaves the flip bits clear, so the tile is shown as it is stored.
            Put16(bytes, kTileMapOffset + 2 * static_cast<std::size_t>(cellY * kTileMapSide + cellX),
                  static_cast<std::uint32_t>(tile));
            for (int y = 0; y < kTileSide; ++y) {
                for (int x = 0; x < kTileSide; ++x) {
                    const std::size_t pixel =
                        static_cast<std::size_t>(cellY * kTileSide + y) * kRasterWidth + cellX * kTileSide + x;
                    // One byte a pixel, row after row within the tile: with 8-pixel tiles of 64
                    // bytes, column 3 of row 1 in tile 2 is byte 2 * 64 + 8 + 3 = 139 of the tile
                    // data.
                    bytes[kTileDataOffset + tile * kTileBytes + static_cast<std::size_t>(y * kTileSide + x)] =
                        indexed.indexes[pixel];
                }
            }
            // Advances for border cells only, so tile numbers have no gaps where the middle is
            // skipped.
            ++tile;
        }
    }
    return bytes;
}

// Offsets are not tested here. The file must have passed CheckGbaRunner2Border, whose size and
// tile limits keep the reads below within it.
BorderRaster GbaRunner2Shown(std::span<const std::uint8_t> file)
{
    BorderRaster shown{};
    // Opaque black everywhere first, which is what the skipped middle cells keep.
    shown.fill(kOpaqueBit);
    for (int cellY = 0; cellY < kRasterHeight / kTileSide; ++cellY) {
        for (int cellX = 0; cellX < kTileMapSide; ++cellX) {
            if (!InBorderStrips(cellX * kTileSide, cellY * kTileSide))
                continue;
            const std::uint32_t entry =
                Get16(file, kTileMapOffset + 2 * static_cast<std::size_t>(cellY * kTileMapSide + cellX));
            const std::size_t tile = entry & kMapTileMask;
            for (int y = 0; y < kTileSide; ++y) {
                for (int x = 0; x < kTileSide; ++x) {
                    // A flip reads the tile from its far side: with 8-pixel tiles, shown column 0
                    // takes stored column 7.
                    const int fromX = entry & kMapHorizontalFlip ? kTileSide - 1 - x : x;
                    const int fromY = entry & kMapVerticalFlip ? kTileSide - 1 - y : y;
                    const std::uint8_t index =
                        file[kTileDataOffset + tile * kTileBytes + static_cast<std::size_t>(fromY * kTileSide + fromX)];
                    // A 256-colour background ignores the palette number;
                    // index 0 is transparent over the black backdrop.
                    const std::uint16_t word =
                        index == 0 ? 0 : static_cast<std::uint16_t>(Get16(file, kTilePaletteOffset + 2u * index));
                    // Bit 15 of the file's palette word is dropped and the raster's own opaque bit
                    // set, so a stray top bit cannot change the result.
                    shown[static_cast<std::size_t>(cellY * kTileSide + y) * kRasterWidth + cellX * kTileSide + x] =
                        static_cast<std::uint16_t>(kOpaqueBit | (word & kColourBits));
                }
            }
        }
    }
    return shown;
}

Verdict CheckGbaRunner2Border(std::span<const std::uint8_t> file, const PictureDecoders&)
{
    // Tested first, since the map reads below rely on the file having its full length.
    if (file.size() != kTileFileBytes)
        return Broken("file size", Count(file.size()) + " bytes, not " + Count(kTileFileBytes));
    for (int cellY = 0; cellY < kRasterHeight / kTileSide; ++cellY) {
        for (int cellX = 0; cellX < kTileMapSide; ++cellX) {
            if (!InBorderStrips(cellX * kTileSide, cellY * kTileSide))
                continue;
            // The mask removes the flip bits, so a flipped tile is judged by its number alone.
            // Entries of the middle cells are not judged.
            const std::uint32_t tile =
                Get16(file, kTileMapOffset + 2 * static_cast<std::size_t>(cellY * kTileMapSide + cellX)) & kMapTileMask;
            // Tile 167 is the last one allowed; 168 would start past the tile data.
            if (tile >= kTileFileTiles)
                return Broken("map", "the border cell at column " + std::to_string(cellX) + ", row " +
                                         std::to_string(cellY) + " names tile " + std::to_string(tile) +
                                         ", past the file's 168");
        }
    }
    return std::nullopt;
}

}  // namespace tamarell
