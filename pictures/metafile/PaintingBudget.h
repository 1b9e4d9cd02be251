// The painting budget: how long the window's painter will take over a
// metafile's shapes, counted before anything is painted. Why it counts what
// it counts, and what it allows: "Metafiles" in docs/pictures.md.
#pragma once

#include "pictures/Graphics.h"

#include <cstdint>

namespace tamarell::metafile {

// All the shapes of one file together may cost at most this.
constexpr double kMaxPaintingWork = static_cast<double>(std::uint64_t{1} << 29);
// A shape's fixed cost: setting up a path and a paint call.
constexpr double kShapeWork = 4096;
// Stroking a pixel along an edge, against filling it.
constexpr double kPenCellWork = 64;
// What a fill's scanlines x edge cells cost, over this.
constexpr double kBandedFillShare = 16;

// What painting `shape` costs on a picture of `paintedWidth` x
// `paintedHeight` pixels; only what falls on the picture counts. Depends on
// nothing else.
double PaintingCost(const TMetafileShape& shape, double paintedWidth, double paintedHeight);

}  // namespace tamarell::metafile
