/*
 * Turns an enhanced metafile into a TMetafile made of shapes. DecodeEnhanced checks the header,
 * works out the picture's size and the map from device pixels to picture pixels, and then walks
 * the records in file order. Each record goes to PlayEmfRecord as an EmfRecordReader over just its
 * own bytes, and its fields become calls on one Player. The Player carries the drawing state from
 * record to record, so their order matters, and its shapes are taken once the walk ends. Malformed
 * sizes and counts end in Invalid().
 */
#include "pictures/metafile/EmfReader.h"

#include "files/ByteReader.h"
#include "pictures/metafile/Limits.h"
#include "pictures/metafile/MetafileRecords.h"
#include "pictures/metafile/Player.h"

#include <vector>

namespace tamarell::metafile {
namespace {

constexpr std::uint32_t kEmrHeader = 1;
constexpr std::uint32_t kEmfSignature = 0x464D4520;  // " EMF"
// The smallest header accepted: it reaches to the end of the last field read here, the SIZEL at 80
// (80 + 8). A header may be longer, and the records start after the size it states, not after 88.
constexpr std::size_t kEmfHeaderSize = 88;

// The header's fields.
constexpr std::size_t kHeaderSizeOffset = 4;
constexpr std::size_t kBoundsOffset = 8;   // RECTL, device pixels
constexpr std::size_t kFrameOffset = 24;   // RECTL, 0.01 mm
constexpr std::size_t kSignatureOffset = 40;
constexpr std::size_t kHandlesOffset = 56;  // the object table's size, slot 0 included
constexpr std::size_t kDevicePixelsOffset = 72;       // SIZEL
constexpr std::size_t kDeviceMillimetresOffset = 80;  // SIZEL

constexpr std::size_t kRecordHead = 8;   // type, size
constexpr std::size_t kBoundsSize = 16;  // the RECTL many drawing records carry first

// One record's bytes, type and size included; a read past them makes the
// file not valid.
class EmfRecordReader {
public:
    explicit EmfRecordReader(std::span<const std::uint8_t> bytes) : in_(bytes, Invalid) {}
    std::uint32_t U(std::size_t at) const { return in_.U32(at); }
    std::int32_t S(std::size_t at) const { return in_.S32(at); }
    float F(std::size_t at) const { return in_.F32(at); }
    Point PointL(std::size_t at) const { return {static_cast<double>(S(at)), static_cast<double>(S(at + 4))}; }
    // Checks that `count` bytes at `at` are there, before anything is
    // allocated for them.
    void Need(std::size_t at, std::uint64_t count) const
    {
        // The cast can drop high bits where size_t has 32 bits: a count of 0x100000004 would pass
        // as 4. The uncut count is therefore compared with the record's size too.
        if (!in_.Has(at, static_cast<std::size_t>(count)) || count > in_.size())
            Invalid();
    }
    // `count` points from `at`, 32-bit (POINTL) or 16-bit (POINTS).
    std::vector<Point> Points(std::size_t at, std::uint64_t count, bool small) const
    {
        // The limit comes before the multiplication and the allocation, so a huge count from the
        // file costs no memory.
        if (count > kMaxPoints)
            Invalid();
        // A POINTS takes 4 bytes and a POINTL 8, so 10 points need 40 or 80 bytes of the record.
        Need(at, count * (small ? 4 : 8));
        std::vector<Point> points(static_cast<std::size_t>(count));
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (small)
                points[i] = {static_cast<double>(in_.S16(at + 4 * i)), static_cast<double>(in_.S16(at + 4 * i + 2))};
            else
                points[i] = {static_cast<double>(in_.S32(at + 8 * i)), static_cast<double>(in_.S32(at + 8 * i + 4))};
        }
        return points;
    }

private:
    ByteReader in_;
};

// Plays the records that hold one list of points: the bounds, a count, then the points. Only the
// ten types PlayEmfRecord sends here may come in, because the type alone decides the point size
// and the shape.
void PlayPolyRecord(Player& player, std::uint32_t type, const EmfRecordReader& r)
{
    constexpr std::size_t p = kRecordHead;
    const bool small = type >= kEmrPolyBezier16;
    // The five 16-bit types follow one another in the same order as the five 32-bit ones, so a
    // shift maps one run on the other. Polygon16 is 86 and PolyBezier16 is 85; with PolyBezier at
    // 2 that gives 86 - 85 + 2 = 3, Polygon.
    const std::uint32_t kind = small ? type - kEmrPolyBezier16 + kEmrPolyBezier : type;
    // The count stands at 8 + 16 = 24 and the points start right after it, at 28.
    const std::vector<Point> points = r.Points(p + kBoundsSize + 4, r.U(p + kBoundsSize), small);
    switch (kind) {
    case kEmrPolyBezier: player.Bezier(points, false); break;
    case kEmrPolygon: player.Poly(points, true); break;
    case kEmrPolyline: player.Poly(points, false); break;
    case kEmrPolyBezierTo: player.Bezier(points, true); break;
    // Only PolylineTo is left for this case.
    default: player.LinesTo(points); break;
    }
}

// Plays the records that hold several figures: the bounds, the number of figures at 24, the number
// of points at 28, a point count for each figure from 32, then the points of all figures in one
// run. With 3 figures the points start at 32 + 12 = 44.
void PlayPolyPolyRecord(Player& player, std::uint32_t type, const EmfRecordReader& r)
{
    constexpr std::size_t p = kRecordHead;
    const bool small = type >= kEmrPolyPolyline16;
    const std::uint32_t figures = r.U(p + kBoundsSize);
    const std::uint32_t total = r.U(p + kBoundsSize + 4);
    const std::size_t countsAt = p + kBoundsSize + 8;
    // Must come before the vector is made, since the number of figures comes straight from the
    // file.
    r.Need(countsAt, std::uint64_t{figures} * 4);
    std::vector<std::uint32_t> counts(figures);
    // The sum has 64 bits so that it cannot wrap: counts of 0xFFFFFFFF and 2 would add up to 1 in
    // 32 bits and match a total of 1.
    std::uint64_t sum = 0;
    for (std::uint32_t i = 0; i < figures; ++i) {
        counts[i] = r.U(countsAt + 4 * std::size_t{i});
        sum += counts[i];
    }
    // PolyPoly gets the points and the counts separately, so the counts must share out exactly the
    // points read. The total itself is held to kMaxPoints in Points.
    if (sum != total)
        Invalid();
    const std::vector<Point> points = r.Points(countsAt + std::size_t{figures} * 4, total, small);
    player.PolyPoly(points, counts, type == kEmrPolyPolygon || type == kEmrPolyPolygon16);
}

// Translates one record into Player calls. Offsets count from p, the first byte after type and
// size. Fields are read only for the types handled, so the contents of a skipped record cannot
// make the file invalid.
void PlayEmfRecord(Player& player, std::uint32_t type, const EmfRecordReader& r)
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
    case kEmrPolylineTo16: PlayPolyRecord(player, type, r); break;
    case kEmrPolyPolyline:
    case kEmrPolyPolygon:
    case kEmrPolyPolyline16:
    case kEmrPolyPolygon16: PlayPolyPolyRecord(player, type, r); break;
    case kEmrSetWindowExtEx: player.SetWindowExt(r.S(p), r.S(p + 4)); break;
    case kEmrSetWindowOrgEx: player.SetWindowOrg(r.PointL(p)); break;
    case kEmrSetViewportExtEx: player.SetViewportExt(r.S(p), r.S(p + 4)); break;
    case kEmrSetViewportOrgEx: player.SetViewportOrg(r.PointL(p)); break;
    case kEmrSetMapMode: player.SetMapMode(r.U(p)); break;
    case kEmrSetPolyFillMode: player.SetPolyFillMode(r.U(p)); break;
    case kEmrMoveToEx: player.MoveTo(r.PointL(p)); break;
    case kEmrLineTo: {
        const Point to = r.PointL(p);
        player.LinesTo(std::span(&to, 1));
        break;
    }
    case kEmrSaveDc: player.Save(); break;
    case kEmrRestoreDc: player.Restore(r.S(p)); break;
    case kEmrSetWorldTransform:
    // Both records start with six floats (24 bytes). Only the modify record has a mode after them,
    // so it is read for that type alone; reading it from a set record would run past the record's
    // end.
    case kEmrModifyWorldTransform: {
        const Affine x{r.F(p), r.F(p + 4), r.F(p + 8), r.F(p + 12), r.F(p + 16), r.F(p + 20)};
        const WorldChange how =
            type == kEmrSetWorldTransform ? WorldChange::Replace : static_cast<WorldChange>(r.U(p + 24));
        player.ChangeWorld(how, x);
        break;
    }
    case kEmrSelectObject: player.SelectObject(r.U(p)); break;
    case kEmrDeleteObject: player.DeleteObject(r.U(p)); break;
    // The width is a POINTL of which only x, at p + 8, is used; that is why the colour follows at
    // p + 16 and not at p + 12.
    case kEmrCreatePen: {
        const Object pen{Object::Type::Pen, MakePen(r.U(p + 4), r.S(p + 8), ColorRef(r.U(p + 16)), false), {}};
        player.SetObject(r.U(p), pen);
        break;
    }
    case kEmrExtCreatePen: {
        // ihPen, offBmi, cbBmi, offBits, cbBits, then the pen itself.
        const std::uint32_t style = r.U(p + 20);
        const Object pen{Object::Type::Pen,
                         MakePen(style, static_cast<double>(r.U(p + 24)), ColorRef(r.U(p + 32)),
                                 !(style & kPenGeometric)),
                         {}};
        player.SetObject(r.U(p), pen);
        break;
    }
    case kEmrCreateBrushIndirect: {
        const Object brush{Object::Type::Brush, {}, MakeBrush(r.U(p + 4), ColorRef(r.U(p + 8)))};
        player.SetObject(r.U(p), brush);
        break;
    }
    case kEmrCreateMonoBrush:
    // The pattern is not read: the slot gets the same brush whatever the record holds.
    case kEmrCreateDibPatternBrushPt: player.SetObject(r.U(p), Object{Object::Type::Brush, {}, {false, 0}}); break;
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
    // The three records share one layout: the ellipse's box, then the start and end points at p +
    // 16 and p + 24. Only the kind differs.
    case kEmrPie: {
        const ArcKind kind = type == kEmrArc ? ArcKind::Open : type == kEmrChord ? ArcKind::Chord : ArcKind::Pie;
        player.Arc(r.S(p), r.S(p + 4), r.S(p + 8), r.S(p + 12), r.PointL(p + 16), r.PointL(p + 24), kind);
        break;
    }
    case kEmrSetArcDirection: player.SetArcDirection(r.U(p)); break;
    case kEmrRoundRect:
        player.RoundRectangle(r.S(p), r.S(p + 4), r.S(p + 8), r.S(p + 12), r.S(p + 16), r.S(p + 20));
        break;
    case kEmrBeginPath: player.BeginPath(); break;
    case kEmrEndPath: player.EndPath(); break;
    case kEmrCloseFigure: player.CloseFigure(); break;
    case kEmrAbortPath: player.AbortPath(); break;
    // DrawPath takes stroke first, then fill.
    case kEmrFillPath: player.DrawPath(false, true); break;
    case kEmrStrokeAndFillPath: player.DrawPath(true, true); break;
    case kEmrStrokePath: player.DrawPath(true, false); break;
    default: break;  // text, bitmaps, clipping and the rest are not drawn
    }
}

}  // namespace

bool IsEnhanced(std::span<const std::uint8_t> file)
{
    const ByteReader in(file, Invalid);
    // The length is tested first, so a file under 44 bytes gives false instead of raising. A file
    // cut later in its header passes here and is refused by DecodeEnhanced.
    return in.Has(0, kSignatureOffset + 4) && in.U32(0) == kEmrHeader && in.U32(kSignatureOffset) == kEmfSignature;
}

std::unique_ptr<TMetafile> DecodeEnhanced(std::span<const std::uint8_t> file)
{
    const ByteReader in(file, Invalid);
    const std::size_t headerSize = in.U32(kHeaderSizeOffset);
    // Once this holds, the fixed header fields lie inside the file. The type and signature are not
    // tested here; IsEnhanced does that.
    if (headerSize < kEmfHeaderSize || headerSize % 4 != 0 || headerSize > file.size())
        Invalid();
    const std::int32_t boundsLeft = in.S32(kBoundsOffset), boundsTop = in.S32(kBoundsOffset + 4);
    const std::int32_t boundsRight = in.S32(kBoundsOffset + 8), boundsBottom = in.S32(kBoundsOffset + 12);
    const std::int32_t frameLeft = in.S32(kFrameOffset), frameTop = in.S32(kFrameOffset + 4);
    const std::int32_t frameRight = in.S32(kFrameOffset + 8), frameBottom = in.S32(kFrameOffset + 12);
    const std::int32_t devicePixelsX = in.S32(kDevicePixelsOffset), devicePixelsY = in.S32(kDevicePixelsOffset + 4);
    const std::int32_t deviceMillimetresX = in.S32(kDeviceMillimetresOffset);
    const std::int32_t deviceMillimetresY = in.S32(kDeviceMillimetresOffset + 4);

    // Guards the divisions below against zero. A device of 1920 pixels over 480 mm has 4 pixels to
    // the millimetre.
    const bool deviceKnown = devicePixelsX > 0 && devicePixelsY > 0 && deviceMillimetresX > 0 && deviceMillimetresY > 0;
    Page page;
    page.millimetrePixelsX =
        deviceKnown ? static_cast<double>(devicePixelsX) / deviceMillimetresX : kPixelsPerInch / kMillimetresPerInch;
    page.millimetrePixelsY =
        deviceKnown ? static_cast<double>(devicePixelsY) / deviceMillimetresY : kPixelsPerInch / kMillimetresPerInch;

    int width = 0, height = 0;
    if (deviceKnown && frameRight > frameLeft && frameBottom > frameTop) {
        // The frame is in 0.01 mm; its corner in device pixels becomes the
        // picture's origin.
        const double frameWidth = static_cast<double>(frameRight) - frameLeft;
        const double frameHeight = static_cast<double>(frameBottom) - frameTop;
        // 2540 is the number of 0.01 mm units in an inch.
        width = SideFromUnits(frameWidth, 2540);
        height = SideFromUnits(frameHeight, 2540);
        // Picture pixels per device pixel. At 4 pixels per millimetre a frame 2540 units wide
        // covers 101.6 device pixels; for a width of 96, sx is about 0.945. A left edge at 1000
        // units is device pixel 40, which the shift moves to 0.
        const double sx = width / (frameWidth * page.millimetrePixelsX / 100);
        const double sy = height / (frameHeight * page.millimetrePixelsY / 100);
        page.pictureFromDevice = ScaleAndShift(sx, sy, -static_cast<double>(frameLeft) * page.millimetrePixelsX / 100 * sx,
                                               -static_cast<double>(frameTop) * page.millimetrePixelsY / 100 * sy);
    } else if (boundsRight >= boundsLeft && boundsBottom >= boundsTop) {
        // The bounds include their last pixel, so 0 to 99 is 100 wide. The difference of two
        // 32-bit values may not fit in 32 bits, hence the wider type, and the limit is tested
        // before narrowing to int.
        const std::int64_t w = std::int64_t{boundsRight} - boundsLeft + 1;
        const std::int64_t h = std::int64_t{boundsBottom} - boundsTop + 1;
        if (w > kMaxSide || h > kMaxSide)
            Invalid();
        width = static_cast<int>(w);
        height = static_cast<int>(h);
        page.pictureFromDevice =
            ScaleAndShift(1, 1, -static_cast<double>(boundsLeft), -static_cast<double>(boundsTop));
    } else {
        Invalid();
    }
    // Done before the Player exists, so a refused size costs no playing of records.
    CheckPictureSize(width, height);
    page.pictureSize = page.paintedSize = {double(width), double(height)};
    Player player(page, in.U16(kHandlesOffset));

    std::size_t at = headerSize;
    while (at < file.size()) {
        const std::uint32_t type = in.U32(at);
        const std::uint32_t size = in.U32(at + 4);
        // A size of 0 would keep the loop at the same place for good. The subtraction cannot wrap
        // because at is below the file's size.
        if (size < kRecordHead || size % 4 != 0 || size > file.size() - at)
            Invalid();
        // Whatever follows the end record is ignored. A file that ends exactly after a record,
        // without an end record, is accepted too.
        if (type == kEmrEof)
            break;
        // The reader sees this record alone, so a count that reaches into the next record fails
        // even though the file goes on.
        PlayEmfRecord(player, type, EmfRecordReader(file.subspan(at, size)));
        at += size;
    }
    return std::make_unique<TMetafile>(width, height, true, player.TakeShapes());
}

}  // namespace tamarell::metafile
