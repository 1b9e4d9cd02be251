// PNG files written with libpng.
#pragma once

#include "files/FileRoutines.h"

#include <cstdint>
#include <span>

namespace tamarell {

// An 8-bit RGB picture, row by row from the top, three bytes a pixel.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// The PNG file of the picture, in memory. Raises Exception("Could not encode
// the PNG picture") if libpng fails, which it does only without memory.
Bytes EncodePng(const RgbPicture& picture);

}  // namespace tamarell
