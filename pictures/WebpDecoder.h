// WebP pictures (.webp), decoded with libwebp. Read by the command line, which
// tells them by their bytes; the window does not read them.
#pragma once

#include "pictures/Graphics.h"

#include <cstdint>
#include <memory>
#include <span>

namespace tamarell {

// Decodes a still WebP file, lossy or lossless, with or without alpha, to
// 8-bit red, green, blue and straight alpha (opaque where it has none), as a
// PNG picture is: the rest of the core takes it as one.
//
// Raises EInvalidGraphic("WebP image is too large (W x H pixels; at most N
// are accepted)") for a picture of more than kMaxPicturePixels (N), from its
// header, before its pixels are allocated;
// EInvalidGraphic("WebP animations are not read") for an animated file; and
// EInvalidGraphic("WebP image is not valid") for anything libwebp refuses.
std::unique_ptr<TPngImage> DecodeWebp(std::span<const std::uint8_t> file);

}  // namespace tamarell
