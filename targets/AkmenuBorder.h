// AKMenu-Next: a 16-bit X1R5G5B5 bitmap of exactly 256 x 192, rows
// bottom-up; bit 15 is set on every pixel but black, which is stored as 0.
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

// The loader's file for the raster: each pixel's colour word with red and
// blue swapped.
Bytes EncodeX1r5g5b5BitmapBorder(const BorderRaster& raster);

// The loader's rules that `file` breaks, as "rule: what is wrong", or
// nothing when the loader shows it.
std::optional<std::string> CheckAkmenuBorder(std::span<const std::uint8_t> file, const PictureDecoders& decoders);

}  // namespace tamarell
