#include "pictures/metafile/PaintingBudget.h"

#include <algorithm>
#include <cmath>

namespace tamarell::metafile {

// Each edge is measured between its ends pulled onto the picture, which is
// never shorter in x or in y than the part of the edge the painter keeps.
double PaintingCost(const TMetafileShape& shape, double paintedWidth, double paintedHeight)
{
    if (shape.points.empty())
        return kShapeWork;
    const bool filled = shape.closed && shape.hasBrush;
    // Pens up to a pixel wide are drawn line by line; wider ones are turned
    // into an outline that is filled like any other shape.
    const bool outlined = shape.hasPen && shape.penWidth > 1;
    const double pad = shape.hasPen ? shape.penWidth : 0;
    auto x = [paintedWidth](double v) { return std::clamp(v, 0.0, paintedWidth); };
    auto y = [paintedHeight](double v) { return std::clamp(v, 0.0, paintedHeight); };
    float minX = shape.points[0].x, maxX = minX, minY = shape.points[0].y, maxY = minY;
    double rows = 0, cells = 0;  // scanlines crossed and pixels touched by the edges
    std::size_t at = 0;
    for (std::uint32_t size : shape.figureSizes) {
        if (size > shape.points.size() - at)
            break;
        for (std::size_t i = at; i < at + size; ++i) {
            const TMetafilePoint& p = shape.points[i];
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
            if (i + 1 < at + size) {
                const TMetafilePoint& q = shape.points[i + 1];
                const double dy = std::abs(y(q.y) - y(p.y));
                rows += dy;
                cells += dy + std::abs(x(q.x) - x(p.x));
            }
        }
        at += size;
    }
    const double edges = static_cast<double>(shape.points.size());
    rows += edges;
    cells += edges;
    const double w = x(maxX + pad) - x(minX - pad), h = y(maxY + pad) - y(minY - pad);
    double work = kShapeWork + w * h + ((filled ? 1 : 0) + (shape.hasPen ? kPenCellWork : 0)) * cells;
    if (filled)
        work += rows * cells / kBandedFillShare;
    if (outlined) {
        // Both sides of the stroke, the pen's width at every corner, and the
        // stroker's own joins, which doubled the time measured.
        const double corner = std::min(pad, paintedWidth + paintedHeight);
        work += 8 * (rows + edges * corner) * (cells + edges * corner) / kBandedFillShare;
    }
    return work;
}

}  // namespace tamarell::metafile
