// TWiLight Menu++: a PNG picture, 256 x 192 RGB, 8 bits a channel, no alpha,
// at most kTwilightMaxFileBytes long.
#pragma once

#include "platform/FileRoutines.h"
#include "raster/BorderRaster.h"
#include "targets/BorderPalette.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tamarell {

// The largest PNG TWiLight Menu++ reads whole: its buffer is 0x30000 bytes.
inline constexpr std::size_t kTwilightMaxFileBytes = 0x30000 - 1;

// The loader's file for the raster: each 5-bit channel v stored as
// StoredLevel(v), which the menu reads back as v.
Bytes EncodeTwilightBorder(const BorderRaster& raster, PaletteRemap remap = PaletteRemap::Nearest);

// The loader's rules that `file` breaks, as "rule: what is wrong", or
// nothing when the loader shows it.
std::optional<std::string> CheckTwilightBorder(std::span<const std::uint8_t> file);

}  // namespace tamarell
