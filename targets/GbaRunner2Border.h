// GBARunner2: the tile file of platform/TileFileDecoder.h. The border cells
// in row order are tiles 0 to 167, every other map entry is 0.
#pragma once

#include "platform/FileRoutines.h"
#include "raster/BorderRaster.h"
#include "targets/BorderPalette.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tamarell {

// The loader's file for the raster: the palette QuantizeBorder chooses, as
// colour words, and the 168 border cells as tiles.
Bytes EncodeTileFileBorder(const BorderRaster& raster, PaletteRemap remap = PaletteRemap::Nearest);

// The loader's rules that `file` breaks, as "rule: what is wrong", or
// nothing when the loader shows it.
std::optional<std::string> CheckGbaRunner2Border(std::span<const std::uint8_t> file);

}  // namespace tamarell
