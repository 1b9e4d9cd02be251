// The device state of a metafile being played and the player that turns
// drawing calls into shapes. Both readers decode their records' parameters
// and call the player; every change to the state goes through a method.
#pragma once

#include "pictures/Graphics.h"
#include "pictures/metafile/Geometry.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tamarell::metafile {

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

// A slot of the object table: a pen, a brush, or something we do not draw
// with (fonts, palettes, regions) that still takes its slot.
struct Object {
    enum class Type { Pen, Brush, Other } type = Type::Other;
    Pen pen;
    Brush brush;
};

// COLORREF: red in the low byte, then green and blue, as TColor has them.
inline TColor ColorRef(std::uint32_t value) { return value & 0xFFFFFF; }

// A pen from its style, width and colour as a record gives them; a
// cosmetic pen (or one of no width) draws one pixel whatever the transform.
Pen MakePen(std::uint32_t style, double width, TColor color, bool cosmetic);
Brush MakeBrush(std::uint32_t style, TColor color);
// The pen style's bit for a geometric (scaled) pen.
constexpr std::uint32_t kPenGeometric = 0x00010000;

enum MapMode { kMmText = 1, kMmLoMetric, kMmHiMetric, kMmLoEnglish, kMmHiEnglish, kMmTwips, kMmIsotropic, kMmAnisotropic };

// How a world transform record combines its transform with the one in force.
enum class WorldChange : std::uint32_t { Identity = 1, Before = 2, After = 3, Replace = 4 };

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

// Where the player draws, fixed before the first record.
struct Page {
    // Device pixels a millimetre, for the metric and English mapping modes.
    double millimetrePixelsX = 1;
    double millimetrePixelsY = 1;
    // From device pixels to picture pixels (enhanced files), or from the
    // window to the picture (old files, see windowIsPicture).
    Affine pictureFromDevice;
    // Old files map the window straight onto the picture: their viewport is
    // the picture itself, whatever the file says.
    bool windowIsPicture = false;
    Point pictureSize{1, 1};
    // Where shapes count towards the painting budget: the picture, or the
    // largest picture while the size is not yet known.
    Point paintedSize{1, 1};
};

// Plays records of either format into shapes. Raises "Metafile is not
// valid" past the limits (points, painting budget, object table).
class Player {
public:
    // `objectSlots`: how many objects the file's table holds, indexes 0 to
    // objectSlots - 1, as its header says.
    Player(const Page& page, std::uint32_t objectSlots) : page_(page), objectSlots_(objectSlots) {}

    std::vector<TMetafileShape> TakeShapes() { return std::move(shapes_); }

    // Objects ------------------------------------------------------------
    // An index past the table makes the file not valid: the table's memory
    // and time stay bounded by the header, whatever the records ask.
    void SetObject(std::uint32_t index, const Object& object);
    void DeleteObject(std::uint32_t index);
    // A stock object, or one of the table; anything else is ignored.
    void SelectObject(std::uint32_t index);

    // States -------------------------------------------------------------
    void Save();
    // A negative count goes back that many saves; a positive one names the
    // save by its number from 1. Anything else is ignored, as GDI does.
    void Restore(std::int32_t which);

    // Values a file may not use (a zero extent, an unknown mode, a transform
    // that is not finite) are ignored.
    void SetMapMode(std::uint32_t mode);
    void SetWindowOrg(Point origin) { dc_.windowOrg = origin; }
    void SetWindowExt(double x, double y);
    void SetViewportOrg(Point origin) { dc_.viewportOrg = origin; }
    void SetViewportExt(double x, double y);
    void ChangeWorld(WorldChange how, const Affine& transform);
    // ALTERNATE (1) or WINDING (2).
    void SetPolyFillMode(std::uint32_t mode) { dc_.winding = mode == 2; }
    // COUNTERCLOCKWISE (1) or CLOCKWISE (2).
    void SetArcDirection(std::uint32_t direction) { dc_.clockwise = direction == 2; }

    // Drawing ------------------------------------------------------------
    void BeginPath();
    void EndPath() { inPath_ = false; }
    void CloseFigure();
    void AbortPath();
    // Fills and/or strokes the path and discards it.
    void DrawPath(bool stroke, bool fill);

    void MoveTo(Point p);
    // Lines from the current position through `points`, which becomes the
    // last of them.
    void LinesTo(std::span<const Point> points);
    // An open or closed figure of its own.
    void Poly(std::span<const Point> points, bool closed);
    // Several figures drawn as one shape (a poly-polygon fills them together).
    void PolyPoly(std::span<const Point> points, std::span<const std::uint32_t> counts, bool closed);
    // Cubic Bezier curves: a start point (the current position for the "to"
    // kinds) and then three points a curve.
    void Bezier(std::span<const Point> points, bool fromPosition);
    void Rectangle(double left, double top, double right, double bottom);
    void RoundRectangle(double left, double top, double right, double bottom, double cornerWidth, double cornerHeight);
    void Arc(double left, double top, double right, double bottom, Point start, Point end, ArcKind kind);
    void Ellipse(double left, double top, double right, double bottom);

private:
    // The picture transform from logical units, as the state now has it.
    Affine Transform() const;
    Affine PageTransform() const;
    TMetafilePoint Map(const Affine& t, Point p) const;
    void Add(Figures& figures, TMetafilePoint p);
    // Keeps the figures as a shape with the current pen and brush, unless
    // nothing of it would show.
    void Emit(Figures figures, bool closed, bool stroke, bool fill);

    Page page_;
    DeviceState dc_;
    std::uint32_t objectSlots_;
    // Grows to the highest index used, never past objectSlots_.
    std::vector<std::optional<Object>> objects_;
    std::vector<DeviceState> saved_;
    Figures path_;
    bool inPath_ = false;
    std::vector<TMetafileShape> shapes_;
    std::size_t points_ = 0;
    double paintingWork_ = 0;
};

}  // namespace tamarell::metafile
