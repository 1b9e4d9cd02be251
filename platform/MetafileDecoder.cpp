#include "platform/MetafileDecoder.h"

#include "platform/Exception.h"
#include "platform/MetafileRecords.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <optional>
#include <set>
#include <vector>

namespace tamarell {
namespace {

// A metafile is a program: a small file can ask for a great deal of drawing.
// These bound what one file may produce (points kept in memory) and what the
// window must paint, which it does on its own thread while the user waits.
constexpr std::size_t kMaxPoints = std::size_t{1} << 22;
// The painting budget is counted in pixels painted, which is where the
// time goes. Counting only the boxes of the shapes let a few kilobytes of
// zig-zag polygons, each box the whole picture, take many minutes: the
// antialiasing rasterizer keeps a bounded pool of edge cells and, when a
// shape's edges overflow it, splits the picture into bands and walks every
// edge again for each band, so a shape's time grows with the product of the
// scanlines its edges cross and the cells they touch, not with its area.
// So a shape costs:
// - a fixed amount for setting up a path and a paint call, so that a flood
//   of tiny shapes is bounded too;
// - the pixels of its box on the picture, each of which a fill may visit;
// - a pixel for every cell along its edges to fill it, and kPenCellWork to
//   stroke it: an antialiased pen blends each pixel of its line on its own;
// - for a fill, and for a pen wider than a pixel (whose outline is filled),
//   scanlines crossed times cells touched, over kBandedFillShare.
// The figures come from timing the painter on the largest picture: a full
// box costs about 0.6 ns a pixel, a pen's line up to 35 ns a pixel
// (horizontal lines the most), and the banded term about 1/20 of a box
// pixel a unit at worst (zig-zags of 30 to 300 full-height edges). The limit is
// the pixels of eight full-size boxes (five filled and outlined full-size
// rectangles), a few tenths of a second of painting beyond clearing the
// picture; a file beyond it is refused before anything is painted. Ordinary drawings
// use a small part of it.
constexpr double kMaxPaintWork = static_cast<double>(std::uint64_t{1} << 29);
constexpr double kShapeWork = 4096;
constexpr double kPenCellWork = 64;
constexpr double kBandedFillShare = 16;
// Saved device states; a file can save without restoring.
constexpr std::size_t kMaxSavedStates = 1024;
// Coordinates are kept well inside what a painter handles exactly.
constexpr double kMaxCoordinate = 1.0e6;
constexpr double kMaxPenWidth = 1.0e4;
constexpr int kMaxSide = 65535;
constexpr double kPixelsPerInch = 96.0;
constexpr double kMillimetresPerInch = 25.4;
constexpr int kBezierSegments = 16;

[[noreturn]] void Invalid() { throw EInvalidGraphic("Metafile is not valid"); }

// How many segments an arc of this size in pixels gets; the size may be
// anything a file's numbers can make, NaN included.
int Segments(double size, int fewest, int most)
{
    if (!(size > fewest))
        return fewest;
    return size < most ? static_cast<int>(size) : most;
}

// Little-endian reads at a byte offset; the caller has checked the bounds.
std::uint16_t U16(std::span<const std::uint8_t> data, std::size_t at)
{
    return static_cast<std::uint16_t>(data[at] | data[at + 1] << 8);
}
std::int16_t S16(std::span<const std::uint8_t> data, std::size_t at) { return static_cast<std::int16_t>(U16(data, at)); }
std::uint32_t U32(std::span<const std::uint8_t> data, std::size_t at)
{
    return static_cast<std::uint32_t>(data[at]) | static_cast<std::uint32_t>(data[at + 1]) << 8 |
           static_cast<std::uint32_t>(data[at + 2]) << 16 | static_cast<std::uint32_t>(data[at + 3]) << 24;
}
std::int32_t S32(std::span<const std::uint8_t> data, std::size_t at) { return static_cast<std::int32_t>(U32(data, at)); }
float F32(std::span<const std::uint8_t> data, std::size_t at)
{
    const std::uint32_t bits = U32(data, at);
    float value;
    static_assert(sizeof value == sizeof bits);
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// COLORREF: red in the low byte, then green and blue, as TColor has them.
TColor ColorRef(std::uint32_t value) { return value & 0xFFFFFF; }

struct Point {
    double x = 0;
    double y = 0;
};

// x' = a x + c y + e, y' = b x + d y + f (the XFORM layout).
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    Point Apply(Point p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
    // This transform followed by `next`.
    Affine Then(const Affine& next) const
    {
        return {a * next.a + b * next.c,     a * next.b + b * next.d,     c * next.a + d * next.c,
                c * next.b + d * next.d,     e * next.a + f * next.c + next.e, e * next.b + f * next.d + next.f};
    }
    // How a length grows, on average over directions.
    double Scale() const { return std::sqrt(std::abs(a * d - b * c)); }
    bool Finite() const
    {
        return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) && std::isfinite(e) &&
               std::isfinite(f);
    }
};

Affine ScaleAndShift(double sx, double sy, double dx, double dy) { return {sx, 0, 0, sy, dx, dy}; }

struct Pen {
    bool visible = true;
    TColor color = 0;
    double width = 0;  // logical units; 0 draws one pixel
    bool cosmetic = true;
};

struct Brush {
    bool visible = true;
    TColor color = RGB(255, 255, 255);
};

struct Object {
    enum class Type { Pen, Brush, Other } type = Type::Other;
    Pen pen;
    Brush brush;
};

std::optional<Object> StockObject(std::uint32_t index)
{
    Object object;
    switch (index & ~kStockObject) {
    case 0: object = {Object::Type::Brush, {}, {true, RGB(255, 255, 255)}}; break;
    case 1: object = {Object::Type::Brush, {}, {true, RGB(192, 192, 192)}}; break;
    case 2: object = {Object::Type::Brush, {}, {true, RGB(128, 128, 128)}}; break;
    case 3: object = {Object::Type::Brush, {}, {true, RGB(64, 64, 64)}}; break;
    case 4: object = {Object::Type::Brush, {}, {true, RGB(0, 0, 0)}}; break;
    case 5: object = {Object::Type::Brush, {}, {false, 0}}; break;
    case 6: object = {Object::Type::Pen, {true, RGB(255, 255, 255), 0, true}, {}}; break;
    case 7: object = {Object::Type::Pen, {true, 0, 0, true}, {}}; break;
    case 8: object = {Object::Type::Pen, {false, 0, 0, true}, {}}; break;
    default: return std::nullopt;
    }
    return object;
}

constexpr std::uint32_t kPenStyleMask = 0x0F;
constexpr std::uint32_t kPenNull = 5;
constexpr std::uint32_t kPenGeometric = 0x00010000;
constexpr std::uint32_t kBrushSolid = 0;
constexpr std::uint32_t kBrushHatched = 2;

Pen MakePen(std::uint32_t style, double width, TColor color, bool cosmetic)
{
    return {(style & kPenStyleMask) != kPenNull, color, width, cosmetic || width <= 0};
}

Brush MakeBrush(std::uint32_t style, TColor color)
{
    // Hatches are filled with their colour: close enough for a preview.
    return {style == kBrushSolid || style == kBrushHatched, color};
}

enum MapMode { kMmText = 1, kMmLoMetric, kMmHiMetric, kMmLoEnglish, kMmHiEnglish, kMmTwips, kMmIsotropic, kMmAnisotropic };

// The part of a device context that drawing depends on.
struct DeviceState {
    Pen pen;
    Brush brush;
    bool winding = false;
    int mapMode = kMmText;
    bool clockwise = false;  // arcs
    Point windowOrg{0, 0};
    Point windowExt{1, 1};
    Point viewportOrg{0, 0};
    Point viewportExt{1, 1};
    Affine world;
    Point position;  // logical
};

// The figures being gathered: a shape's points or an open path.
struct Figures {
    std::vector<TMetafilePoint> points;
    std::vector<std::uint32_t> sizes;
    bool figureOpen = false;

    void Start(TMetafilePoint p)
    {
        points.push_back(p);
        sizes.push_back(1);
        figureOpen = true;
    }
    void Add(TMetafilePoint p)
    {
        points.push_back(p);
        ++sizes.back();
    }
    void Close()
    {
        // A closed figure repeats its first point, so that stroking it
        // draws the closing edge too.
        if (figureOpen && sizes.back() > 1) {
            const TMetafilePoint first = points[points.size() - sizes.back()];
            if (first.x != points.back().x || first.y != points.back().y)
                Add(first);
        }
        figureOpen = false;
    }
};

// Plays records of either format into shapes. The format-specific walkers
// decode the parameters and call these.
class Player {
public:
    Player(double millimetrePixelsX, double millimetrePixelsY)
        : millimetrePixelsX_(millimetrePixelsX), millimetrePixelsY_(millimetrePixelsY)
    {
    }

    // From device pixels to picture pixels (enhanced files), or from the
    // window to the picture (old files, see PageTransform).
    Affine pictureFromDevice;
    // Old files map the window straight onto the picture: their viewport is
    // the picture itself, whatever the file says.
    bool windowIsPicture = false;
    Point pictureSize{1, 1};
    // Where shapes count towards the painting budget: the picture, or the
    // largest picture while the size is not yet known.
    Point paintedSize{1, 1};

    DeviceState dc;

    std::vector<TMetafileShape> TakeShapes() { return std::move(shapes_); }

    // Objects ------------------------------------------------------------
    void SetObject(std::uint32_t index, Object object) { objects_[index] = object; }
    void DeleteObject(std::uint32_t index) { objects_.erase(index); }
    void SelectObject(std::uint32_t index)
    {
        std::optional<Object> object;
        if (index & kStockObject) {
            object = StockObject(index);
        } else if (auto found = objects_.find(index); found != objects_.end()) {
            object = found->second;
        }
        if (!object)
            return;
        if (object->type == Object::Type::Pen)
            dc.pen = object->pen;
        else if (object->type == Object::Type::Brush)
            dc.brush = object->brush;
    }

    // States -------------------------------------------------------------
    void Save()
    {
        if (saved_.size() < kMaxSavedStates)
            saved_.push_back(dc);
    }
    // A negative count goes back that many saves; a positive one names the
    // save by its number from 1. Anything else is ignored, as GDI does.
    void Restore(std::int32_t which)
    {
        const std::int64_t size = static_cast<std::int64_t>(saved_.size());
        const std::int64_t target = which < 0 ? size + which : std::int64_t{which} - 1;
        if (target < 0 || target >= size)
            return;
        dc = saved_[static_cast<std::size_t>(target)];
        saved_.resize(static_cast<std::size_t>(target));
    }

    void SetWorld(const Affine& world)
    {
        if (world.Finite())
            dc.world = world;
    }
    void SetWindowExt(double x, double y)
    {
        if (x != 0 && y != 0)
            dc.windowExt = {x, y};
    }
    void SetViewportExt(double x, double y)
    {
        if (x != 0 && y != 0)
            dc.viewportExt = {x, y};
    }

    // Drawing ------------------------------------------------------------
    void BeginPath()
    {
        path_ = Figures{};
        inPath_ = true;
    }
    void EndPath() { inPath_ = false; }
    void CloseFigure()
    {
        if (inPath_)
            path_.Close();
    }
    void AbortPath()
    {
        path_ = Figures{};
        inPath_ = false;
    }
    // Fills and/or strokes the path and discards it.
    void DrawPath(bool stroke, bool fill)
    {
        Figures figures = std::move(path_);
        path_ = Figures{};
        inPath_ = false;
        if (fill) {
            // Filling closes every figure.
            std::vector<std::uint32_t> sizes = figures.sizes;
            Figures closed;
            std::size_t at = 0;
            for (std::uint32_t size : sizes) {
                closed.Start(figures.points[at]);
                for (std::uint32_t i = 1; i < size; ++i)
                    closed.Add(figures.points[at + i]);
                closed.Close();
                at += size;
            }
            figures = std::move(closed);
        }
        Emit(std::move(figures), fill, stroke, fill);
    }

    void MoveTo(Point p)
    {
        dc.position = p;
        if (inPath_)
            path_.figureOpen = false;
    }

    // Lines from the current position through `points`, which becomes the
    // last of them.
    void LinesTo(std::span<const Point> points)
    {
        if (points.empty())
            return;
        const Affine t = Transform();
        Figures* target = inPath_ ? &path_ : nullptr;
        Figures own;
        if (!target)
            target = &own;
        if (!target->figureOpen)
            target->Start(Map(t, dc.position));
        for (Point p : points)
            Add(*target, Map(t, p));
        dc.position = points.back();
        if (!inPath_)
            Emit(std::move(own), false, true, false);
    }

    // An open or closed figure of its own.
    void Poly(std::span<const Point> points, bool closed)
    {
        std::vector<std::uint32_t> counts{static_cast<std::uint32_t>(points.size())};
        PolyPoly(points, counts, closed);
    }

    // Several figures drawn as one shape (a poly-polygon fills them together).
    void PolyPoly(std::span<const Point> points, std::span<const std::uint32_t> counts, bool closed)
    {
        const Affine t = Transform();
        Figures own;
        Figures& target = inPath_ ? path_ : own;
        std::size_t at = 0;
        for (std::uint32_t count : counts) {
            if (count == 0)
                continue;
            target.Start(Map(t, points[at]));
            for (std::uint32_t i = 1; i < count; ++i)
                Add(target, Map(t, points[at + i]));
            if (closed)
                target.Close();
            at += count;
        }
        if (!inPath_)
            Emit(std::move(own), closed, true, closed);
    }

    // Cubic Bezier curves: a start point (the current position for the "to"
    // kinds) and then three points a curve.
    void Bezier(std::span<const Point> points, bool fromPosition)
    {
        if (points.size() / 3 * kBezierSegments > kMaxPoints)
            Invalid();
        std::vector<Point> flat;
        Point start = fromPosition ? dc.position : (points.empty() ? Point{} : points[0]);
        std::size_t at = fromPosition ? 0 : 1;
        if (!fromPosition && points.empty())
            return;
        flat.push_back(start);
        for (; at + 3 <= points.size(); at += 3) {
            const Point p0 = start, p1 = points[at], p2 = points[at + 1], p3 = points[at + 2];
            for (int i = 1; i <= kBezierSegments; ++i) {
                const double s = static_cast<double>(i) / kBezierSegments, r = 1 - s;
                flat.push_back({r * r * r * p0.x + 3 * r * r * s * p1.x + 3 * r * s * s * p2.x + s * s * s * p3.x,
                                r * r * r * p0.y + 3 * r * r * s * p1.y + 3 * r * s * s * p2.y + s * s * s * p3.y});
            }
            start = p3;
        }
        if (fromPosition) {
            LinesTo(std::span(flat).subspan(1));
        } else {
            Poly(flat, false);
        }
    }

    void Rectangle(double left, double top, double right, double bottom)
    {
        const Point corners[] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
        Poly(corners, true);
    }

    // Rounded corners of `cornerWidth` x `cornerHeight` (whole ellipse sizes).
    void RoundRectangle(double left, double top, double right, double bottom, double cornerWidth,
                        double cornerHeight)
    {
        const double rx = std::min(std::abs(cornerWidth) / 2, std::abs(right - left) / 2);
        const double ry = std::min(std::abs(cornerHeight) / 2, std::abs(bottom - top) / 2);
        const double x0 = std::min(left, right), x1 = std::max(left, right);
        const double y0 = std::min(top, bottom), y1 = std::max(top, bottom);
        const int steps = Segments(std::max(rx, ry) * Transform().Scale() / 4, 2, 16);
        std::vector<Point> points;
        const struct {
            double cx, cy, from;
        } corners[] = {{x1 - rx, y0 + ry, -90}, {x1 - rx, y1 - ry, 0}, {x0 + rx, y1 - ry, 90}, {x0 + rx, y0 + ry, 180}};
        for (const auto& corner : corners) {
            for (int i = 0; i <= steps; ++i) {
                const double angle = (corner.from + 90.0 * i / steps) * std::numbers::pi / 180;
                points.push_back({corner.cx + rx * std::cos(angle), corner.cy + ry * std::sin(angle)});
            }
        }
        Poly(points, true);
    }

    enum class ArcKind { Open, Chord, Pie };

    // Part of the ellipse inside the box, from where the radial through
    // `start` meets it to where the radial through `end` does, turning
    // counterclockwise on the page (or clockwise when the file asks).
    // Equal radials make a whole ellipse.
    void Arc(double left, double top, double right, double bottom, Point start, Point end, ArcKind kind)
    {
        const double cx = (left + right) / 2, cy = (top + bottom) / 2;
        const double rx = std::abs(right - left) / 2, ry = std::abs(bottom - top) / 2;
        if (!(rx > 0) || !(ry > 0))
            return;
        // Parameter angles of the ellipse; y grows down the page, so a
        // counterclockwise turn makes them smaller.
        const double from = std::atan2((start.y - cy) / ry, (start.x - cx) / rx);
        double to = std::atan2((end.y - cy) / ry, (end.x - cx) / rx);
        double sweep = dc.clockwise ? to - from : from - to;
        if (!(sweep > 0))
            sweep += 2 * std::numbers::pi;
        const double direction = dc.clockwise ? 1 : -1;
        const double radius = std::max(rx, ry) * Transform().Scale();
        const int steps = Segments(radius * sweep / (2 * std::numbers::pi), 2, 128);
        std::vector<Point> points;
        if (kind == ArcKind::Pie)
            points.push_back({cx, cy});
        for (int i = 0; i <= steps; ++i) {
            const double angle = from + direction * sweep * i / steps;
            points.push_back({cx + rx * std::cos(angle), cy + ry * std::sin(angle)});
        }
        Poly(points, kind != ArcKind::Open);
    }

    void Ellipse(double left, double top, double right, double bottom)
    {
        const double cx = (left + right) / 2, cy = (top + bottom) / 2;
        const double rx = std::abs(right - left) / 2, ry = std::abs(bottom - top) / 2;
        const double radius = std::max(rx, ry) * Transform().Scale();
        const int steps = Segments(radius, 8, 128);
        std::vector<Point> points;
        for (int i = 0; i < steps; ++i) {
            const double angle = 2 * std::numbers::pi * i / steps;
            points.push_back({cx + rx * std::cos(angle), cy + ry * std::sin(angle)});
        }
        Poly(points, true);
    }

    // The picture transform from logical units, as the state now has it.
    Affine Transform() const { return dc.world.Then(PageTransform()).Then(pictureFromDevice); }

private:
    Affine PageTransform() const
    {
        const Point& wo = dc.windowOrg;
        if (windowIsPicture) {
            const double sx = pictureSize.x / dc.windowExt.x, sy = pictureSize.y / dc.windowExt.y;
            return ScaleAndShift(sx, sy, -wo.x * sx, -wo.y * sy);
        }
        double sx = 1, sy = 1;
        switch (dc.mapMode) {
        case kMmLoMetric: sx = 0.1; break;
        case kMmHiMetric: sx = 0.01; break;
        case kMmLoEnglish: sx = 0.254; break;
        case kMmHiEnglish: sx = 0.0254; break;
        case kMmTwips: sx = kMillimetresPerInch / 1440; break;
        case kMmIsotropic:
        case kMmAnisotropic:
            sx = dc.viewportExt.x / dc.windowExt.x;
            sy = dc.viewportExt.y / dc.windowExt.y;
            if (dc.mapMode == kMmIsotropic) {
                const double m = std::min(std::abs(sx), std::abs(sy));
                sx = std::copysign(m, sx);
                sy = std::copysign(m, sy);
            }
            break;
        default: break;
        }
        if (dc.mapMode >= kMmLoMetric && dc.mapMode <= kMmTwips) {
            // Millimetre-based modes count up the page.
            sy = -sx * millimetrePixelsY_;
            sx *= millimetrePixelsX_;
        }
        const Point& vo = dc.viewportOrg;
        return ScaleAndShift(sx, sy, vo.x - wo.x * sx, vo.y - wo.y * sy);
    }

    TMetafilePoint Map(const Affine& t, Point p) const
    {
        const Point q = t.Apply(p);
        auto clamp = [](double v) {
            return static_cast<float>(std::isfinite(v) ? std::clamp(v, -kMaxCoordinate, kMaxCoordinate) : 0.0);
        };
        return {clamp(q.x), clamp(q.y)};
    }

    void Add(Figures& figures, TMetafilePoint p)
    {
        if (++points_ > kMaxPoints)
            Invalid();
        figures.Add(p);
    }

    // What painting the shape will cost, in the units of kMaxPaintWork. Only
    // what falls on the picture counts: each edge is measured between its
    // ends pulled onto the picture, which is never shorter in x or in y than
    // the part of the edge the painter keeps.
    double PaintWork(const Figures& figures, const TMetafileShape& shape) const
    {
        const bool filled = shape.closed && shape.hasBrush;
        // Pens up to a pixel wide are drawn line by line; wider ones are
        // turned into an outline that is filled like any other shape.
        const bool outlined = shape.hasPen && shape.penWidth > 1;
        const double pad = shape.hasPen ? shape.penWidth : 0;
        auto x = [this](double v) { return std::clamp(v, 0.0, paintedSize.x); };
        auto y = [this](double v) { return std::clamp(v, 0.0, paintedSize.y); };
        float minX = figures.points[0].x, maxX = minX, minY = figures.points[0].y, maxY = minY;
        double rows = 0, cells = 0;  // scanlines crossed and pixels touched by the edges
        std::size_t at = 0;
        for (std::uint32_t size : figures.sizes) {
            for (std::size_t i = at; i < at + size; ++i) {
                const TMetafilePoint& p = figures.points[i];
                minX = std::min(minX, p.x);
                maxX = std::max(maxX, p.x);
                minY = std::min(minY, p.y);
                maxY = std::max(maxY, p.y);
                if (i + 1 < at + size) {
                    const TMetafilePoint& q = figures.points[i + 1];
                    const double dy = std::abs(y(q.y) - y(p.y));
                    rows += dy;
                    cells += dy + std::abs(x(q.x) - x(p.x));
                }
            }
            at += size;
        }
        const double edges = static_cast<double>(figures.points.size());
        rows += edges;
        cells += edges;
        const double w = x(maxX + pad) - x(minX - pad), h = y(maxY + pad) - y(minY - pad);
        double work = kShapeWork + w * h + ((filled ? 1 : 0) + (shape.hasPen ? kPenCellWork : 0)) * cells;
        if (filled)
            work += rows * cells / kBandedFillShare;
        if (outlined) {
            // Both sides of the stroke, the pen's width at every corner, and the
            // stroker's own joins, which doubled the time measured.
            const double corner = std::min(pad, paintedSize.x + paintedSize.y);
            work += 8 * (rows + edges * corner) * (cells + edges * corner) / kBandedFillShare;
        }
        return work;
    }

    // Keeps the figures as a shape with the current pen and brush, unless
    // nothing of it would show.
    void Emit(Figures figures, bool closed, bool stroke, bool fill)
    {
        if (figures.points.empty())
            return;
        points_ += figures.sizes.size();  // the starting points
        if (points_ > kMaxPoints)
            Invalid();
        TMetafileShape shape;
        shape.closed = closed;
        shape.winding = dc.winding;
        shape.hasPen = stroke && dc.pen.visible;
        shape.penColor = dc.pen.color;
        const double width = dc.pen.cosmetic ? 1.0 : dc.pen.width * Transform().Scale();
        shape.penWidth = static_cast<float>(std::isfinite(width) ? std::clamp(width, 1.0, kMaxPenWidth) : 1.0);
        shape.hasBrush = fill && dc.brush.visible;
        shape.brushColor = dc.brush.color;
        if (!shape.hasPen && !shape.hasBrush)
            return;

        paintWork_ += PaintWork(figures, shape);
        if (paintWork_ > kMaxPaintWork)
            Invalid();

        shape.points = std::move(figures.points);
        shape.figureSizes = std::move(figures.sizes);
        shapes_.push_back(std::move(shape));
    }

    double millimetrePixelsX_;
    double millimetrePixelsY_;
    std::map<std::uint32_t, Object> objects_;
    std::vector<DeviceState> saved_;
    Figures path_;
    bool inPath_ = false;
    std::vector<TMetafileShape> shapes_;
    std::size_t points_ = 0;
    double paintWork_ = 0;
};

// The picture's side in pixels from a length at some units per inch.
int SideFromUnits(double length, double unitsPerInch)
{
    const double side = std::round(std::abs(length) * kPixelsPerInch / unitsPerInch);
    if (!(side <= kMaxSide))
        Invalid();
    return std::max(1, static_cast<int>(side));
}

void CheckPictureSize(int width, int height)
{
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide ||
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxPicturePixels)
        Invalid();
}

// Enhanced metafiles ======================================================

constexpr std::uint32_t kEmrHeader = 1;
constexpr std::uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr std::size_t kEmfHeaderSize = 88;
constexpr std::size_t kEmfSignatureOffset = 40;

bool IsEnhanced(std::span<const std::uint8_t> file)
{
    return file.size() >= kEmfSignatureOffset + 4 && U32(file, 0) == kEmrHeader &&
           U32(file, kEmfSignatureOffset) == kEmfSignature;
}


// One record's bytes, type and size included, with checked reads.
class EmfRecordView {
public:
    explicit EmfRecordView(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    void Need(std::size_t size) const
    {
        if (bytes_.size() < size)
            Invalid();
    }
    std::uint32_t U(std::size_t at) const
    {
        Need(at + 4);
        return U32(bytes_, at);
    }
    std::int32_t S(std::size_t at) const
    {
        Need(at + 4);
        return S32(bytes_, at);
    }
    float F(std::size_t at) const
    {
        Need(at + 4);
        return F32(bytes_, at);
    }
    Point PointL(std::size_t at) const { return {static_cast<double>(S(at)), static_cast<double>(S(at + 4))}; }
    // `count` points from `at`, 32-bit (POINTL) or 16-bit (POINTS).
    std::vector<Point> Points(std::size_t at, std::uint64_t count, bool small) const
    {
        const std::uint64_t size = count * (small ? 4 : 8);
        if (count > kMaxPoints || at > bytes_.size() || size > bytes_.size() - at)
            Invalid();
        std::vector<Point> points(static_cast<std::size_t>(count));
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (small) {
                points[i] = {static_cast<double>(S16(bytes_, at + 4 * i)), static_cast<double>(S16(bytes_, at + 4 * i + 2))};
            } else {
                points[i] = {static_cast<double>(S32(bytes_, at + 8 * i)), static_cast<double>(S32(bytes_, at + 8 * i + 4))};
            }
        }
        return points;
    }

private:
    std::span<const std::uint8_t> bytes_;
};

constexpr std::size_t kRecordHead = 8;    // type, size
constexpr std::size_t kBoundsSize = 16;   // the RECTL many drawing records carry first

void PlayEmfRecord(Player& player, std::uint32_t type, const EmfRecordView& r)
{
    constexpr std::size_t p = kRecordHead;
    switch (type) {
    case kEmrPolyBezier:
    case kEmrPolygon:
    case kEmrPolyline:
    case kEmrPolyBezierTo:
    case kEmrPolylineTo:
    case kEmrPolyBezier16:
    case kEmrPolygon16:
    case kEmrPolyline16:
    case kEmrPolyBezierTo16:
    case kEmrPolylineTo16: {
        const bool small = type >= kEmrPolyBezier16;
        const std::uint32_t kind = small ? type - kEmrPolyBezier16 + kEmrPolyBezier : type;
        const std::vector<Point> points = r.Points(p + kBoundsSize + 4, r.U(p + kBoundsSize), small);
        switch (kind) {
        case kEmrPolyBezier: player.Bezier(points, false); break;
        case kEmrPolygon: player.Poly(points, true); break;
        case kEmrPolyline: player.Poly(points, false); break;
        case kEmrPolyBezierTo: player.Bezier(points, true); break;
        default: player.LinesTo(points); break;
        }
        break;
    }
    case kEmrPolyPolyline:
    case kEmrPolyPolygon:
    case kEmrPolyPolyline16:
    case kEmrPolyPolygon16: {
        const bool small = type >= kEmrPolyPolyline16;
        const std::uint32_t figures = r.U(p + kBoundsSize);
        const std::uint32_t total = r.U(p + kBoundsSize + 4);
        const std::size_t countsAt = p + kBoundsSize + 8;
        r.Need(countsAt + std::uint64_t{figures} * 4);
        std::vector<std::uint32_t> counts(figures);
        std::uint64_t sum = 0;
        for (std::uint32_t i = 0; i < figures; ++i) {
            counts[i] = r.U(countsAt + 4 * i);
            sum += counts[i];
        }
        if (sum != total)
            Invalid();
        const std::vector<Point> points = r.Points(countsAt + std::size_t{figures} * 4, total, small);
        player.PolyPoly(points, counts, type == kEmrPolyPolygon || type == kEmrPolyPolygon16);
        break;
    }
    case kEmrSetWindowExtEx: player.SetWindowExt(r.S(p), r.S(p + 4)); break;
    case kEmrSetWindowOrgEx: player.dc.windowOrg = r.PointL(p); break;
    case kEmrSetViewportExtEx: player.SetViewportExt(r.S(p), r.S(p + 4)); break;
    case kEmrSetViewportOrgEx: player.dc.viewportOrg = r.PointL(p); break;
    case kEmrSetMapMode: {
        const std::uint32_t mode = r.U(p);
        if (mode >= kMmText && mode <= kMmAnisotropic)
            player.dc.mapMode = static_cast<int>(mode);
        break;
    }
    case kEmrSetPolyFillMode: player.dc.winding = r.U(p) == 2; break;
    case kEmrMoveToEx: player.MoveTo(r.PointL(p)); break;
    case kEmrLineTo: {
        const Point to = r.PointL(p);
        player.LinesTo(std::span(&to, 1));
        break;
    }
    case kEmrSaveDc: player.Save(); break;
    case kEmrRestoreDc: player.Restore(r.S(p)); break;
    case kEmrSetWorldTransform:
    case kEmrModifyWorldTransform: {
        const Affine x{r.F(p), r.F(p + 4), r.F(p + 8), r.F(p + 12), r.F(p + 16), r.F(p + 20)};
        const std::uint32_t mode = type == kEmrSetWorldTransform ? 4 : r.U(p + 24);
        switch (mode) {
        case 1: player.SetWorld(Affine{}); break;
        case 2: player.SetWorld(x.Then(player.dc.world)); break;
        case 3: player.SetWorld(player.dc.world.Then(x)); break;
        case 4: player.SetWorld(x); break;
        default: break;
        }
        break;
    }
    case kEmrSelectObject: player.SelectObject(r.U(p)); break;
    case kEmrDeleteObject: player.DeleteObject(r.U(p)); break;
    case kEmrCreatePen: {
        Object pen{Object::Type::Pen, MakePen(r.U(p + 4), r.S(p + 8), ColorRef(r.U(p + 16)), false), {}};
        player.SetObject(r.U(p), pen);
        break;
    }
    case kEmrExtCreatePen: {
        // ihPen, offBmi, cbBmi, offBits, cbBits, then the pen itself.
        const std::uint32_t style = r.U(p + 20);
        Object pen{Object::Type::Pen,
                   MakePen(style, static_cast<double>(r.U(p + 24)), ColorRef(r.U(p + 32)), !(style & kPenGeometric)),
                   {}};
        player.SetObject(r.U(p), pen);
        break;
    }
    case kEmrCreateBrushIndirect: {
        Object brush{Object::Type::Brush, {}, MakeBrush(r.U(p + 4), ColorRef(r.U(p + 8)))};
        player.SetObject(r.U(p), brush);
        break;
    }
    case kEmrCreateMonoBrush:
    case kEmrCreateDibPatternBrushPt:
        player.SetObject(r.U(p), Object{Object::Type::Brush, {}, {false, 0}});
        break;
    case kEmrCreatePalette:
    case kEmrExtCreateFontIndirectW:
    case kEmrCreateColorSpace:
    case kEmrCreateColorSpaceW:
        // Objects we do not draw with still take their slot.
        player.SetObject(r.U(p), Object{});
        break;
    case kEmrEllipse: player.Ellipse(r.S(p), r.S(p + 4), r.S(p + 8), r.S(p + 12)); break;
    case kEmrRectangle: player.Rectangle(r.S(p), r.S(p + 4), r.S(p + 8), r.S(p + 12)); break;
    case kEmrArc:
    case kEmrChord:
    case kEmrPie: {
        const Player::ArcKind kind = type == kEmrArc    ? Player::ArcKind::Open
                                     : type == kEmrChord ? Player::ArcKind::Chord
                                                         : Player::ArcKind::Pie;
        player.Arc(r.S(p), r.S(p + 4), r.S(p + 8), r.S(p + 12), r.PointL(p + 16), r.PointL(p + 24), kind);
        break;
    }
    case kEmrSetArcDirection: player.dc.clockwise = r.U(p) == 2; break;
    case kEmrRoundRect:
        player.RoundRectangle(r.S(p), r.S(p + 4), r.S(p + 8), r.S(p + 12), r.S(p + 16), r.S(p + 20));
        break;
    case kEmrBeginPath: player.BeginPath(); break;
    case kEmrEndPath: player.EndPath(); break;
    case kEmrCloseFigure: player.CloseFigure(); break;
    case kEmrAbortPath: player.AbortPath(); break;
    case kEmrFillPath: player.DrawPath(false, true); break;
    case kEmrStrokeAndFillPath: player.DrawPath(true, true); break;
    case kEmrStrokePath: player.DrawPath(true, false); break;
    default: break;  // text, bitmaps, clipping and the rest are not drawn
    }
}

std::unique_ptr<TMetafile> DecodeEnhanced(std::span<const std::uint8_t> file)
{
    const std::size_t headerSize = U32(file, 4);
    if (headerSize < kEmfHeaderSize || headerSize % 4 != 0 || headerSize > file.size())
        Invalid();
    const std::int32_t boundsLeft = S32(file, 8), boundsTop = S32(file, 12);
    const std::int32_t boundsRight = S32(file, 16), boundsBottom = S32(file, 20);
    const std::int32_t frameLeft = S32(file, 24), frameTop = S32(file, 28);
    const std::int32_t frameRight = S32(file, 32), frameBottom = S32(file, 36);
    const std::int32_t devicePixelsX = S32(file, 72), devicePixelsY = S32(file, 76);
    const std::int32_t deviceMillimetresX = S32(file, 80), deviceMillimetresY = S32(file, 84);

    const bool deviceKnown = devicePixelsX > 0 && devicePixelsY > 0 && deviceMillimetresX > 0 && deviceMillimetresY > 0;
    const double millimetrePixelsX = deviceKnown ? static_cast<double>(devicePixelsX) / deviceMillimetresX : kPixelsPerInch / kMillimetresPerInch;
    const double millimetrePixelsY = deviceKnown ? static_cast<double>(devicePixelsY) / deviceMillimetresY : kPixelsPerInch / kMillimetresPerInch;
    Player player(millimetrePixelsX, millimetrePixelsY);

    int width = 0, height = 0;
    if (deviceKnown && frameRight > frameLeft && frameBottom > frameTop) {
        // The frame is in 0.01 mm; its corner in device pixels becomes the
        // picture's origin.
        const double frameWidth = static_cast<double>(frameRight) - frameLeft, frameHeight = static_cast<double>(frameBottom) - frameTop;
        width = SideFromUnits(frameWidth, 2540);
        height = SideFromUnits(frameHeight, 2540);
        const double sx = width / (frameWidth * millimetrePixelsX / 100);
        const double sy = height / (frameHeight * millimetrePixelsY / 100);
        player.pictureFromDevice =
            ScaleAndShift(sx, sy, -frameLeft * millimetrePixelsX / 100 * sx, -frameTop * millimetrePixelsY / 100 * sy);
    } else if (boundsRight >= boundsLeft && boundsBottom >= boundsTop) {
        const std::int64_t w = std::int64_t{boundsRight} - boundsLeft + 1, h = std::int64_t{boundsBottom} - boundsTop + 1;
        if (w > kMaxSide || h > kMaxSide)
            Invalid();
        width = static_cast<int>(w);
        height = static_cast<int>(h);
        player.pictureFromDevice = ScaleAndShift(1, 1, -static_cast<double>(boundsLeft), -static_cast<double>(boundsTop));
    } else {
        Invalid();
    }
    CheckPictureSize(width, height);
    player.pictureSize = player.paintedSize = {double(width), double(height)};

    std::size_t at = headerSize;
    while (at < file.size()) {
        if (file.size() - at < kRecordHead)
            Invalid();
        const std::uint32_t type = U32(file, at);
        const std::uint32_t size = U32(file, at + 4);
        if (size < kRecordHead || size % 4 != 0 || size > file.size() - at)
            Invalid();
        if (type == kEmrEof)
            break;
        PlayEmfRecord(player, type, EmfRecordView(file.subspan(at, size)));
        at += size;
    }
    return std::make_unique<TMetafile>(width, height, true, player.TakeShapes());
}

// Old metafiles ===========================================================

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::size_t kPlaceableSize = 22;
constexpr std::size_t kWmfHeaderSize = 18;
constexpr std::size_t kWmfHeaderWords = 9;


constexpr std::size_t kWmfRecordHead = 6;  // size in words, function

// A record's parameters, 16-bit words, with checked reads.
class WmfParams {
public:
    explicit WmfParams(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t Words() const { return bytes_.size() / 2; }
    std::int16_t S(std::size_t word) const
    {
        if (word >= Words())
            Invalid();
        return S16(bytes_, 2 * word);
    }
    std::uint16_t U(std::size_t word) const { return static_cast<std::uint16_t>(S(word)); }
    std::uint32_t U32At(std::size_t word) const { return U(word) | std::uint32_t{U(word + 1)} << 16; }
    std::vector<Point> Points(std::size_t word, std::size_t count) const
    {
        if (count > kMaxPoints || word > Words() || count > (Words() - word) / 2)
            Invalid();
        std::vector<Point> points(count);
        for (std::size_t i = 0; i < count; ++i)
            points[i] = {double(S(word + 2 * i)), double(S(word + 2 * i + 1))};
        return points;
    }

private:
    std::span<const std::uint8_t> bytes_;
};

// The WMF object table: a new object takes the lowest free slot. A full
// table refuses new objects, as GDI does. Slots from `next_` on have never
// been used; `freed_` holds the ones below it given back since.
class WmfObjects {
public:
    explicit WmfObjects(std::uint16_t slots) : slots_(slots) {}
    void Create(Player& player, const Object& object)
    {
        std::uint32_t slot;
        if (!freed_.empty()) {
            slot = *freed_.begin();
            freed_.erase(freed_.begin());
        } else if (next_ < slots_) {
            slot = next_++;
        } else {
            return;
        }
        player.SetObject(slot, object);
    }
    void Delete(Player& player, std::uint16_t index)
    {
        if (index < next_) {
            freed_.insert(index);
            player.DeleteObject(index);
        }
    }

private:
    std::uint32_t slots_;
    std::uint32_t next_ = 0;
    std::set<std::uint32_t> freed_;
};

void PlayWmfRecord(Player& player, WmfObjects& objects, std::uint16_t function, const WmfParams& w)
{
    switch (function) {
    case kMetaSetWindowOrg: player.dc.windowOrg = {double(w.S(1)), double(w.S(0))}; break;
    case kMetaSetWindowExt: player.SetWindowExt(w.S(1), w.S(0)); break;
    case kMetaSetPolyFillMode: player.dc.winding = w.U(0) == 2; break;
    case kMetaMoveTo: player.MoveTo({double(w.S(1)), double(w.S(0))}); break;
    case kMetaLineTo: {
        const Point to{double(w.S(1)), double(w.S(0))};
        player.LinesTo(std::span(&to, 1));
        break;
    }
    case kMetaRectangle: player.Rectangle(w.S(3), w.S(2), w.S(1), w.S(0)); break;
    case kMetaEllipse: player.Ellipse(w.S(3), w.S(2), w.S(1), w.S(0)); break;
    case kMetaArc:
    case kMetaChord:
    case kMetaPie: {
        // End point, start point and box, each backwards.
        const Player::ArcKind kind = function == kMetaArc     ? Player::ArcKind::Open
                                     : function == kMetaChord ? Player::ArcKind::Chord
                                                              : Player::ArcKind::Pie;
        player.Arc(w.S(7), w.S(6), w.S(5), w.S(4), {double(w.S(3)), double(w.S(2))}, {double(w.S(1)), double(w.S(0))},
                   kind);
        break;
    }
    case kMetaRoundRect: player.RoundRectangle(w.S(5), w.S(4), w.S(3), w.S(2), w.S(1), w.S(0)); break;
    case kMetaPolygon:
    case kMetaPolyline: player.Poly(w.Points(1, w.U(0)), function == kMetaPolygon); break;
    case kMetaPolyPolygon: {
        const std::uint16_t figures = w.U(0);
        std::vector<std::uint32_t> counts(figures);
        std::size_t total = 0;
        for (std::size_t i = 0; i < figures; ++i)
            total += counts[i] = w.U(1 + i);
        player.PolyPoly(w.Points(1 + std::size_t{figures}, total), counts, true);
        break;
    }
    case kMetaCreatePenIndirect:
        objects.Create(player, {Object::Type::Pen, MakePen(w.U(0), w.S(1), ColorRef(w.U32At(3)), false), {}});
        break;
    case kMetaCreateBrushIndirect:
        objects.Create(player, {Object::Type::Brush, {}, MakeBrush(w.U(0), ColorRef(w.U32At(1)))});
        break;
    case kMetaCreatePatternBrush:
    case kMetaDibCreatePatternBrush: objects.Create(player, {Object::Type::Brush, {}, {false, 0}}); break;
    case kMetaCreateFontIndirect:
    case kMetaCreatePalette:
    case kMetaCreateRegion: objects.Create(player, Object{}); break;
    case kMetaSelectObject: player.SelectObject(w.U(0)); break;
    case kMetaDeleteObject: objects.Delete(player, w.U(0)); break;
    case kMetaSaveDc: player.Save(); break;
    case kMetaRestoreDc: player.Restore(w.S(0)); break;
    default: break;
    }
}

// Calls `visit(function, parameters)` for each record after the header, up to
// the end record or the end of the file.
template <typename Visit>
void WalkWmf(std::span<const std::uint8_t> records, Visit&& visit)
{
    std::size_t at = 0;
    while (at < records.size()) {
        if (records.size() - at < kWmfRecordHead)
            Invalid();
        const std::uint64_t size = std::uint64_t{U32(records, at)} * 2;
        const std::uint16_t function = U16(records, at + 4);
        if (size < kWmfRecordHead || size > records.size() - at)
            Invalid();
        if (function == kMetaEof)
            return;
        visit(function, WmfParams(records.subspan(at + kWmfRecordHead, static_cast<std::size_t>(size) - kWmfRecordHead)));
        at += static_cast<std::size_t>(size);
    }
}

std::unique_ptr<TMetafile> DecodeOld(std::span<const std::uint8_t> file)
{
    std::optional<Point> boxOrigin, boxSize;
    int width = 0, height = 0;
    if (file.size() >= 4 && U32(file, 0) == kPlaceableKey) {
        if (file.size() < kPlaceableSize)
            Invalid();
        std::uint16_t checksum = 0;
        for (std::size_t i = 0; i < 10; ++i)
            checksum ^= U16(file, 2 * i);
        if (checksum != U16(file, 20))
            Invalid();
        const double left = S16(file, 6), top = S16(file, 8), right = S16(file, 10), bottom = S16(file, 12);
        const std::uint16_t unitsPerInch = U16(file, 14);
        if (unitsPerInch == 0 || right == left || bottom == top)
            Invalid();
        width = SideFromUnits(right - left, unitsPerInch);
        height = SideFromUnits(bottom - top, unitsPerInch);
        boxOrigin = Point{left, top};
        boxSize = Point{right - left, bottom - top};
        file = file.subspan(kPlaceableSize);
    }

    if (file.size() < kWmfHeaderSize)
        Invalid();
    const std::uint16_t type = U16(file, 0), headerWords = U16(file, 2), version = U16(file, 4);
    if ((type != 1 && type != 2) || headerWords != kWmfHeaderWords || (version != 0x0100 && version != 0x0300))
        Invalid();
    const std::uint16_t objectSlots = U16(file, 10);
    const std::span<const std::uint8_t> records = file.subspan(kWmfHeaderSize);

    if (!boxOrigin) {
        // The file's own first window decides the picture.
        Point origin{0, 0};
        std::optional<Point> extent;
        bool originSeen = false;
        WalkWmf(records, [&](std::uint16_t function, const WmfParams& w) {
            if (function == kMetaSetWindowOrg && !originSeen) {
                origin = {double(w.S(1)), double(w.S(0))};
                originSeen = true;
            } else if (function == kMetaSetWindowExt && !extent && w.S(0) != 0 && w.S(1) != 0) {
                extent = Point{double(w.S(1)), double(w.S(0))};
            }
        });
        boxOrigin = origin;
        if (extent) {
            boxSize = extent;
            width = SideFromUnits(extent->x, kPixelsPerInch);
            height = SideFromUnits(extent->y, kPixelsPerInch);
        }
    }

    Player player(kPixelsPerInch / kMillimetresPerInch, kPixelsPerInch / kMillimetresPerInch);
    player.windowIsPicture = true;
    player.dc.windowOrg = *boxOrigin;
    if (boxSize) {
        CheckPictureSize(width, height);
        player.dc.windowExt = *boxSize;
        player.pictureSize = player.paintedSize = {double(width), double(height)};
    } else {
        // No size anywhere: one unit a pixel, as far as the drawing reaches.
        player.dc.windowExt = {1, 1};
        player.pictureSize = {1, 1};
        player.paintedSize = {kMaxSide, kMaxSide};
    }

    WmfObjects objects(objectSlots);
    WalkWmf(records, [&](std::uint16_t function, const WmfParams& w) { PlayWmfRecord(player, objects, function, w); });
    std::vector<TMetafileShape> shapes = player.TakeShapes();

    if (!boxSize) {
        double right = 1, bottom = 1;
        for (const TMetafileShape& shape : shapes) {
            for (const TMetafilePoint& p : shape.points) {
                right = std::max(right, std::ceil(static_cast<double>(p.x)));
                bottom = std::max(bottom, std::ceil(static_cast<double>(p.y)));
            }
        }
        if (right > kMaxSide || bottom > kMaxSide)
            Invalid();
        width = static_cast<int>(right);
        height = static_cast<int>(bottom);
        CheckPictureSize(width, height);
    }
    return std::make_unique<TMetafile>(width, height, false, std::move(shapes));
}

}  // namespace

std::unique_ptr<TMetafile> DecodeMetafile(std::span<const std::uint8_t> file)
{
    return IsEnhanced(file) ? DecodeEnhanced(file) : DecodeOld(file);
}

}  // namespace tamarell
