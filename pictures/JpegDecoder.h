// JPEG pictures (.jpg, .jpeg), decoded with libjpeg-turbo.
#pragma once

#include "pictures/Graphics.h"

#include <cstdint>
#include <memory>
#include <span>

namespace tamarell {

// Decodes a baseline, progressive or arithmetic-coded JPEG file in grey,
// YCbCr, RGB, CMYK or YCCK. A file the library cannot decode raises
// EInvalidGraphic("JPEG error #n") with the library's message number n. A
// picture larger than kMaxPicturePixels, or one whose progressive scans would
// take unbounded work, is refused the same way with the number of the
// library's "image too big" message, before its pixels are allocated.
//
// A file that ends inside its image data decodes as far as its data goes:
// the library warns and fills the missing part (mid grey for ordinary
// files), and the picture is shown like that, with no error. One that ends
// inside its headers gives the library's error.
std::unique_ptr<TJPEGImage> DecodeJpeg(std::span<const std::uint8_t> file);

// A picture decoded for a preview of side x side pixels: at 1/8, 1/4 or 1/2
// of its size, the smallest that keeps at least `side` pixels along its
// longer edge (whole when it is no larger), which for a large photograph
// skips most of the work. Refuses what DecodeJpeg refuses, in its words.
struct JpegPreview {
    std::unique_ptr<TJPEGImage> image;
    int width = 0;  // the picture's own size
    int height = 0;
};
JpegPreview DecodeJpegPreview(std::span<const std::uint8_t> file, int side);

}  // namespace tamarell
