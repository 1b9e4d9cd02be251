// The tile file a GBA-on-DS loader reads as its border (".bin"): a palette,
// a screen map and the tiles of the border cells, as the console's 8-bit
// tiled background holds them.
#pragma once

#include "pictures/Graphics.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace tamarell {

// A tile file has no signature: only its extension tells it.
inline constexpr std::string_view kTileFileExtension = "bin";

// 256 colour words (BGR555) at 0, a 32 x 32 map of 16-bit entries at
// 0x200, then the tiles: 8 x 8 bytes each, one palette index a pixel, row by
// row. Only the 168 cells of the border strips are ever seen, so the file
// holds exactly that many tiles.
inline constexpr std::size_t kTilePaletteOffset = 0;
inline constexpr std::size_t kTilePaletteColours = 256;
inline constexpr std::size_t kTileMapOffset = kTilePaletteOffset + kTilePaletteColours * 2;  // 0x200
inline constexpr int kTileMapSide = 32;
inline constexpr std::size_t kTileMapBytes = kTileMapSide * kTileMapSide * 2;  // 2,048
inline constexpr std::size_t kTileDataOffset = kTileMapOffset + kTileMapBytes;  // 0xA00
inline constexpr int kTileSide = 8;
inline constexpr std::size_t kTileBytes = kTileSide * kTileSide;
inline constexpr std::size_t kTileFileTiles = 168;
inline constexpr std::size_t kTileFileBytes = kTileDataOffset + kTileFileTiles * kTileBytes;  // 13,312
// A map entry: tile number in bits 0-9, flips in 10 and 11, palette number
// in 12-15 (unused by 8-bit tiles).
inline constexpr std::uint16_t kMapTileMask = 0x03FF;
inline constexpr std::uint16_t kMapHorizontalFlip = 0x0400;
inline constexpr std::uint16_t kMapVerticalFlip = 0x0800;

// The screen the file shows, 256 x 192, drawn from its map, tiles and
// palette as the console draws it: flips are honoured, and a cell whose tile
// lies past the file's tiles is black. Each 5-bit channel v becomes
// ExpandedLevel(v) (pictures/Colour15.h). Raises EInvalidGraphic("Tile file is not valid") unless the
// file is exactly kTileFileBytes long.
std::unique_ptr<TBitmap> DecodeTileFile(std::span<const std::uint8_t> file);

// The refusal of a file named as a tile file whose length is another, said
// before it is read: "NAME: Tile file is not valid (it is not 13312 bytes
// long)". `name` as the user should read it.
std::string TileFileLengthRefusal(const std::string& name);

}  // namespace tamarell
