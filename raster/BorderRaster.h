// The border as the console shows it: 256 x 192 colour words in the 15-bit
// format of the GBA and DS, taken from the top-left of the preview's picture.
#pragma once

#include "pictures/Colour15.h"
#include "pictures/Graphics.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tamarell {

class TPicture;

inline constexpr int kRasterWidth = 256;
inline constexpr int kRasterHeight = 192;
inline constexpr std::size_t kRasterBytes = kRasterWidth * kRasterHeight * 2;  // 98,304

// Row-major from the top-left: the word for (x, y) is at y * 256 + x.
using BorderRaster = std::array<std::uint16_t, kRasterWidth * kRasterHeight>;

// The picture as it fills the screen before its colours are cut to 15 bits:
// 256 x 192 opaque 8-bit colours (bits 24-31 zero), laid out as BorderRaster.
using ScreenPicture = std::array<TColor, kRasterWidth * kRasterHeight>;

// The game's 240 x 160 picture covers this part of the screen; the border
// shows in the strips around it.
inline constexpr int kGameLeft = 8;
inline constexpr int kGameTop = 16;
inline constexpr int kGameWidth = 240;
inline constexpr int kGameHeight = 160;

constexpr bool InBorderStrips(int x, int y)
{
    return x < kGameLeft || x >= kGameLeft + kGameWidth || y < kGameTop || y >= kGameTop + kGameHeight;
}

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
