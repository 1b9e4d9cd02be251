// Points, transforms and the flattening of curves into the polygons a
// metafile's shapes are kept as.
#pragma once

#include "pictures/Graphics.h"

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace tamarell::metafile {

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

inline Affine ScaleAndShift(double sx, double sy, double dx, double dy) { return {sx, 0, 0, sy, dx, dy}; }

// How many segments an arc of this size in pixels gets; the size may be
// anything a file's numbers can make, NaN included.
int Segments(double size, int fewest, int most);

// The figures being gathered: a shape's points or an open path.
struct Figures {
    std::vector<TMetafilePoint> points;
    std::vector<std::uint32_t> sizes;
    bool figureOpen = false;

    void Start(TMetafilePoint p);
    void Add(TMetafilePoint p);
    // A closed figure repeats its first point, so that stroking it draws the
    // closing edge too.
    void Close();
};

// Each curve is flattened into this many lines.
constexpr int kBezierSegments = 16;

// Cubic Bezier curves from `start`, three control points a curve (a
// trailing incomplete curve is ignored): `start` and then kBezierSegments
// points a curve.
std::vector<Point> FlattenBeziers(Point start, std::span<const Point> controls);

// The outlines below are in logical units; `scale` is how many picture
// pixels a logical unit makes, which decides how finely curves are cut.

// The ellipse inside the box.
std::vector<Point> EllipsePoints(double left, double top, double right, double bottom, double scale);

// A rectangle with rounded corners of `cornerWidth` x `cornerHeight` (whole
// ellipse sizes).
std::vector<Point> RoundRectanglePoints(double left, double top, double right, double bottom, double cornerWidth,
                                        double cornerHeight, double scale);

enum class ArcKind { Open, Chord, Pie };

// Part of the ellipse inside the box, from where the radial through `start`
// meets it to where the radial through `end` does, turning counterclockwise
// on the page (or clockwise). Equal radials make a whole ellipse. A pie
// starts at the centre. Nothing for a box with no width or height.
std::vector<Point> ArcPoints(double left, double top, double right, double bottom, Point start, Point end,
                             bool clockwise, ArcKind kind, double scale);

}  // namespace tamarell::metafile
