// Windows and OS/2 bitmap files (.bmp) and the device-independent bitmaps
// inside them.
#pragma once

#include "pictures/Graphics.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace tamarell {

// Decodes every ordinary bitmap variant: 1, 4, 8, 16, 24 and 32 bits per
// pixel, RLE4 and RLE8, bit fields, bottom-up and top-down rows, and the old
// 12-byte header. Raises EInvalidGraphic("Bitmap image is not valid") for
// anything else, and "Bitmap image is too large (W x H pixels; at most N are
// accepted)" for a picture of more than kMaxPicturePixels, or "Bitmap image is
// too large (W x H pixels; at most 65535 a side are accepted)" for one with a
// side longer than kMaxPictureSide, before its pixels are allocated.
std::unique_ptr<TBitmap> DecodeBitmap(std::span<const std::uint8_t> file);

// Decodes a device-independent bitmap: an info header, its colour masks and
// colour table, and pixels. `pixelOffset` is where the pixels begin within
// `dib` (nothing: right after the colour table). `rows` replaces the height
// the header gives, for icons, whose header counts the mask rows as well.
// Raises the same errors as DecodeBitmap.
std::unique_ptr<TBitmap> DecodeDib(std::span<const std::uint8_t> dib,
                                   std::optional<std::size_t> pixelOffset = std::nullopt,
                                   std::optional<int> rows = std::nullopt);

}  // namespace tamarell
