// GBA ExpLoader: a 24-bit bitmap (8-bit ones are read too) of at least
// 256 x 192, rows bottom-up; it is written with a 40-byte header.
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

// The loader's file for the raster: each 5-bit channel v stored as
// StoredLevel(v), which the loader reads back as v.
Bytes EncodeTrueColourBitmapBorder(const BorderRaster& raster);

// The loader's rules that `file` breaks, as "rule: what is wrong", or
// nothing when the loader shows it.
std::optional<std::string> CheckExpLoaderBorder(std::span<const std::uint8_t> file, const PictureDecoders& decoders);

}  // namespace tamarell
