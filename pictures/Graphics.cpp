#include "pictures/Graphics.h"

#include "files/Exception.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

namespace tamarell {

// A block as large as a huge page is asked for in huge pages where Linux
// gives them on request (transparent huge pages set to "madvise").
void* AllocatePixelBlock(std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;
    if (bytes >= kHugePageBytes) {
        const std::size_t rounded = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
        void* block = std::aligned_alloc(kHugePageBytes, rounded);
        if (!block)
            throw std::bad_alloc();
        // Only a request: where huge pages are off, the block is paged as usual.
        madvise(block, rounded, MADV_HUGEPAGE);
        return block;
    }
#endif
    if (void* block = std::malloc(std::max<std::size_t>(bytes, 1)))
        return block;
    throw std::bad_alloc();
}

TPixelGraphic::TPixelGraphic(int width, int height, TPixelStart start)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
{
    if (start == TPixelStart::Zero)
        std::fill(pixels_.begin(), pixels_.end(), 0u);
}

TPixelGraphic::TPixelGraphic(int width, int height, PixelWords pixels)
    : width_(width), height_(height), pixels_(std::move(pixels))
{
    if (pixels_.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        throw EInvalidGraphic("Picture is not valid");
}

std::unique_ptr<TPngImage> DecodeAllRows(const TRowsGraphic& graphic)
{
    auto image = std::make_unique<TPngImage>(graphic.Width(), graphic.Height(), TPixelStart::Unset);
    const std::unique_ptr<TRowReader> rows = graphic.Rows();
    const auto width = static_cast<std::size_t>(image->Width());
    for (int y = 0; y < image->Height(); ++y)
        std::copy_n(rows->Next(), width, image->ScanLine(y));
    return image;
}

TColor TCanvas::Pixels(int x, int y) const
{
    if (!bitmap_ || x < 0 || y < 0 || x >= bitmap_->Width() || y >= bitmap_->Height())
        return kInvalidColor;
    return bitmap_->ScanLine(y)[x];
}

}  // namespace tamarell
