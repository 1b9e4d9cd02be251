// Draws a metafile's shapes into pixels without a toolkit, so that the
// command line can show any picture kind. The window draws metafiles with
// its own antialiasing painter instead (ui/toolkit/GraphicImage.cpp).
#pragma once

#include "pictures/Graphics.h"

namespace tamarell {

// The metafile's whole picture (Width() x Height()) scaled onto a `width` x
// `height` bitmap with a white background. The shapes are painted in order,
// each filled with its brush when it is closed and has one (nonzero winding
// or even-odd, as its `winding` says), then stroked with its pen when it has
// one.
//
// No antialiasing: a pixel takes a shape's colour when its centre lies
// inside. A pen's width (picture pixels) is scaled with the picture and
// never drawn under one pixel, and a pen of a pixel or less (every cosmetic
// pen) stays a one-pixel line at any scale; each line is a band of that width with square
// ends, moved half a pixel right and down so that a line along whole
// coordinates covers whole pixels: a one-pixel line from (2, 5) to (9, 5)
// paints row 5, columns 2 to 9.
//
// `width` and `height` are at least 1 and their product at most
// kMaxPicturePixels; otherwise raises EInvalidOperation. The time is the
// bitmap's pixels plus, for each shape, the scanlines its edges cross and
// the pixels it paints. The decoder's painting budget bounds that at the
// picture's own size; drawn larger, the shapes are counted again against the
// same budget at the bitmap's size, and past it nothing is drawn: raises
// EInvalidGraphic("Metafile is not valid").
TBitmap RenderMetafile(const TMetafile& metafile, int width, int height);

}  // namespace tamarell
