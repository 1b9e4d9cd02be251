// TIFF pictures (.tif, .tiff), decoded with libtiff. Read by the command
// line, which tells them by their bytes; the window does not read them.
#pragma once

#include "pictures/Graphics.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace tamarell {

// The first image of a TIFF file, as stored (its Orientation tag is applied
// by the caller, as a JPEG's EXIF orientation is), and its embedded ICC
// profile (empty when it has none), which is not applied here.
struct TiffPicture {
    std::unique_ptr<TPngImage> pixels;
    std::vector<std::uint8_t> iccProfile;
};

// Decodes the first image of a TIFF file: 1- to 16-bit samples, grey, RGB,
// palette, YCbCr, CMYK and the rest libtiff's RGBA reading takes, in strips
// or tiles, with an alpha sample (premultiplied or not) or without, to 8-bit
// red, green, blue and straight alpha, as a PNG picture is.
//
// Raises EInvalidGraphic("TIFF image is too large (W x H pixels; at most N
// are accepted)") for a picture of more than kMaxPicturePixels (N), from its
// first directory, before its pixels are allocated, and
// EInvalidGraphic("TIFF image is not valid") for anything libtiff refuses or
// cannot read whole. libtiff's messages are not printed.
TiffPicture DecodeTiff(std::span<const std::uint8_t> file);

// The ICC profile of a TIFF file's first directory, read without decoding
// its pixels; empty when it has none or libtiff cannot open the file.
std::vector<std::uint8_t> TiffColourProfile(std::span<const std::uint8_t> file);

}  // namespace tamarell
