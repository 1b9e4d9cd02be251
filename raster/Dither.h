// Cutting the screen picture's 8-bit colours to the console's 5 bits a
// channel.
#pragma once

#include "pictures/Colour15.h"
#include "raster/BorderRaster.h"

#include <cstdint>
#include <vector>

namespace tamarell {

enum class DitherMode {
    None,       // each channel truncated, as the window converts
    Ordered,    // an 8 x 8 threshold matrix
    Diffusion,  // error diffusion along serpentine rows
};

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

// The half-step ladder on its own, for a display that makes two frames of
// its own out of finer levels: each channel of each pixel becomes a rung k
// from 0 to 2 * kMaxLevel, shown halfway between levels k / 2 and
// (k + 1) / 2 (on a level when k is even). None takes the rung whose shown
// value is nearest the channel; Ordered chooses between the two rungs
// around it as DitherBorder chooses between levels, with a matrix of its own
// whose every row and column spans the thresholds (a gradient that changes
// rung every row is dithered by one row of the matrix); Diffusion takes the
// rung nearest the channel plus the error carried to it among those two and
// the two beyond each (the close rungs would otherwise drop most of the
// error), so a colour on a rung still comes out exactly. Three rungs a pixel
// (red, green, blue), pixels row by row.
std::vector<std::uint8_t> HalfStepRungs(const ScreenPicture& picture, DitherMode mode);

}  // namespace tamarell
