// GBARunner2: the tile file of pictures/TileFileDecoder.h. The border cells
// in row order are tiles 0 to 167, every other map entry is 0.
#pragma once

#include "files/FileRoutines.h"
#include "pictures/PictureDecoders.h"
#include "raster/BorderRaster.h"
#include "targets/BorderPalette.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tamarell {

// The loader's file for a border's palette and indexes (QuantizeBorder
// with PaletteZero::Black, since the loader shows index 0 black): the
// palette as colour words, and the 168 border cells as tiles.
Bytes EncodeTileFileBorder(const IndexedBorder& indexed);

// What the loader shows of a file that CheckGbaRunner2Border accepts: each
// border cell's tile through the map (with its flips; a 256-colour
// background has no palette numbers), index 0 black whatever entry 0
// holds; the game's middle is left black.
BorderRaster GbaRunner2Shown(std::span<const std::uint8_t> file);

// The loader's rules that `file` breaks, as "rule: what is wrong", or
// nothing when the loader shows it.
std::optional<std::string> CheckGbaRunner2Border(std::span<const std::uint8_t> file, const PictureDecoders& decoders);

}  // namespace tamarell
