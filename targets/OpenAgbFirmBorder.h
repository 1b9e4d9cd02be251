// open_agb_firm, which runs GBA games on a 3DS's own GBA hardware: its
// border.bgr, the top screen's frame buffer as a file
// (pictures/BgrFrameDecoder.h). With scaler=none in its settings the game
// covers 240 x 160 in the middle of the 400 x 240 screen, and the border
// keeps all 8 bits of each channel.
#pragma once

#include "files/FileRoutines.h"
#include "pictures/BgrFrameDecoder.h"
#include "pictures/Graphics.h"
#include "pictures/PictureDecoders.h"
#include "raster/Screen.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tamarell {

// The file it reads for every game, in its work folder.
inline constexpr std::string_view kOpenAgbFirmBorderFile = "border.bgr";

// The frame buffer holds the top screen (kTopScreen3ds), whose game covers
// its middle 1:1 with scaler=none.
static_assert(kBgrFrameWidth == kTopScreen3ds.width && kBgrFrameHeight == kTopScreen3ds.height);
static_assert(kTopScreen3ds.gameLeft * 2 + kTopScreen3ds.gameWidth == kTopScreen3ds.width &&
              kTopScreen3ds.gameTop * 2 + kTopScreen3ds.gameHeight == kTopScreen3ds.height);

// The file for `screen`, the landscape top screen row by row from the top,
// kTopScreen3ds.Pixels() colours in TColor's layout (its alpha byte ignored): each
// pixel at BgrPixelOffset, blue, green, red. DecodeBgrFrame reads it back.
// Raises Exception for any other number of pixels.
Bytes EncodeOpenAgbFirmBorder(std::span<const TColor> screen);

// What keeps open_agb_firm from showing `file` as the border, as
// "rule: what is wrong", or nothing when it shows it. It reads the first
// 288,000 bytes as pixels and checks nothing, so a file of exactly that
// length is shown whatever it holds; one of another length that is a
// picture (a PNG or a bitmap renamed .bgr) shows as noise; a shorter one
// leaves the rest of the screen as its hidden buffer held it, and of a
// longer one only the start is shown.
std::optional<std::string> CheckOpenAgbFirmBorder(std::span<const std::uint8_t> file,
                                                  const PictureDecoders& decoders);

}  // namespace tamarell
