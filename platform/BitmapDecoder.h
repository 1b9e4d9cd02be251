// Windows and OS/2 bitmap files (.bmp).
#pragma once

#include "platform/Graphics.h"

#include <cstdint>
#include <memory>
#include <span>

namespace tamarell {

// Decodes every ordinary bitmap variant: 1, 4, 8, 16, 24 and 32 bits per
// pixel, RLE4 and RLE8, bit fields, bottom-up and top-down rows, and the old
// 12-byte header. Raises EInvalidGraphic("Bitmap image is not valid") for
// anything else, including a picture too large to hold.
std::unique_ptr<TBitmap> DecodeBitmap(std::span<const std::uint8_t> file);

}  // namespace tamarell
