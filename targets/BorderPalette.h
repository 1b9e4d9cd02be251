// 256 colours for the loaders that want a palette, chosen among the border's
// own 15-bit colours.
#pragma once

#include "raster/BorderRaster.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tamarell {

inline constexpr int kPaletteColours = 256;

struct IndexedBorder {
    // BGR555 words without bit 15; entries past `colours` are black (0).
    std::array<std::uint16_t, kPaletteColours> palette{};
    int colours = 0;
    // One palette index a pixel, laid out as BorderRaster.
    std::vector<std::uint8_t> indexes;
    // Over the border strips, in 5-bit steps: the largest difference of one
    // channel between a pixel and its palette colour, and the mean.
    int maxChannelError = 0;
    double meanChannelError = 0;
};

// The palette is chosen over the border strips only (nothing else is seen).
// When they have at most 256 colours those are the palette, in ascending
// order of their words, and every strip pixel keeps its colour exactly.
// Otherwise libimagequant chooses 256 colours from the strips' histogram;
// each is then cut to 5 bits a channel and repeats are dropped, so no two
// entries show alike on the console. Every pixel (the hidden middle as well)
// takes its nearest palette colour in shown levels. Deterministic.
// Raises Exception("Could not choose the border's palette") when
// libimagequant fails, which it does only without memory.
IndexedBorder QuantizeBorder(const BorderRaster& raster);

}  // namespace tamarell
