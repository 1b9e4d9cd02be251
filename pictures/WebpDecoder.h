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

// The picture decoded through libwebp's rescaler to the smallest size that
// still leaves it at least twice as large as it is shown (on both axes for
// a picture that fills the box it is shown in, on one for a picture shown
// whole), or whole when that is no smaller: a large photo then never takes
// its full size in memory. `turned` says that the picture is shown turned a
// quarter (EXIF orientations 5 to 8), so that its width is shown as height.
// Refuses what DecodeWebp refuses, in its words.
std::unique_ptr<TPngImage> DecodeWebpShown(std::span<const std::uint8_t> file, const ShownSize& shown, bool turned);

struct WebpScaledSize {
    int width = 0;
    int height = 0;
};
// The size DecodeWebpShown decodes a picture of width x height at.
WebpScaledSize WebpShownSize(int width, int height, const ShownSize& shown, bool turned);

}  // namespace tamarell
