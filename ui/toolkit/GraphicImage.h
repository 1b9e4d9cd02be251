// Pictures of the core as the toolkit draws them.
#pragma once

#include <QImage>

namespace tamarell {

class TGraphic;

// The graphic at its own size: opaque for bitmaps and JPEG pictures, with
// its transparency for icons. A null image for no graphic, and for a kind
// that has no pixels to show.
QImage GraphicImage(const TGraphic* graphic);
// The pixels of GraphicImage(graphic) within `part` (cut to the graphic),
// for a control that shows only some of a large picture: a bitmap, JPEG or
// PNG picture is converted over the part alone.
QImage GraphicImage(const TGraphic* graphic, QRect part);

// The graphic scaled down to fit within side x side, keeping its shape, or
// at its own size when it fits already. A large picture is sampled, and a
// metafile drawn at the smaller size, so that the cost follows what is shown
// rather than the picture's own size.
QImage GraphicPreview(const TGraphic* graphic, int side);

}  // namespace tamarell
