// What the loader-target tests share: rasters to encode.
#pragma once

#include "raster/BorderRaster.h"

#include <string>

namespace tamarell::test {

// Few colours (at most 192, black among them) in 16 x 16 blocks: every
// target keeps it exactly.
BorderRaster FewColourRaster();

// Smooth gradients with thousands of colours in the border strips: the
// palette targets must choose.
BorderRaster ManyColourRaster();

}  // namespace tamarell::test
