/*
 * Turns the bytes of an old metafile into a list of shapes with a width and height in pixels.
 * DecodeOld first settles the picture's box, from the placeable header or else from the first
 * window records, then plays the records into a Player and takes the shapes from it. Without a
 * placeable header the records are therefore walked twice, once for the window and once for the
 * drawing. If neither source gives a size, the drawn points decide it afterwards. Malformed
 * headers and records end in Invalid().
 */
#include "pictures/metafile/WmfReader.h"

#include "files/ByteReader.h"
#include "pictures/metafile/Limits.h"
#include "pictures/metafile/MetafileRecords.h"
#include "pictures/metafile/Player.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <vector>

namespace tamarell::metafile {
namespace {

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
// Eleven 16-bit words: the ten that are summed, then the checksum at offset 20.
constexpr std::size_t kPlaceableSize = 22;
// The placeable header's fields.
constexpr std::size_t kPlaceableChecksumWords = 10;  // the words before the checksum
constexpr std::size_t kPlaceableBoxOffset = 6;       // left, top, right, bottom
constexpr std::size_t kPlaceableUnitsOffset = 14;
constexpr std::size_t kPlaceableChecksumOffset = 20;

constexpr std::size_t kWmfHeaderSize = 18;
constexpr std::size_t kWmfHeaderWords = 9;
// The standard header's fields.
constexpr std::size_t kTypeOffset = 0;
constexpr std::size_t kHeaderWordsOffset = 2;
constexpr std::size_t kVersionOffset = 4;
constexpr std::size_t kObjectsOffset = 10;

constexpr std::size_t kWmfRecordHead = 6;  // size in words, function

// A record's parameters, 16-bit words; a read past them makes the file not
// valid.
class WmfParams {
public:
    explicit WmfParams(std::span<const std::uint8_t> bytes) : in_(bytes, Invalid) {}
    std::size_t Words() const { return in_.size() / 2; }
    std::int16_t S(std::size_t word) const { return in_.S16(2 * word); }
    std::uint16_t U(std::size_t word) const { return in_.U16(2 * word); }
    // The low word comes first: words 0x3344, 0x1122 give 0x11223344. The high word is widened
    // before the shift, so its top bit never lands in a signed int.
    std::uint32_t U32At(std::size_t word) const { return U(word) | std::uint32_t{U(word + 1)} << 16; }
    // The point (x, y) stored as y first, as the box and position records
    // keep them, at `word`.
    Point YX(std::size_t word) const { return {double(S(word + 1)), double(S(word))}; }
    std::vector<Point> Points(std::size_t word, std::size_t count) const
    {
        // Checked before the vector is allocated, so a false count cannot claim memory. `word >
        // Words()` must come before the subtraction, which would otherwise wrap. With 9 words and
        // points from word 1, (9 - 1) / 2 = 4 points fit and a count of 5 is refused.
        if (count > kMaxPoints || word > Words() || count > (Words() - word) / 2)
            Invalid();
        std::vector<Point> points(count);
        for (std::size_t i = 0; i < count; ++i)
            points[i] = {double(S(word + 2 * i)), double(S(word + 2 * i + 1))};
        return points;
    }

private:
    ByteReader in_;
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
        // The set is sorted and holds only slots below `next_`, so its first entry is the lowest
        // free slot. After creating 0, 1 and 2 and deleting 1, the next object takes 1 and the one
        // after it 3.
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
        // An index never handed out is ignored; putting it in `freed_` would break the rule that
        // everything there lies below `next_`. Deleting a slot twice leaves a single entry, so it
        // is not given out twice.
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
    case kMetaSetWindowOrg: player.SetWindowOrg(w.YX(0)); break;
    // Extents are stored y first too, so word 1 is the horizontal one.
    case kMetaSetWindowExt: player.SetWindowExt(w.S(1), w.S(0)); break;
    case kMetaSetPolyFillMode: player.SetPolyFillMode(w.U(0)); break;
    case kMetaMoveTo: player.MoveTo(w.YX(0)); break;
    case kMetaLineTo: {
        const Point to = w.YX(0);
        player.LinesTo(std::span(&to, 1));
        break;
    }
    // Box records keep their parameters in the reverse of the call's order, so the last word is
    // passed first.
    case kMetaRectangle: player.Rectangle(w.S(3), w.S(2), w.S(1), w.S(0)); break;
    case kMetaEllipse: player.Ellipse(w.S(3), w.S(2), w.S(1), w.S(0)); break;
    case kMetaArc:
    case kMetaChord:
    case kMetaPie: {
        // End point, start point and box, each backwards.
        const ArcKind kind = function == kMetaArc ? ArcKind::Open : function == kMetaChord ? ArcKind::Chord : ArcKind::Pie;
        player.Arc(w.S(7), w.S(6), w.S(5), w.S(4), w.YX(2), w.YX(0), kind);
        break;
    }
    case kMetaRoundRect: player.RoundRectangle(w.S(5), w.S(4), w.S(3), w.S(2), w.S(1), w.S(0)); break;
    case kMetaPolygon:
    case kMetaPolyline: player.Poly(w.Points(1, w.U(0)), function == kMetaPolygon); break;
    // The number of figures, then a point count for each, then all the points in one run. Two
    // figures of 3 and 4 points have their points from word 3 on, 7 points or 14 words, so the
    // record needs 17 words.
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
        // Word 2 is not used: the width is word 1 alone, and the colour takes words 3 and 4.
        objects.Create(player, {Object::Type::Pen, MakePen(w.U(0), w.S(1), ColorRef(w.U32At(3)), false), {}});
        break;
    case kMetaCreateBrushIndirect:
        objects.Create(player, {Object::Type::Brush, {}, MakeBrush(w.U(0), ColorRef(w.U32At(1)))});
        break;
    case kMetaCreatePatternBrush:
    // The pattern itself is not read, but the brush must still take a slot, or the numbers in
    // later select and delete records would point to the wrong objects.
    case kMetaDibCreatePatternBrush: objects.Create(player, {Object::Type::Brush, {}, {false, 0}}); break;
    case kMetaCreateFontIndirect:
    case kMetaCreatePalette:
    // Nothing is kept of these objects; an empty one holds the slot so that later numbering stays
    // right.
    case kMetaCreateRegion: objects.Create(player, Object{}); break;
    case kMetaSelectObject: player.SelectObject(w.U(0)); break;
    case kMetaDeleteObject: objects.Delete(player, w.U(0)); break;
    case kMetaSaveDc: player.Save(); break;
    case kMetaRestoreDc: player.Restore(w.S(0)); break;
    // Other records have no effect, and their parameters are not read.
    default: break;
    }
}

// Calls `visit(function, parameters)` for each record after the header, up to
// the end record or the end of the file.
template <typename Visit>
void WalkWmf(std::span<const std::uint8_t> records, Visit&& visit)
{
    const ByteReader in(records, Invalid);
    std::size_t at = 0;
    while (at < records.size()) {
        // Doubled in 64 bits, because a large word count would wrap in 32 and could pass the check
        // below as a small size.
        const std::uint64_t size = std::uint64_t{in.U32(at)} * 2;
        const std::uint16_t function = in.U16(at + 4);
        // A size under the head's 6 bytes would make the parameter length below wrap, and a size
        // of 0 would never move `at` forward. The end record must pass this check as well.
        if (size < kWmfRecordHead || size > records.size() - at)
            Invalid();
        if (function == kMetaEof)
            return;
        // A record of 5 words is 10 bytes: 6 of head and 4 of parameters, so `visit` sees 2 words.
        visit(function, WmfParams(records.subspan(at + kWmfRecordHead, static_cast<std::size_t>(size) - kWmfRecordHead)));
        at += static_cast<std::size_t>(size);
    }
}

}  // namespace

std::unique_ptr<TMetafile> DecodeOld(std::span<const std::uint8_t> file)
{
    // `boxOrigin` stays empty only until the window search below; `boxSize` can stay empty to the
    // end, which means the size comes from the shapes.
    std::optional<Point> boxOrigin, boxSize;
    int width = 0, height = 0;
    if (file.size() >= 4 && ByteReader(file, Invalid).U32(0) == kPlaceableKey) {
        const ByteReader placeable(file, Invalid);
        std::uint16_t checksum = 0;
        // XOR of the first ten words, the key included; the result must equal the eleventh.
        for (std::size_t i = 0; i < kPlaceableChecksumWords; ++i)
            checksum ^= placeable.U16(2 * i);
        if (checksum != placeable.U16(kPlaceableChecksumOffset))
            Invalid();
        const double left = placeable.S16(kPlaceableBoxOffset), top = placeable.S16(kPlaceableBoxOffset + 2);
        const double right = placeable.S16(kPlaceableBoxOffset + 4), bottom = placeable.S16(kPlaceableBoxOffset + 6);
        const std::uint16_t unitsPerInch = placeable.U16(kPlaceableUnitsOffset);
        // Only an empty box is refused. One whose right is less than its left passes, and
        // `boxSize` keeps the negative sign.
        if (unitsPerInch == 0 || right == left || bottom == top)
            Invalid();
        width = SideFromUnits(right - left, unitsPerInch);
        height = SideFromUnits(bottom - top, unitsPerInch);
        boxOrigin = Point{left, top};
        boxSize = Point{right - left, bottom - top};
        // From here on the standard header is at offset 0 in both kinds of file.
        file = file.subspan(kPlaceableSize);
    }

    const ByteReader header = ByteReader(file, Invalid).Sub(0, kWmfHeaderSize);
    const std::uint16_t type = header.U16(kTypeOffset), headerWords = header.U16(kHeaderWordsOffset);
    const std::uint16_t version = header.U16(kVersionOffset);
    // The header length must be exactly nine words, because the records are taken to start 18
    // bytes in.
    if ((type != 1 && type != 2) || headerWords != kWmfHeaderWords || (version != 0x0100 && version != 0x0300))
        Invalid();
    const std::uint16_t objectSlots = header.U16(kObjectsOffset);
    const std::span<const std::uint8_t> records = file.subspan(kWmfHeaderSize);

    if (!boxOrigin) {
        // The file's own first window decides the picture.
        Point origin{0, 0};
        std::optional<Point> extent;
        bool originSeen = false;
        // The first origin and the first extent with no zero side count, in whichever order they
        // come. This walk also checks every record's size up to the end record before anything is
        // played.
        WalkWmf(records, [&](std::uint16_t function, const WmfParams& w) {
            if (function == kMetaSetWindowOrg && !originSeen) {
                origin = w.YX(0);
                originSeen = true;
            } else if (function == kMetaSetWindowExt && !extent && w.S(0) != 0 && w.S(1) != 0) {
                extent = w.YX(0);
            }
        });
        boxOrigin = origin;
        if (extent) {
            boxSize = extent;
            width = SideFromUnits(extent->x, kPixelsPerInch);
            height = SideFromUnits(extent->y, kPixelsPerInch);
        }
    }

    Page page;
    page.millimetrePixelsX = page.millimetrePixelsY = kPixelsPerInch / kMillimetresPerInch;
    page.windowIsPicture = true;
    Point windowExt{1, 1};
    if (boxSize) {
        // Done before playing, so a picture of a refused size costs no drawing.
        CheckPictureSize(width, height);
        windowExt = *boxSize;
        page.pictureSize = page.paintedSize = {double(width), double(height)};
    } else {
        // No size anywhere: one unit a pixel, as far as the drawing reaches.
        page.pictureSize = {1, 1};
        // The final size is not known yet, so the painted area is set to the largest side allowed
        // each way.
        page.paintedSize = {kMaxSide, kMaxSide};
    }
    Player player(page, objectSlots);
    // Set before the first record, so a file without window records still draws in the chosen box.
    // The file's own window records are still passed to the player.
    player.SetWindowOrg(*boxOrigin);
    player.SetWindowExt(windowExt.x, windowExt.y);

    WmfObjects objects(objectSlots);
    // The table picks slot numbers and the player holds the objects; both get the same slot count.
    WalkWmf(records, [&](std::uint16_t function, const WmfParams& w) { PlayWmfRecord(player, objects, function, w); });
    std::vector<TMetafileShape> shapes = player.TakeShapes();

    if (!boxSize) {
        // Starting from 1 keeps an empty drawing at 1 x 1. Only points to the right and below
        // enlarge it: a furthest x of 12.3 gives a width of 13, while negative coordinates and pen
        // widths add nothing.
        double right = 1, bottom = 1;
        for (const TMetafileShape& shape : shapes) {
            for (const TMetafilePoint& p : shape.points) {
                right = std::max(right, std::ceil(static_cast<double>(p.x)));
                bottom = std::max(bottom, std::ceil(static_cast<double>(p.y)));
            }
        }
        // Compared as doubles before the casts, since converting a value outside int's range is
        // undefined.
        if (right > kMaxSide || bottom > kMaxSide)
            Invalid();
        width = static_cast<int>(right);
        height = static_cast<int>(bottom);
        CheckPictureSize(width, height);
    }
    return std::make_unique<TMetafile>(width, height, false, std::move(shapes));
}

}  // namespace tamarell::metafile
