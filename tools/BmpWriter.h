// Writes bitmap files for our generators and test fixtures: every header
// version, depth and compression the decoder reads, from rows given as
// stored or from a colour function.
#pragma once

#include "pictures/Graphics.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace tamarell::tools {

using Bytes = std::vector<std::uint8_t>;

struct BmpLayout {
    int width = 1;
    int height = 1;  // negative: rows stored top-down
    int bitCount = 24;
    std::uint32_t compression = 0;
    std::uint32_t headerBytes = 40;  // 12 writes the old OS/2 header with 3-byte colours
    std::vector<std::uint32_t> masks;  // red, green, blue; written after a 40-byte header, inside a larger one
    std::vector<TColor> palette;
    Bytes pixels;  // as stored in the file: padded rows, or the run-length stream
};

Bytes MakeBmp(const BmpLayout& layout);

// A 24-bit bottom-up bitmap of the colours `colourAt` gives.
Bytes MakeBmp24(int width, int height, const std::function<TColor(int x, int y)>& colourAt);

}  // namespace tamarell::tools
