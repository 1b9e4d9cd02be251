// TWiLight Menu++: a PNG picture, 256 x 192 RGB, 8 bits a channel, no alpha,
// at most kTwilightMaxFileBytes long, that the menu shows as two frames of
// its own.
#pragma once

#include "files/FileRoutines.h"
#include "pictures/PictureDecoders.h"
#include "pictures/PngWriter.h"
#include "raster/BorderRaster.h"
#include "raster/Dither.h"
#include "targets/BorderPalette.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tamarell {

// The largest PNG TWiLight Menu++ reads whole: it reads the file into a
// buffer of 0x30000 bytes (`u8 borderData[0x30000]`, fread of
// sizeof(borderData), gbapatcher/arm9/source/main.cpp) and decodes the
// buffer, so a longer file decodes to nothing and the border is black.
inline constexpr std::size_t kTwilightMaxFileBytes = 0x30000;

// The menu's own conversion (loadGbaBorder in
// gbapatcher/arm9/source/gbaswitch.cpp): it fills VRAM A and then VRAM B
// from the decoded picture, and on the pixels where x + y is odd in A, even
// in B, it adds 4 to each channel from 4 to 251 before dropping the low
// three bits. A channel stored as 8k + 4 (k < 31) is thus level k in one
// frame and k + 1 in the other: half a step up, seen as their average.
// The two rasters the DS shows for a decoded 256 x 192 picture.
TwoFrames TwilightShownFrames(const RgbPicture& picture);

// The two frames the menu shows for half-step rungs (HalfStepRungs): rung k
// becomes levels k / 2 and (k + 1) / 2, the higher one in the frame the
// menu raises at that pixel.
TwoFrames TwilightFramesOfRungs(std::span<const std::uint8_t> rungs);

// The picture the file stores for the frames the menu is to show: two
// frames made by TwilightFramesOfRungs (each channel stored as 8 * the lower
// level, plus 4 where the frames differ), or one raster (each channel stored
// as 8 * level, which both frames show unchanged).
RgbPicture TwilightStoredPicture(std::span<const BorderRaster> shown);

// The loader's file: TwilightStoredPicture as an RGB PNG.
Bytes EncodeTwilightBorder(std::span<const BorderRaster> shown);

// The loader's rules that `file` breaks, as "rule: what is wrong", or
// nothing when the loader shows it.
std::optional<std::string> CheckTwilightBorder(std::span<const std::uint8_t> file, const PictureDecoders& decoders);

}  // namespace tamarell
