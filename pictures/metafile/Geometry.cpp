/*
 * Builds the point lists that stand in for curves, and gathers points into figures. The curve
 * functions return plain vectors and keep no state; a larger scale gives ellipses, corners and
 * arcs more points, within fixed limits. They do not repeat the first point to close an outline.
 * Figures keeps the points of all figures in one run, with a size for each, so Start must come
 * before the first Add.
 */
#include "pictures/metafile/Geometry.h"

#include <algorithm>
#include <numbers>

namespace tamarell::metafile {

// Cuts size down to a whole number between fewest and most: with limits 8 and 128, 12.7 gives 12
// and 200 gives 128. The negated test also sends NaN to fewest, so the cast only meets values in
// range.
int Segments(double size, int fewest, int most)
{
    if (!(size > fewest))
        return fewest;
    return size < most ? static_cast<int>(size) : most;
}

void Figures::Start(TMetafilePoint p)
{
    points.push_back(p);
    sizes.push_back(1);
    figureOpen = true;
}

void Figures::Add(TMetafilePoint p)
{
    points.push_back(p);
    ++sizes.back();
}

void Figures::Close()
{
    if (figureOpen && sizes.back() > 1) {
        // The last figure's first point: with 7 points in all and 4 in the figure, index 3. It is
        // added again only if the figure does not already end there.
        const TMetafilePoint first = points[points.size() - sizes.back()];
        if (first.x != points.back().x || first.y != points.back().y)
            Add(first);
    }
    figureOpen = false;
}

std::vector<Point> FlattenBeziers(Point start, std::span<const Point> controls)
{
    std::vector<Point> flat;
    flat.push_back(start);
    // Three controls make one curve, which starts where the one before ended; one or two left over
    // are ignored. Seven controls give two curves.
    for (std::size_t at = 0; at + 3 <= controls.size(); at += 3) {
        const Point p0 = start, p1 = controls[at], p2 = controls[at + 1], p3 = controls[at + 2];
        // Starts at 1 because the curve's first point is already in the list.
        for (int i = 1; i <= kBezierSegments; ++i) {
            const double s = static_cast<double>(i) / kBezierSegments, r = 1 - s;
            flat.push_back({r * r * r * p0.x + 3 * r * r * s * p1.x + 3 * r * s * s * p2.x + s * s * s * p3.x,
                            r * r * r * p0.y + 3 * r * r * s * p1.y + 3 * r * s * s * p2.y + s * s * s * p3.y});
        }
        start = p3;
    }
    return flat;
}

std::vector<Point> EllipsePoints(double left, double top, double right, double bottom, double scale)
{
    const double cx = (left + right) / 2, cy = (top + bottom) / 2;
    const double rx = std::abs(right - left) / 2, ry = std::abs(bottom - top) / 2;
    const double radius = std::max(rx, ry) * scale;
    const int steps = Segments(radius, 8, 128);
    std::vector<Point> points;
    // Stops short of the full turn, which would repeat the first point.
    for (int i = 0; i < steps; ++i) {
        const double angle = 2 * std::numbers::pi * i / steps;
        points.push_back({cx + rx * std::cos(angle), cy + ry * std::sin(angle)});
    }
    return points;
}

std::vector<Point> RoundRectanglePoints(double left, double top, double right, double bottom, double cornerWidth,
                                        double cornerHeight, double scale)
{
    // The corner sizes are whole ellipse widths, so they are halved, then held to half the side so
    // that corners cannot overlap: a corner 30 wide on a box 10 wide gets a radius of 5.
    const double rx = std::min(std::abs(cornerWidth) / 2, std::abs(right - left) / 2);
    const double ry = std::min(std::abs(cornerHeight) / 2, std::abs(bottom - top) / 2);
    const double x0 = std::min(left, right), x1 = std::max(left, right);
    const double y0 = std::min(top, bottom), y1 = std::max(top, bottom);
    const int steps = Segments(std::max(rx, ry) * scale / 4, 2, 16);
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
    return points;
}

std::vector<Point> ArcPoints(double left, double top, double right, double bottom, Point start, Point end,
                             bool clockwise, ArcKind kind, double scale)
{
    const double cx = (left + right) / 2, cy = (top + bottom) / 2;
    const double rx = std::abs(right - left) / 2, ry = std::abs(bottom - top) / 2;
    // A flat box has no angles to measure, and the divisions below need both radii above zero.
    if (!(rx > 0) || !(ry > 0))
        return {};
    // Parameter angles of the ellipse; y grows down the page, so a
    // counterclockwise turn makes them smaller.
    const double from = std::atan2((start.y - cy) / ry, (start.x - cx) / rx);
    const double to = std::atan2((end.y - cy) / ry, (end.x - cx) / rx);
    double sweep = clockwise ? to - from : from - to;
    // Equal angles thus give a full turn, not an empty arc. Clockwise from 90 to 0 degrees is -90,
    // which becomes 270.
    if (!(sweep > 0))
        sweep += 2 * std::numbers::pi;
    const double direction = clockwise ? 1 : -1;
    const double radius = std::max(rx, ry) * scale;
    // The arc gets its share of a full ellipse's steps: a quarter turn at radius 100 takes 25.
    const int steps = Segments(radius * sweep / (2 * std::numbers::pi), 2, 128);
    std::vector<Point> points;
    if (kind == ArcKind::Pie)
        points.push_back({cx, cy});
    for (int i = 0; i <= steps; ++i) {
        const double angle = from + direction * sweep * i / steps;
        points.push_back({cx + rx * std::cos(angle), cy + ry * std::sin(angle)});
    }
    return points;
}

}  // namespace tamarell::metafile
