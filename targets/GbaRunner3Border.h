// GBARunner3: an 8-bit bitmap of exactly 256 x 192, 40-byte header, its
// 256-colour palette at 0x36, rows bottom-up.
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

// The loader's file for a border's palette and indexes (QuantizeBorder):
// each 5-bit channel v stored as StoredLevel(v), and one index a pixel.
Bytes EncodePaletteBitmapBorder(const IndexedBorder& indexed);

// The loader's rules that `file` breaks, as "rule: what is wrong", or
// nothing when the loader shows it.
std::optional<std::string> CheckGbaRunner3Border(std::span<const std::uint8_t> file, const PictureDecoders& decoders);

}  // namespace tamarell
