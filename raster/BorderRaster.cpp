#include "raster/BorderRaster.h"

#include "pictures/Picture.h"

#include <algorithm>

namespace tamarell {

BorderRaster CaptureBorderRaster(const TPicture& picture)
{
    const TCanvas canvas = BitmapCanvas(picture);
    BorderRaster raster;
    raster.fill(ColorToBgr555(kInvalidColor));

    // Whole scan lines instead of one pixel read per position: the words are
    // the same, and the picture's rows are read once, in order.
    const int width = std::min(canvas.Width(), kRasterWidth);
    const int height = std::min(canvas.Height(), kRasterHeight);
    for (int y = 0; y < height; ++y) {
        const TColor* source = canvas.ScanLine(y);
        std::uint16_t* target = raster.data() + static_cast<std::size_t>(y) * kRasterWidth;
        std::transform(source, source + width, target, ColorToBgr555);
    }
    return raster;
}

}  // namespace tamarell
