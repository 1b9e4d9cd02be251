// The 3DS top screen's frame buffer as a file (".bgr"), the border file
// open_agb_firm reads: no header, 3 bytes a pixel, stored as the screen's
// own frame buffer of 400 lines of 240 pixels. The top LCD is mounted
// turned a quarter, so each line of the buffer is a column of the
// landscape screen, its first pixel at the bottom.
#pragma once

#include "pictures/Graphics.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace tamarell {

// A frame buffer file has no signature: only its extension and its length
// tell it.
inline constexpr std::string_view kBgrFrameExtension = "bgr";

// The landscape screen the file shows.
inline constexpr int kBgrFrameWidth = 400;
inline constexpr int kBgrFrameHeight = 240;
inline constexpr std::size_t kBgrPixelBytes = 3;
inline constexpr std::size_t kBgrFrameBytes =
    std::size_t{kBgrFrameWidth} * kBgrFrameHeight * kBgrPixelBytes;  // 288,000
// Within a pixel's bytes, in memory order.
inline constexpr std::size_t kBgrBlueByte = 0;
inline constexpr std::size_t kBgrGreenByte = 1;
inline constexpr std::size_t kBgrRedByte = 2;

// The first byte of landscape pixel (x, y), x from the left and y from the
// top: buffer line x, pixel kBgrFrameHeight - 1 - y of it.
constexpr std::size_t BgrPixelOffset(int x, int y)
{
    return (static_cast<std::size_t>(x) * kBgrFrameHeight + static_cast<std::size_t>(kBgrFrameHeight - 1 - y)) *
           kBgrPixelBytes;
}

// The 400 x 240 landscape picture the file shows, each channel's 8 bits as
// they are. Raises EInvalidGraphic("Frame buffer file is not valid") unless
// the file is exactly kBgrFrameBytes long.
std::unique_ptr<TBitmap> DecodeBgrFrame(std::span<const std::uint8_t> file);

}  // namespace tamarell
