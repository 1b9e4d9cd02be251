// The border as the console shows it: 256 x 192 colour words in the 15-bit
// format of the GBA and DS, taken from the top-left of the preview's picture.
#pragma once

#include "pictures/Colour15.h"
#include "pictures/Graphics.h"
#include "raster/Screen.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tamarell {

class TPicture;

// The DS screen's size (kDsScreen), which the cartridge and the DS loaders
// show.
inline constexpr int kRasterWidth = kDsScreen.width;
inline constexpr int kRasterHeight = kDsScreen.height;
inline constexpr std::size_t kRasterBytes = kRasterWidth * kRasterHeight * 2;  // 98,304

// Row-major from the top-left: the word for (x, y) is at y * 256 + x.
using BorderRaster = std::array<std::uint16_t, kRasterWidth * kRasterHeight>;

// The picture as it fills the screen before its colours are cut to 15 bits:
// 256 x 192 opaque 8-bit colours (bits 24-31 zero), laid out as BorderRaster.
using ScreenPicture = std::array<TColor, kRasterWidth * kRasterHeight>;

// The game's 240 x 160 picture covers this part of the screen; the border
// shows in the strips around it.
inline constexpr int kGameLeft = kDsScreen.gameLeft;
inline constexpr int kGameTop = kDsScreen.gameTop;
inline constexpr int kGameWidth = kDsScreen.gameWidth;
inline constexpr int kGameHeight = kDsScreen.gameHeight;

constexpr bool InBorderStrips(int x, int y) { return kDsScreen.InBorderStrips(x, y); }

// Red in bits 0-4, green in 5-9, blue in 10-14, each the top five bits of
// its 8-bit channel (truncated, not rounded), and bit 15 set. Bits 24-31 of
// the colour play no part, so kInvalidColor converts as white does.
constexpr std::uint16_t ColorToBgr555(TColor color)
{
    return Colour15{TruncatedLevel(color & 0xFF), TruncatedLevel(color >> 8 & 0xFF), TruncatedLevel(color >> 16 & 0xFF)}
        .OpaqueWord();
}

// The preview's picture must be a bitmap: any other kind raises
// EInvalidOperation before anything is read. Positions outside a smaller
// picture come out white (0xFFFF); a larger picture gives its top-left part.
BorderRaster CaptureBorderRaster(const TPicture& picture);

}  // namespace tamarell
