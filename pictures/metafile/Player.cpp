/*
 * Turns the drawing calls of a metafile into shapes in picture pixels, each with the pen, brush
 * and fill rule it is painted with. Outlines and curves become point lists for Poly or LinesTo,
 * which map the points and pass them to Emit, or gather them in path_ while a path is open, until
 * DrawPath emits them. Points are mapped as they are added, but pen and brush are read only in
 * Emit, so a later change of transform leaves a path's points alone while a later pen still
 * applies. The point and painting totals run over the whole file.
 */
#include "pictures/metafile/Player.h"

#include "pictures/metafile/Limits.h"
#include "pictures/metafile/MetafileRecords.h"
#include "pictures/metafile/PaintingBudget.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace tamarell::metafile {
namespace {

// Only the low four bits choose the line style; flags such as kPenGeometric lie above them and
// must not reach the comparison with kPenNull.
constexpr std::uint32_t kPenStyleMask = 0x0F;
constexpr std::uint32_t kPenNull = 5;
constexpr std::uint32_t kBrushSolid = 0;
constexpr std::uint32_t kBrushHatched = 2;

// Inside this namespace the name means this function and hides the enum StockObject of the
// enclosing one. An index with no pen or brush here, a stock font for instance, gives nullopt,
// which SelectObject ignores.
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

}  // namespace

// Style 0x00010005 masks to 5, a pen that draws nothing; every other style is drawn as a solid
// line.
Pen MakePen(std::uint32_t style, double width, TColor color, bool cosmetic)
{
    return {(style & kPenStyleMask) != kPenNull, color, width, cosmetic || width <= 0};
}

Brush MakeBrush(std::uint32_t style, TColor color)
{
    // Hatches are filled with their colour: close enough for a preview.
    return {style == kBrushSolid || style == kBrushHatched, color};
}

// Objects ----------------------------------------------------------------

void Player::SetObject(std::uint32_t index, const Object& object)
{
    if (index >= objectSlots_)
        Invalid();
    // The table grows only as far as the index used, so a large slot count in a header costs no
    // memory by itself. Index 5 in an empty table makes six slots, the first five empty.
    if (index >= objects_.size())
        objects_.resize(std::size_t{index} + 1);
    objects_[index] = object;
}

// A pen or brush already selected stays in force, because SelectObject copied it into dc_.
void Player::DeleteObject(std::uint32_t index)
{
    if (index < objects_.size())
        objects_[index].reset();
}

void Player::SelectObject(std::uint32_t index)
{
    std::optional<Object> object;
    if (index & kStockObject) {
        object = StockObject(index);
    } else if (index < objects_.size()) {
        object = objects_[index];
    }
    if (!object)
        return;
    // An object of type Other passes both tests and changes nothing.
    if (object->type == Object::Type::Pen)
        dc_.pen = object->pen;
    else if (object->type == Object::Type::Brush)
        dc_.brush = object->brush;
}

// States -----------------------------------------------------------------

void Player::Save()
{
    // Saves past the limit are dropped without making the file invalid.
    if (saved_.size() < kMaxSavedStates)
        saved_.push_back(dc_);
}

void Player::Restore(std::int32_t which)
{
    const std::int64_t size = static_cast<std::int64_t>(saved_.size());
    // With three saves, -1 gives target 2, the latest, and 1 gives target 0, the oldest. Zero
    // gives -1 and is ignored.
    const std::int64_t target = which < 0 ? size + which : std::int64_t{which} - 1;
    if (target < 0 || target >= size)
        return;
    dc_ = saved_[static_cast<std::size_t>(target)];
    // The restored state and those saved after it are removed, so a state can be restored once.
    saved_.resize(static_cast<std::size_t>(target));
}

void Player::SetMapMode(std::uint32_t mode)
{
    if (mode >= kMmText && mode <= kMmAnisotropic)
        dc_.mapMode = static_cast<int>(mode);
}

void Player::SetWindowExt(double x, double y)
{
    // PageTransform divides by this extent, so a zero must never be stored.
    if (x != 0 && y != 0)
        dc_.windowExt = {x, y};
}

void Player::SetViewportExt(double x, double y)
{
    if (x != 0 && y != 0)
        dc_.viewportExt = {x, y};
}

void Player::ChangeWorld(WorldChange how, const Affine& transform)
{
    Affine world;
    switch (how) {
    case WorldChange::Identity: break;
    // Before applies the new transform to a point ahead of the current world; After applies it to
    // the result of the current world. The two differ as soon as a scale or rotation meets a
    // shift.
    case WorldChange::Before: world = transform.Then(dc_.world); break;
    case WorldChange::After: world = dc_.world.Then(transform); break;
    case WorldChange::Replace: world = transform; break;
    default: return;
    }
    // Two finite transforms can overflow when multiplied, so the product is tested and not only
    // the input.
    if (world.Finite())
        dc_.world = world;
}

// Drawing ----------------------------------------------------------------

void Player::BeginPath()
{
    path_ = Figures{};
    inPath_ = true;
}

void Player::CloseFigure()
{
    if (inPath_)
        path_.Close();
}

void Player::AbortPath()
{
    path_ = Figures{};
    inPath_ = false;
}

void Player::DrawPath(bool stroke, bool fill)
{
    // The path is reset explicitly because a moved-from vector has no guaranteed contents and
    // figureOpen would keep its value.
    Figures figures = std::move(path_);
    path_ = Figures{};
    inPath_ = false;
    if (fill) {
        // Filling closes every figure.
        Figures closed;
        // The figures are copied with their own Start and Add and not with Player::Add, which
        // would count the same points against the limit twice.
        std::size_t at = 0;
        for (std::uint32_t size : figures.sizes) {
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

void Player::MoveTo(Point p)
{
    dc_.position = p;
    // No point is added yet: the next LinesTo starts the figure at the position, so moves in a row
    // leave no stray figures.
    if (inPath_)
        path_.figureOpen = false;
}

void Player::LinesTo(std::span<const Point> points)
{
    if (points.empty())
        return;
    const Affine t = Transform();
    Figures own;
    Figures& target = inPath_ ? path_ : own;
    // Outside a path `own` is new, so each call makes a shape of its own; inside one, lines carry
    // on the open figure.
    if (!target.figureOpen)
        target.Start(Map(t, dc_.position));
    for (Point p : points)
        Add(target, Map(t, p));
    dc_.position = points.back();
    if (!inPath_)
        Emit(std::move(own), false, true, false);
}

void Player::Poly(std::span<const Point> points, bool closed)
{
    const std::uint32_t counts[] = {static_cast<std::uint32_t>(points.size())};
    PolyPoly(points, counts, closed);
}

// The counts must add up to no more than points.size(). The current position is neither used nor
// moved.
void Player::PolyPoly(std::span<const Point> points, std::span<const std::uint32_t> counts, bool closed)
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

void Player::Bezier(std::span<const Point> points, bool fromPosition)
{
    // Tested before flattening, so that an oversized request fails before its points are
    // allocated. Seven points with their own start are two curves, 32 segments.
    if (points.size() / 3 * kBezierSegments > kMaxPoints)
        Invalid();
    if (fromPosition) {
        const std::vector<Point> flat = FlattenBeziers(dc_.position, points);
        // The first flattened point is the current position, which LinesTo supplies itself.
        LinesTo(std::span(flat).subspan(1));
    } else if (!points.empty()) {
        Poly(FlattenBeziers(points[0], points.subspan(1)), false);
    }
}

void Player::Rectangle(double left, double top, double right, double bottom)
{
    // The corners are mapped one by one, so a rotating world transform turns the rectangle instead
    // of widening its box.
    const Point corners[] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    Poly(corners, true);
}

void Player::RoundRectangle(double left, double top, double right, double bottom, double cornerWidth,
                            double cornerHeight)
{
    Poly(RoundRectanglePoints(left, top, right, bottom, cornerWidth, cornerHeight, Transform().Scale()), true);
}

void Player::Arc(double left, double top, double right, double bottom, Point start, Point end, ArcKind kind)
{
    const std::vector<Point> points =
        ArcPoints(left, top, right, bottom, start, end, dc_.clockwise, kind, Transform().Scale());
    if (!points.empty())
        Poly(points, kind != ArcKind::Open);
}

void Player::Ellipse(double left, double top, double right, double bottom)
{
    Poly(EllipsePoints(left, top, right, bottom, Transform().Scale()), true);
}

// Transforms and shapes --------------------------------------------------

Affine Player::Transform() const { return dc_.world.Then(PageTransform()).Then(page_.pictureFromDevice); }

Affine Player::PageTransform() const
{
    const Point& wo = dc_.windowOrg;
    // The map mode and viewport are not used here. With a window 200 wide from 50 and a picture
    // 100 wide, sx is 0.5 and the shift -25, so x = 150 lands on 50.
    if (page_.windowIsPicture) {
        const double sx = page_.pictureSize.x / dc_.windowExt.x, sy = page_.pictureSize.y / dc_.windowExt.y;
        return ScaleAndShift(sx, sy, -wo.x * sx, -wo.y * sy);
    }
    double sx = 1, sy = 1;
    switch (dc_.mapMode) {
    case kMmLoMetric: sx = 0.1; break;
    case kMmHiMetric: sx = 0.01; break;
    case kMmLoEnglish: sx = 0.254; break;
    case kMmHiEnglish: sx = 0.0254; break;
    case kMmTwips: sx = kMillimetresPerInch / 1440; break;
    case kMmIsotropic:
    case kMmAnisotropic:
        sx = dc_.viewportExt.x / dc_.windowExt.x;
        sy = dc_.viewportExt.y / dc_.windowExt.y;
        if (dc_.mapMode == kMmIsotropic) {
            // The smaller scale serves both axes and each keeps its sign: 10 and -5 become 5 and
            // -5.
            const double m = std::min(std::abs(sx), std::abs(sy));
            sx = std::copysign(m, sx);
            sy = std::copysign(m, sy);
        }
        break;
    default: break;
    }
    // Up to here sx is millimetres per logical unit. sy must be taken from it before sx is turned
    // into pixels: at 4 pixels a millimetre, kMmLoMetric ends with 0.4 and -0.4.
    if (dc_.mapMode >= kMmLoMetric && dc_.mapMode <= kMmTwips) {
        // Millimetre-based modes count up the page.
        sy = -sx * page_.millimetrePixelsY;
        sx *= page_.millimetrePixelsX;
    }
    const Point& vo = dc_.viewportOrg;
    // The shift puts the window origin exactly on the viewport origin.
    return ScaleAndShift(sx, sy, vo.x - wo.x * sx, vo.y - wo.y * sy);
}

TMetafilePoint Player::Map(const Affine& t, Point p) const
{
    const Point q = t.Apply(p);
    auto clamp = [](double v) {
        // std::clamp would let NaN through, so anything not finite becomes 0 first. Within the
        // limit a float still resolves a sixteenth of a pixel.
        return static_cast<float>(std::isfinite(v) ? std::clamp(v, -kMaxCoordinate, kMaxCoordinate) : 0.0);
    };
    return {clamp(q.x), clamp(q.y)};
}

void Player::Add(Figures& figures, TMetafilePoint p)
{
    if (++points_ > kMaxPoints)
        Invalid();
    figures.Add(p);
}

void Player::Emit(Figures figures, bool closed, bool stroke, bool fill)
{
    if (figures.points.empty())
        return;
    // Start bypasses Player::Add, so each figure's first point is counted here, even if the shape
    // turns out invisible.
    points_ += figures.sizes.size();  // the starting points
    if (points_ > kMaxPoints)
        Invalid();
    TMetafileShape shape;
    shape.closed = closed;
    shape.winding = dc_.winding;
    shape.hasPen = stroke && dc_.pen.visible;
    shape.penColor = dc_.pen.color;
    const double width = dc_.pen.cosmetic ? 1.0 : dc_.pen.width * Transform().Scale();
    // A pen 3 units wide at scale 0.25 would be 0.75 pixels and is raised to 1.
    shape.penWidth = static_cast<float>(std::isfinite(width) ? std::clamp(width, 1.0, kMaxPenWidth) : 1.0);
    shape.hasBrush = fill && dc_.brush.visible;
    shape.brushColor = dc_.brush.color;
    if (!shape.hasPen && !shape.hasBrush)
        return;
    shape.points = std::move(figures.points);
    shape.figureSizes = std::move(figures.sizes);

    // Charged once the pen, brush and points are set, since the cost depends on them, and before
    // the shape is kept. Each shape costs at least kShapeWork, so at most 2^29 / 4096 = 131072
    // fit.
    paintingWork_ += PaintingCost(shape, page_.paintedSize.x, page_.paintedSize.y);
    if (paintingWork_ > kMaxPaintingWork)
        Invalid();
    shapes_.push_back(std::move(shape));
}

}  // namespace tamarell::metafile
