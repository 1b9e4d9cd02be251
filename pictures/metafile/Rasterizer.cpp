#include "pictures/metafile/Rasterizer.h"

#include "files/Exception.h"
#include "pictures/metafile/PaintingBudget.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tamarell {
namespace {

constexpr TColor kBackground = RGB(255, 255, 255);
// Pens are drawn half a pixel right and down of their lines (see the header).
constexpr double kPenShift = 0.5;

struct Vec {
    double x, y;
};

// A polygon edge that is not horizontal, top end first; `dir` says whether
// it ran down (+1) or up (-1), for the winding count.
struct Edge {
    double top, bottom;  // y
    double x;            // at `top`
    double slope;        // dx / dy
    int dir;
};

// Fills polygons given by their edges, sampling each pixel at its centre.
class Filler {
public:
    explicit Filler(TBitmap& bitmap) : bitmap_(bitmap) {}

    void AddEdge(Vec a, Vec b)
    {
        if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y) || a.y == b.y)
            return;
        const int dir = a.y < b.y ? 1 : -1;
        if (dir < 0)
            std::swap(a, b);
        edges_.push_back({a.y, b.y, a.x, (b.x - a.x) / (b.y - a.y), dir});
    }

    // Paints every pixel whose centre is inside, and forgets the edges.
    void Fill(bool nonzero, TColor color)
    {
        std::sort(edges_.begin(), edges_.end(), [](const Edge& l, const Edge& r) { return l.top < r.top; });
        const int rows = bitmap_.Height();
        std::size_t next = 0;  // first edge not yet active
        std::vector<const Edge*> active;
        std::vector<std::pair<double, int>> crossings;
        int row = 0;
        while (next < edges_.size() || !active.empty()) {
            if (active.empty())
                row = std::max(row, FirstRowAtOrBelow(edges_[next].top, rows));
            if (row >= rows)
                break;
            const double y = row + 0.5;
            while (next < edges_.size() && edges_[next].top <= y)
                active.push_back(&edges_[next++]);
            std::erase_if(active, [y](const Edge* e) { return e->bottom <= y; });
            crossings.clear();
            for (const Edge* e : active)
                crossings.emplace_back(e->x + (y - e->top) * e->slope, e->dir);
            std::sort(crossings.begin(), crossings.end());
            int winding = 0;
            for (std::size_t i = 0; i + 1 < crossings.size(); ++i) {
                winding += nonzero ? crossings[i].second : 1;
                if (nonzero ? winding != 0 : winding % 2 != 0)
                    Span(row, crossings[i].first, crossings[i + 1].first, color);
            }
            ++row;
        }
        edges_.clear();
    }

private:
    // The first row whose centre is at or below `y`, or `rows` past the
    // bitmap.
    static int FirstRowAtOrBelow(double y, int rows)
    {
        return static_cast<int>(std::clamp(std::ceil(y - 0.5), 0.0, static_cast<double>(rows)));
    }

    // The pixels of `row` whose centres lie in [from, to).
    void Span(int row, double from, double to, TColor color)
    {
        const double width = bitmap_.Width();
        const double first = std::clamp(std::ceil(from - 0.5), 0.0, width);
        const double end = std::clamp(std::ceil(to - 0.5), 0.0, width);
        std::uint32_t* line = bitmap_.ScanLine(row);
        std::fill(line + static_cast<std::ptrdiff_t>(first), line + static_cast<std::ptrdiff_t>(std::max(first, end)),
                  color);
    }

    TBitmap& bitmap_;
    std::vector<Edge> edges_;
};

// Calls `figure(first, count)` for each run of points the shape's figure
// sizes give (all of them for a shape without sizes), stopping at a size that
// runs past the points.
template <typename Figure>
void ForEachFigure(const TMetafileShape& shape, Figure&& figure)
{
    if (shape.figureSizes.empty()) {
        // No sizes: the points make one figure.
        if (!shape.points.empty())
            figure(0, shape.points.size());
        return;
    }
    std::size_t at = 0;
    for (std::uint32_t size : shape.figureSizes) {
        if (size > shape.points.size() - at)
            return;
        figure(at, std::size_t{size});
        at += size;
    }
}

// How wide a pen is drawn: scaled with the picture, except that a pen of a
// pixel or less (every cosmetic pen) stays a one-pixel line.
double PenWidth(const TMetafileShape& shape, double penScale)
{
    const double width = shape.penWidth;
    return width <= 1 ? 1.0 : std::max(width * penScale, 1.0);
}

// The shape as drawn on the bitmap: its points scaled, its pen as wide as
// it will be painted.
void ScaleShape(const TMetafileShape& shape, double sx, double sy, double penScale, TMetafileShape& scaled)
{
    scaled.points.resize(shape.points.size());
    for (std::size_t i = 0; i < shape.points.size(); ++i)
        scaled.points[i] = {static_cast<float>(shape.points[i].x * sx), static_cast<float>(shape.points[i].y * sy)};
    scaled.figureSizes = shape.figureSizes;
    if (scaled.figureSizes.empty())
        scaled.figureSizes.push_back(static_cast<std::uint32_t>(shape.points.size()));
    scaled.closed = shape.closed;
    scaled.hasBrush = shape.hasBrush;
    scaled.hasPen = shape.hasPen;
    scaled.penWidth = static_cast<float>(PenWidth(shape, penScale));
}

}  // namespace

TBitmap RenderMetafile(const TMetafile& metafile, int width, int height)
{
    if (width < 1 || height < 1 ||
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxPicturePixels)
        throw EInvalidOperation("Cannot draw a metafile at that size");
    const double sx = static_cast<double>(width) / std::max(metafile.Width(), 1);
    const double sy = static_cast<double>(height) / std::max(metafile.Height(), 1);
    const double penScale = std::sqrt(sx * sy);

    // The decoder's budget holds at the picture's own size; drawn larger, the
    // same shapes may cost far more, so count them again at this size.
    double work = 0;
    TMetafileShape scaled;
    for (const TMetafileShape& shape : metafile.Shapes()) {
        ScaleShape(shape, sx, sy, penScale, scaled);
        work += metafile::PaintingCost(scaled, width, height);
        if (!(work <= metafile::kMaxPaintingWork))
            throw EInvalidGraphic("Metafile is not valid");
    }

    TBitmap bitmap(width, height);
    for (int y = 0; y < height; ++y)
        std::fill(bitmap.ScanLine(y), bitmap.ScanLine(y) + width, kBackground);

    Filler filler(bitmap);
    for (const TMetafileShape& shape : metafile.Shapes()) {
        auto at = [&](std::size_t i) { return Vec{shape.points[i].x * sx, shape.points[i].y * sy}; };
        if (shape.closed && shape.hasBrush) {
            ForEachFigure(shape, [&](std::size_t first, std::size_t count) {
                for (std::size_t i = 0; i < count; ++i)
                    filler.AddEdge(at(first + i), at(first + (i + 1) % count));
            });
            filler.Fill(shape.winding, shape.brushColor & 0xFFFFFF);
        }
        if (shape.hasPen) {
            // Every band turns the same way, so their nonzero union is the
            // stroke, overlaps at the joins included.
            const double half = PenWidth(shape, penScale) / 2;
            auto band = [&](Vec p, Vec q) {
                const double length = std::hypot(q.x - p.x, q.y - p.y);
                if (!(length > 0) || !std::isfinite(length))
                    return;
                const Vec d{(q.x - p.x) / length * half, (q.y - p.y) / length * half};
                const Vec n{-d.y, d.x};
                const Vec corners[] = {{p.x - d.x + n.x + kPenShift, p.y - d.y + n.y + kPenShift},
                                       {q.x + d.x + n.x + kPenShift, q.y + d.y + n.y + kPenShift},
                                       {q.x + d.x - n.x + kPenShift, q.y + d.y - n.y + kPenShift},
                                       {p.x - d.x - n.x + kPenShift, p.y - d.y - n.y + kPenShift}};
                for (int i = 0; i < 4; ++i)
                    filler.AddEdge(corners[i], corners[(i + 1) % 4]);
            };
            ForEachFigure(shape, [&](std::size_t first, std::size_t count) {
                for (std::size_t i = 0; i + 1 < count; ++i)
                    band(at(first + i), at(first + i + 1));
                if (shape.closed && count > 2)
                    band(at(first + count - 1), at(first));
            });
            filler.Fill(true, shape.penColor & 0xFFFFFF);
        }
    }
    return bitmap;
}

}  // namespace tamarell
