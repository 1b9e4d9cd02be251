/*
 * Averages blocks of pixels to turn a picture into a small RGBA byte buffer. OverviewOf chooses
 * the route by the graphic's kind: pixel graphics go straight to ShrinkPicture, while metafiles
 * are rendered and row-kept pictures decoded to whole pixels first. The kind also decides whether
 * alpha is kept or forced opaque. With nothing to shrink, the result is a default 0 x 0 picture
 * with no bytes.
 */
#include "raster/Overview.h"

#include "pictures/metafile/Rasterizer.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace tamarell {
namespace {

constexpr std::size_t kRgbaBytes = 4;
constexpr unsigned kByteBits = 8;
constexpr unsigned kByte = 0xFF;
constexpr int kAlpha = 3;

}  // namespace

RgbaPicture ShrinkPicture(const TPixelGraphic& picture, int maxSide, bool withAlpha)
{
    RgbaPicture shrunk;
    if (picture.Width() <= 0 || picture.Height() <= 0 || maxSide <= 0)
        return shrunk;
    const int side = std::max(picture.Width(), picture.Height());
    // Division rounded up, so the longer side ends within maxSide: 1000 x 300 with maxSide 400
    // gives (1000 + 399) / 400 = 3, hence 333 x 100, and column 999 is dropped.
    const int factor = (side + maxSide - 1) / maxSide;
    shrunk.width = std::max(1, picture.Width() / factor);
    shrunk.height = std::max(1, picture.Height() / factor);
    shrunk.rgba.reserve(static_cast<std::size_t>(shrunk.width) * shrunk.height * kRgbaBytes);
    // A side shorter than the factor keeps one output pixel, so its block is cut to that side;
    // otherwise the sums would read past the edge and count would be too large.
    const int across = std::min(factor, picture.Width());
    const int down = std::min(factor, picture.Height());
    const auto count = static_cast<unsigned>(across * down);
    for (int y = 0; y < shrunk.height; ++y) {
        for (int x = 0; x < shrunk.width; ++x) {
            std::array<unsigned, kRgbaBytes> sum{};
            for (int j = 0; j < down; ++j) {
                const std::uint32_t* line = picture.ScanLine(y * down + j) + static_cast<std::ptrdiff_t>(x) * across;
                for (int i = 0; i < across; ++i) {
                    for (std::size_t c = 0; c < kRgbaBytes; ++c)
                        sum[c] += (line[i] >> (kByteBits * c)) & kByte;
                }
            }
            for (int c = 0; c < kAlpha; ++c)
                shrunk.rgba.push_back(static_cast<std::uint8_t>(sum[static_cast<std::size_t>(c)] / count));
            shrunk.rgba.push_back(withAlpha ? static_cast<std::uint8_t>(sum[kAlpha] / count) : kByte);
        }
    }
    return shrunk;
}

RgbaPicture OverviewOf(const TPicture& picture, int maxSide)
{
    const TGraphic* graphic = picture.Graphic();
    if (!graphic || graphic->Width() <= 0 || graphic->Height() <= 0)
        return {};
    // The static_casts below rely on Kind() matching the graphic's real class.
    switch (graphic->Kind()) {
    case TGraphicKind::Bitmap:
    case TGraphicKind::Jpeg:
        return ShrinkPicture(static_cast<const TPixelGraphic&>(*graphic), maxSide, false);
    case TGraphicKind::Png:
    case TGraphicKind::Icon:
        return ShrinkPicture(static_cast<const TPixelGraphic&>(*graphic), maxSide, true);
    case TGraphicKind::Metafile: {
        const auto& metafile = static_cast<const TMetafile&>(*graphic);
        return ShrinkPicture(RenderMetafile(metafile, metafile.Width(), metafile.Height()), maxSide, false);
    }
    case TGraphicKind::PngRows:
        return ShrinkPicture(*DecodeAllRows(static_cast<const TRowsGraphic&>(*graphic)), maxSide, true);
    }
    return {};
}

}  // namespace tamarell
