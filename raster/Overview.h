// A picture of any kind, whole, at a size a front-end can redraw at once:
// the web page draws its framing from it while the picture is dragged.
#pragma once

#include "pictures/Graphics.h"
#include "pictures/Picture.h"

#include <cstdint>
#include <vector>

namespace tamarell {

// Pixels as a canvas holds them: four bytes a pixel, red, green, blue and
// alpha, rows from the top.
struct RgbaPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// `picture` shrunk by the least whole factor that brings its longer side to
// at most `maxSide` (1 or more): each pixel the average, channel by channel
// and rounded down, of a factor x factor square of them, the squares laid
// from the top-left corner; the columns and rows that do not fill a square
// are left out, and a side shorter than the factor keeps one pixel of the
// average of what it has. With `withAlpha` false every pixel is opaque.
RgbaPicture ShrinkPicture(const TPixelGraphic& picture, int maxSide, bool withAlpha);

// ShrinkPicture of whatever `picture` holds: a metafile is drawn at its own
// size first, and a picture kept as its file is decoded whole (only the
// kinds with alpha keep it). An empty picture for none.
RgbaPicture OverviewOf(const TPicture& picture, int maxSide);

}  // namespace tamarell
