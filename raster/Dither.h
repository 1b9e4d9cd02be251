// Cutting the screen picture's 8-bit colours to the console's 5 bits a
// channel.
#pragma once

#include "raster/BorderRaster.h"


namespace tamarell {

enum class DitherMode {
    None,       // each channel truncated, as the window converts
    Ordered,    // an 8 x 8 threshold matrix
    Diffusion,  // error diffusion along serpentine rows
};

// How a 5-bit channel value v looks on screen in 8 bits: v * 255 / 31,
// rounded. The preview and the quality measure show it so.
constexpr unsigned ShownLevel(unsigned v) { return (v * 255 + 15) / 31; }

// The two 5-bit values whose shown levels enclose an 8-bit channel value c:
// ShownLevel(low) <= c <= ShownLevel(high), high - low <= 1, and low == high
// exactly when c is itself a shown level. The truncated value c >> 3 is
// always one of them or next to them: low >= (c >> 3) - 1, high <= (c >> 3) + 1.
struct LevelPair {
    unsigned low;
    unsigned high;
};
constexpr LevelPair EnclosingLevels(unsigned c)
{
    unsigned low = c * 31 / 255;  // floor: ShownLevel(low) <= c holds for it or the value below
    while (low > 0 && ShownLevel(low) > c)
        --low;
    while (low < 31 && ShownLevel(low + 1) <= c)
        ++low;
    return {low, ShownLevel(low) == c ? low : low + 1};
}

// The 5-bit value whose shown level is nearest to an 8-bit channel value c
// (the lower one where two are as near).
constexpr unsigned NearestLevel(unsigned c)
{
    const LevelPair pair = EnclosingLevels(c);
    return c - ShownLevel(pair.low) <= ShownLevel(pair.high) - c ? pair.low : pair.high;
}

// The border's 15-bit words. None is exactly ColorToBgr555 of each pixel.
// Ordered and Diffusion dither towards what the screen shows: each channel
// of each pixel becomes one of its EnclosingLevels, so
//   - a colour whose every channel is a shown level (a colour the console
//     shows exactly) comes out as that colour, whatever its neighbours;
//   - no channel moves more than one 5-bit step from its truncation, and
//     none leaves the pair of levels around its own value.
// Ordered takes the higher level where the channel's position between the
// two levels exceeds the matrix's threshold, the same threshold for all
// three channels so that greys stay grey. Diffusion takes the level nearer
// the channel plus the error carried to it (Floyd-Steinberg weights, every
// other row right to left); the error a pixel passes on is what it could
// not show, at most one level step either way.
BorderRaster DitherBorder(const ScreenPicture& picture, DitherMode mode);

// Two rasters for a console that shows them on alternate frames, so that the
// eye sees their average: together they have the levels between each
// channel's EnclosingLevels as well (half steps), chosen by error
// diffusion towards the picture. In each pixel both frames keep to the
// channel's EnclosingLevels and so differ by at most one step; where they
// differ the first frame takes the higher level on one checkerboard colour
// and the lower on the other, so that neither frame is brighter overall.
struct TwoFrames {
    BorderRaster first;
    BorderRaster second;
};
TwoFrames DitherTwoFrames(const ScreenPicture& picture);

}  // namespace tamarell
