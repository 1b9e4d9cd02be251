// What one metafile may ask of the decoder, and the error past it. A
// metafile is a program: a small file can ask for a great deal of drawing,
// so these bound the points kept in memory, the objects and states a file
// may hold and the picture's size. docs/pictures.md lists them for users.
#pragma once

#include "files/Exception.h"
#include "pictures/Graphics.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace tamarell::metafile {

constexpr std::size_t kMaxPoints = std::size_t{1} << 22;
// Saved device states; a file can save without restoring.
constexpr std::size_t kMaxSavedStates = 1024;
// Coordinates are kept well inside what a painter handles exactly.
constexpr double kMaxCoordinate = 1.0e6;
constexpr double kMaxPenWidth = 1.0e4;
constexpr int kMaxSide = 65535;
constexpr double kPixelsPerInch = 96.0;
constexpr double kMillimetresPerInch = 25.4;

[[noreturn]] inline void Invalid() { throw EInvalidGraphic("Metafile is not valid"); }

// The picture's side in pixels from a length at some units per inch.
inline int SideFromUnits(double length, double unitsPerInch)
{
    const double side = std::round(std::abs(length) * kPixelsPerInch / unitsPerInch);
    if (!(side <= kMaxSide))
        Invalid();
    return std::max(1, static_cast<int>(side));
}

inline void CheckPictureSize(int width, int height)
{
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide ||
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxPicturePixels)
        Invalid();
}

}  // namespace tamarell::metafile
