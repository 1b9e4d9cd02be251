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
// library's "image too big" message, before its pixels are allocated. A file
// of several scans (progressive) whose coefficients and decoded picture
// together would take more than 256 MiB is refused, before they are
// allocated, with EInvalidGraphic("JPEG image is too large to decode (W x H
// pixels in several scans take N MiB; at most 256 MiB are used)"); decoded
// smaller (DecodeJpegShown), the same file may fit.
//
// A file that ends inside its image data decodes as far as its data goes:
// the library warns and fills the missing part (mid grey for ordinary
// files), and the picture is shown like that, with no error. One that ends
// inside its headers gives the library's error.
std::unique_ptr<TJPEGImage> DecodeJpeg(std::span<const std::uint8_t> file);

// The picture decoded at n/8 of its size (n from 1 to 8, through the
// library's scaled inverse transform, which skips most of the work for a
// large photograph): the smallest n that still leaves the picture at least
// twice as large as it is shown, on both axes, so that fitting it averages
// enough pixels to look as the whole picture fitted does. `turned` says
// that the picture is shown turned a quarter (EXIF orientations 5 to 8), so
// that its width is shown as height. Refuses what DecodeJpeg refuses, in
// its words.
std::unique_ptr<TJPEGImage> DecodeJpegShown(std::span<const std::uint8_t> file, const ShownSize& shown, bool turned);
// The n DecodeJpegShown decodes a picture of width x height at.
unsigned JpegScaleEighths(std::uint64_t width, std::uint64_t height, const ShownSize& shown, bool turned);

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
