#include "pictures/Graphics.h"

#include "files/Exception.h"

#include <utility>

namespace tamarell {

TPixelGraphic::TPixelGraphic(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
{
}

TPixelGraphic::TPixelGraphic(int width, int height, std::vector<std::uint32_t> pixels)
    : width_(width), height_(height), pixels_(std::move(pixels))
{
    if (pixels_.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        throw EInvalidGraphic("Picture is not valid");
}

TColor TCanvas::Pixels(int x, int y) const
{
    if (!bitmap_ || x < 0 || y < 0 || x >= bitmap_->Width() || y >= bitmap_->Height())
        return kInvalidColor;
    return bitmap_->ScanLine(y)[x];
}

}  // namespace tamarell
