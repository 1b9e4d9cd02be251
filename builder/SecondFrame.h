// A second frame put into a cartridge already built, for a border shown as
// two alternating frames.
#pragma once

#include "builder/CartridgeHeader.h"
#include "raster/BorderRaster.h"

namespace tamarell {

// Puts `second` into the chained copy of `output`, an assembled cartridge,
// behind the first word-aligned second marker past the first raster, and
// sets the flag word, as a build with a second frame does. Raises
// Exception, changing nothing:
//   "A second frame goes only into a built cartridge, and this image is not one"
//   "The built cartridge has no image marker in its second copy"
//   "The template has no place for a second frame (no second marker after its picture)"
//   "The second frame's marker at offset N is not followed by room for the 98304-byte picture"
void PutSecondFrame(CartridgeImage& output, const BorderRaster& second);

}  // namespace tamarell
