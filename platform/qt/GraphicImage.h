// Pictures of the core as the toolkit draws them.
#pragma once

#include <QImage>

namespace tamarell {

class TGraphic;

// The graphic at its own size: opaque for bitmaps and JPEG pictures, with
// its transparency for icons. A null image for no graphic, and for a kind
// that has no pixels to show.
QImage GraphicImage(const TGraphic* graphic);

}  // namespace tamarell
