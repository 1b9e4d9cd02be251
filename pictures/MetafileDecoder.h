// Enhanced (.emf) and old Windows (.wmf) metafiles.
#pragma once

#include "pictures/Graphics.h"

#include <cstdint>
#include <memory>
#include <span>

namespace tamarell {

// Plays a metafile into a list of shapes in picture pixels. The format is
// told by the content, not the extension: a file that starts with an EMF
// header record (type 1, " EMF" signature) is enhanced; anything else must
// be an old metafile, with or without the placeable header (key 0x9AC6CDD7,
// checksum checked) in front of its standard header.
//
// The picture's own size:
// - enhanced: the header's frame (0.01 mm units) at 96 pixels per inch; when
//   the frame or the reference device size is unusable, the header's bounds
//   rectangle in device pixels;
// - old, placeable: the placeable bounding box at 96 pixels per inch, given
//   its units per inch; the box is the default window;
// - old, without a placeable header: the first window extent the file sets,
//   one unit a pixel; failing that, the extent of what it draws from (0, 0).
//
// What is drawn: lines, polylines, polygons, poly-polygons, Bezier curves,
// rectangles, rounded rectangles, ellipses, arcs, chords, pies and
// (enhanced) paths, with solid
// pens (width in logical units, or one pixel for cosmetic pens; dashes drawn
// solid) and solid brushes (hatched ones filled with their colour, pattern
// brushes not at all), under the window, viewport, mapping mode and
// (enhanced) world transform in force. Text, bitmaps and clipping are
// skipped.
//
// Raises EInvalidGraphic("Metafile is not valid") for a header that does not
// check, a record that runs past the file or is too short for its kind, an
// enhanced file's object created at an index past its header's handle count,
// a picture larger than kMaxPicturePixels, or more drawing than a preview can
// afford (the painting budget and the limits in docs/pictures.md).
std::unique_ptr<TMetafile> DecodeMetafile(std::span<const std::uint8_t> file);

}  // namespace tamarell
