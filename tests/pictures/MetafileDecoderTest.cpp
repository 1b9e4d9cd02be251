/*
 * Builds enhanced (EMF) and old (WMF) Windows metafiles record by record in memory, decodes them,
 * and checks the picture size, the shapes and their pens and brushes. A chain of records ends in
 * Finish, which yields the bytes that DecodeMetafile turns into a picture. Damaged or excessive
 * input goes through DecodeError instead, and each refusal must give the same message. Enhanced
 * records are written as 32-bit words with x before y; old ones as 16-bit words, where rectangle,
 * arc, line and window records put y before x and run backwards. Expected points are in picture
 * pixels, and no test shares state with another.
 */
#include "pictures/MetafileDecoder.h"

#include "files/Exception.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Messages.h"
#include "pictures/metafile/MetafileRecords.h"
#include "tools/PictureWriters.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace tamarell {
namespace {

using tools::Bytes;
using tools::EmfWriter;
using tools::PlaceableHeader;
using tools::WmfWriter;

// Records are written as unsigned words, so a negative coordinate goes in as its two's complement:
// W(-1) is 0xFFFFFFFF.
std::uint32_t W(std::int32_t value) { return static_cast<std::uint32_t>(value); }
// The 16-bit counterpart: H(-10) is 0xFFF6. Xy needs it as well, because a negative x widened with
// its sign would fill the upper half of the word, where y belongs.
std::uint16_t H(std::int16_t value) { return static_cast<std::uint16_t>(value); }
// Two 16-bit coordinates in one word, x first.
std::uint32_t Xy(std::int16_t x, std::int16_t y) { return H(x) | std::uint32_t{H(y)} << 16; }

// A 24 x 24 picture: a frame of a quarter inch on a 96 dpi reference
// device, so that logical units, device pixels and picture pixels agree.
EmfWriter Emf24() { return EmfWriter({0, 0, 23, 23}, {0, 0, 635, 635}, 960, 960, 254, 254); }

using Points = std::vector<std::pair<float, float>>;
// Pairs compare exactly, with no tolerance, so this suits shapes whose expected coordinates a
// float holds exactly. Curves are checked point by point with EXPECT_NEAR instead.
Points PointsOf(const TMetafileShape& shape)
{
    Points points;
    for (const TMetafilePoint& p : shape.points)
        points.emplace_back(p.x, p.y);
    return points;
}

// Gives the message of the EInvalidGraphic thrown while decoding, or test::kNoError when the file
// decodes; the picture itself is dropped. Tables of cases can thus compare refusals and successes
// in the same way.
std::string DecodeError(const Bytes& file)
{
    return test::MessageOf<EInvalidGraphic>([&] { DecodeMetafile(file); });
}

TEST(DecodeEnhancedMetafile, DrawsShapesWithThePenAndBrushSelected)
{
    // A create record names the table slot it fills, and a select record names that slot or a
    // stock object. Drawing uses whatever is selected at that point, so the order of the records
    // is what is tested. The poly-polygon data are four words of bounds, 2 figures, 8 points in
    // total, 4 points for each figure, and then the points.
    const Bytes file = Emf24()
                           .Record(kEmrCreateBrushIndirect, {1, 0, RGB(255, 0, 0), 0})
                           .Record(kEmrSelectObject, {1})
                           .Record(kEmrCreatePen, {2, 0, 3, 0, RGB(0, 0, 255)})
                           .Record(kEmrSelectObject, {2})
                           .Record(kEmrRectangle, {2, 3, 10, 12})
                           .Record(kEmrSelectObject, {kNullBrush})
                           .Record(kEmrPolyline16, {0, 0, 0, 0, 3, Xy(0, 0), Xy(5, 5), Xy(10, 0)})
                           .Record(kEmrSelectObject, {kNullPen})
                           .Record(kEmrEllipse, {0, 0, 10, 10})  // neither pen nor brush: nothing shows
                           .Record(kEmrSelectObject, {kWhiteBrush})
                           .Record(kEmrSelectObject, {kBlackPen})
                           .Record(kEmrSetPolyFillMode, {2})
                           .Record(kEmrPolyPolygon16, {0, 0, 0, 0, 2, 8, 4, 4, Xy(0, 0), Xy(4, 0), Xy(4, 4), Xy(0, 4),
                                                    Xy(1, 1), Xy(3, 1), Xy(3, 3), Xy(1, 3)})
                           .Finish();
    const auto metafile = DecodeMetafile(file);
    ASSERT_EQ(metafile->Kind(), TGraphicKind::Metafile);
    EXPECT_TRUE(metafile->Enhanced());
    EXPECT_EQ(metafile->Width(), 24);
    EXPECT_EQ(metafile->Height(), 24);
    const auto& shapes = metafile->Shapes();
    // Four drawing records give three shapes: the ellipse has neither pen nor brush and leaves no
    // entry, so the squares are at index 2 and not 3.
    ASSERT_EQ(shapes.size(), 3u);

    const TMetafileShape& rectangle = shapes[0];
    EXPECT_TRUE(rectangle.closed);
    EXPECT_TRUE(rectangle.hasBrush);
    EXPECT_EQ(rectangle.brushColor, RGB(255, 0, 0));
    EXPECT_TRUE(rectangle.hasPen);
    EXPECT_EQ(rectangle.penColor, RGB(0, 0, 255));
    EXPECT_FLOAT_EQ(rectangle.penWidth, 3);
    // A closed outline repeats its first point, so four corners give five points. The right and
    // bottom edges stay at 10 and 12 as recorded, without being pulled in by a pixel.
    EXPECT_EQ(PointsOf(rectangle), (Points{{2, 3}, {10, 3}, {10, 12}, {2, 12}, {2, 3}}));

    const TMetafileShape& polyline = shapes[1];
    EXPECT_FALSE(polyline.closed);
    EXPECT_FALSE(polyline.hasBrush);
    EXPECT_EQ(PointsOf(polyline), (Points{{0, 0}, {5, 5}, {10, 0}}));

    const TMetafileShape& squares = shapes[2];
    // Polygon fill mode 2 is winding; mode 1 would be alternate, which leaves the inner square as
    // a hole.
    EXPECT_TRUE(squares.winding);
    EXPECT_EQ(squares.brushColor, RGB(255, 255, 255));
    EXPECT_EQ(squares.penColor, RGB(0, 0, 0));
    EXPECT_FLOAT_EQ(squares.penWidth, 1);
    // Both squares belong to one shape, so that the fill rule can work across them. Each has four
    // recorded points plus the repeated first one, hence 5 and 5.
    EXPECT_EQ(squares.figureSizes, (std::vector<std::uint32_t>{5, 5}));
}

TEST(DecodeEnhancedMetafile, MapsThroughWindowViewportAndWorld)
{
    const float half = 0.5f;
    // The record carries the bits of the float. A plain conversion of 0.5 to an integer would
    // store 0 and collapse the drawing.
    const std::uint32_t h = std::bit_cast<std::uint32_t>(half), zero = 0;
    // The map mode comes before the extents because GDI ignores extents in its default text mode.
    // The transform's six words are the 2 x 2 matrix row by row and then the x and y shift, so
    // this one halves both axes.
    const Bytes file = Emf24()
                           .Record(kEmrSetMapMode, {8})  // anisotropic
                           .Record(kEmrSetWindowExtEx, {100, 100})
                           .Record(kEmrSetViewportExtEx, {24, 24})
                           .Record(kEmrRectangle, {0, 0, 100, 100})
                           .Record(kEmrEllipse, {0, 0, 100, 100})
                           .Record(kEmrSetWorldTransform, {h, zero, zero, h, zero, zero})
                           .Record(kEmrRectangle, {0, 0, 100, 100})
                           .Finish();
    const auto metafile = DecodeMetafile(file);
    const auto& shapes = metafile->Shapes();
    ASSERT_EQ(shapes.size(), 3u);
    // Window to viewport: 100 * 24 / 100 = 24, the whole picture.
    EXPECT_EQ(PointsOf(shapes[0]), (Points{{0, 0}, {24, 0}, {24, 24}, {0, 24}, {0, 0}}));
    // The minimum keeps the loop below from passing on an empty shape, or on a square whose four
    // corners happen to lie on the circle.
    EXPECT_GE(shapes[1].points.size(), 8u);
    for (const TMetafilePoint& p : shapes[1].points)
        EXPECT_NEAR(std::hypot(p.x - 12, p.y - 12), 12, 0.01);
    // The world transform applies before the window mapping: 100 * 0.5 = 50 units, then 50 * 24 /
    // 100 = 12 pixels.
    EXPECT_EQ(PointsOf(shapes[2]), (Points{{0, 0}, {12, 0}, {12, 12}, {0, 12}, {0, 0}}));
}

TEST(DecodeEnhancedMetafile, ExtremeNumbersStayWithinBounds)
{
    // Transforms a file may set: vast, infinite and not-a-number scales. The
    // shapes come out finite and inside the coordinate range, and the
    // segment counts of curves stay small.
    for (float scale : {1e30f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        // Names the scale in any failure, since all three run through the same checks.
        SCOPED_TRACE(scale);
        const std::uint32_t s = std::bit_cast<std::uint32_t>(scale), zero = 0;
        // The curves are drawn with the default pen. The huge pen is selected only for the last
        // rectangle, which tests the scaling of its width together with corners on both sides of
        // zero.
        const Bytes file = Emf24()
                               .Record(kEmrSetWorldTransform, {s, zero, zero, s, zero, zero})
                               .Record(kEmrEllipse, {0, 0, 2000000000, 2000000000})
                               .Record(44, {0, 0, 2000000000, 2000000000, 2000000000, 2000000000})  // round rectangle
                               .Record(kEmrCreatePen, {1, 0, 2000000000, 0, 0})
                               .Record(kEmrSelectObject, {1})
                               .Record(kEmrRectangle, {W(-2000000000), W(-2000000000), 2000000000, 2000000000})
                               .Finish();
        const auto metafile = DecodeMetafile(file);
        // The number of shapes is left open: the limits below apply to whatever the decoder keeps
        // for each scale.
        for (const TMetafileShape& shape : metafile->Shapes()) {
            EXPECT_LE(shape.points.size(), 129u * 4);
            EXPECT_TRUE(std::isfinite(shape.penWidth));
            for (const TMetafilePoint& p : shape.points) {
                // ASSERT ends the test at the first bad point, where EXPECT would report every
                // point of a curve.
                ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
                ASSERT_LE(std::abs(p.x), 1e6f);
                ASSERT_LE(std::abs(p.y), 1e6f);
            }
        }
    }
}

TEST(DecodeMetafile, ArcsTurnCounterclockwiseFromStartToEnd)
{
    // A quarter from the right (20, 10) up to the top (10, 0) of the circle
    // in the box 0, 0, 20, 20.
    const Bytes enhanced = Emf24().Record(47, {0, 0, 20, 20, 20, 10, 10, 0}).Finish();  // pie
    // The box is 24 units at 96 an inch, so one unit is one pixel and both formats must give the
    // same curve. Read from its end, the record is left 0, top 0, right 20, bottom 20, start (20,
    // 10), end (10, 0).
    const Bytes old = WmfWriter(PlaceableHeader{0, 0, 24, 24, 96})
                          .Record(0x0817, {0, 10, 10, 20, 20, 20, 0, 0})  // arc: end, start, box backwards
                          .Finish();
    // The flag beside each file tells which form to expect: the pie is closed and filled, the arc
    // is open and has no brush.
    for (const auto& [file, pie] : {std::pair{enhanced, true}, std::pair{old, false}}) {
        SCOPED_TRACE(pie ? "pie" : "arc");
        const auto metafile = DecodeMetafile(file);
        ASSERT_EQ(metafile->Shapes().size(), 1u);
        const TMetafileShape& shape = metafile->Shapes()[0];
        EXPECT_EQ(shape.closed, pie);
        EXPECT_EQ(shape.hasBrush, pie);
        std::vector<TMetafilePoint> arc = shape.points;
        if (pie) {
            EXPECT_EQ(PointsOf(shape).front(), (std::pair{10.0f, 10.0f})) << "a pie starts at the centre";
            EXPECT_EQ(PointsOf(shape).back(), (std::pair{10.0f, 10.0f})) << "and closes there";
            // Drops the centre from both ends so that only the curve remains and the checks below
            // serve both forms. The braces build a new vector before the assignment, so the
            // iterators into the old one stay valid while they are read.
            arc = {arc.begin() + 1, arc.end() - 1};
        }
        // A straight line from start to end would have only two points.
        ASSERT_GE(arc.size(), 3u);
        EXPECT_NEAR(arc.front().x, 20, 1e-4);
        EXPECT_NEAR(arc.front().y, 10, 1e-4);
        EXPECT_NEAR(arc.back().x, 10, 1e-4);
        EXPECT_NEAR(arc.back().y, 0, 1e-4);
        // Each point must lie in the upper right quarter, 10 from the centre. A turn the other way
        // would share both end points but pass through (10, 20) and (0, 10), which break these
        // limits.
        for (const TMetafilePoint& p : arc) {
            EXPECT_GE(p.x, 10 - 1e-4);
            EXPECT_LE(p.y, 10 + 1e-4);
            EXPECT_NEAR(std::hypot(p.x - 10, p.y - 10), 10, 1e-4);
        }
    }
}

TEST(DecodeEnhancedMetafile, FillsAPath)
{
    // Lines between the begin and end records are collected rather than drawn, and the path has to
    // be ended before it can be filled. The rectangle in the fill record is only its bounds.
    const Bytes file = Emf24()
                           .Record(kEmrBeginPath, {})
                           .Record(kEmrMoveToEx, {1, 1})
                           .Record(kEmrLineTo, {20, 1})
                           .Record(kEmrLineTo, {20, 20})
                           .Record(kEmrCloseFigure, {})
                           .Record(kEmrEndPath, {})
                           .Record(kEmrFillPath, {0, 0, 23, 23})
                           .Finish();
    const auto metafile = DecodeMetafile(file);
    // Exactly one shape: the two lines must not also appear as strokes of their own.
    ASSERT_EQ(metafile->Shapes().size(), 1u);
    const TMetafileShape& shape = metafile->Shapes()[0];
    EXPECT_TRUE(shape.closed);
    EXPECT_TRUE(shape.hasBrush);
    // Filling a path uses the brush alone, although a default pen is selected.
    EXPECT_FALSE(shape.hasPen);
    // Closing the figure adds the way back to (1, 1), which no line record draws.
    EXPECT_EQ(PointsOf(shape), (Points{{1, 1}, {20, 1}, {20, 20}, {1, 1}}));
}

TEST(DecodeEnhancedMetafile, SizeComesFromTheFrameOrElseTheBounds)
{
    // One inch by half an inch.
    EXPECT_EQ(DecodeMetafile(EmfWriter({0, 0, 0, 0}, {0, 0, 2540, 1270}).Finish())->Width(), 96);
    // The frame is in hundredths of a millimetre, 2540 to the inch: 1270 * 96 / 2540 = 48. The
    // bounds cover a single pixel here and must not count.
    EXPECT_EQ(DecodeMetafile(EmfWriter({0, 0, 0, 0}, {0, 0, 2540, 1270}).Finish())->Height(), 48);

    // No reference device: the bounds, in device pixels, inclusive.
    const auto bounded = DecodeMetafile(
        EmfWriter({5, 5, 14, 24}, {0, 0, 2540, 2540}, 0, 0, 0, 0).Record(kEmrRectangle, {5, 5, 14, 24}).Finish());
    // Both edges belong to the bounds: 14 - 5 + 1 = 10 across and 24 - 5 + 1 = 20 down.
    EXPECT_EQ(bounded->Width(), 10);
    EXPECT_EQ(bounded->Height(), 20);
    // The bounds' corner (5, 5) becomes the picture's origin, so the far corner (14, 24) lands on
    // (9, 19).
    EXPECT_EQ(PointsOf(bounded->Shapes().at(0)), (Points{{0, 0}, {9, 0}, {9, 19}, {0, 19}, {0, 0}}));
}

TEST(DecodeEnhancedMetafile, BrokenFilesAreNotValid)
{
    const Bytes good = Emf24().Record(kEmrRectangle, {0, 0, 4, 4}).Finish();
    constexpr std::size_t record = 108;  // the rectangle, behind the header
    // Writes the value over four bytes, lowest first, as the format stores its words. A record
    // starts with its type and has its size in bytes four bytes further on, which is why the cases
    // patch at 4 for the header and at record + 4 for the rectangle.
    auto patched = [&good](std::size_t at, std::uint32_t value) {
        return test::Patched(good, at,
                             {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                              static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)});
    };
    struct Case {
        const char* name;
        Bytes file;
    };
    // The intact rectangle record takes 24 bytes: an 8-byte head and four words. Each case breaks
    // one rule: 26 is not a multiple of 4, and 4 is less than the head. Bounds of 0, 0, -1, -1 are
    // empty because -1 - 0 + 1 = 0. The last frame comes to 1700000 * 96 / 2540, about 64252
    // pixels a side, or some 4.1 billion in all, far beyond 8192 x 8192.
    const Case cases[] = {
        {"empty", {}},
        {"cut inside the header", Bytes(good.begin(), good.begin() + 60)},
        {"header larger than the file", patched(4, 4096)},
        {"record past the end", patched(record + 4, 4096)},
        {"record size not whole words", patched(record + 4, 26)},
        {"record smaller than its head", patched(record + 4, 4)},
        {"cut inside a record", Bytes(good.begin(), good.begin() + record + 12)},
        {"rectangle too short", Emf24().Record(kEmrRectangle, {0, 0}).Finish()},
        {"more points than the record holds", Emf24().Record(kEmrPolygon16, {0, 0, 0, 0, 9, Xy(0, 0)}).Finish()},
        {"figure counts that do not add up",
         Emf24().Record(kEmrPolyPolygon16, {0, 0, 0, 0, 1, 3, 2, Xy(0, 0), Xy(1, 1), Xy(2, 2)}).Finish()},
        {"huge frame", EmfWriter({0, 0, 0, 0}, {0, 0, 2000000000, 2000000000}).Finish()},
        {"no frame and no bounds", EmfWriter({0, 0, -1, -1}, {0, 0, 0, 0}).Finish()},
        {"frame over the pixel limit", EmfWriter({0, 0, 0, 0}, {0, 0, 1700000, 1700000}).Finish()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeError(c.file), "Metafile is not valid") << c.name;
}

// The object table holds the header's handle count (16 in these files): an
// object created past it makes the file not valid, so that a flood of
// objects at distinct indexes cannot take unbounded memory and time.
TEST(DecodeEnhancedMetafile, ObjectsStayWithinTheHeadersHandleCount)
{
    // Slots start at 1, since index 0 stands for the metafile itself. With a cycle of 15 the slots
    // run from 1 to 15 and are then filled again; with a cycle as long as the count each palette
    // gets a new slot, and the sixteenth is already past the table.
    auto palettes = [](std::uint32_t count, std::uint32_t cycle) {
        EmfWriter writer = Emf24();
        for (std::uint32_t i = 0; i < count; ++i)
            writer.Record(kEmrCreatePalette, {1 + i % cycle, 0x300});
        return writer.Finish();
    };
    struct Case {
        const char* name;
        Bytes file;
        const char* result;
    };
    // Indexes 15 and 16 sit on either side of the limit. The two floods have the same number of
    // records, so only the spread of their indexes can explain the different results.
    const Case cases[] = {
        {"a palette in the last slot", Emf24().Record(kEmrCreatePalette, {15, 0x300}).Finish(), test::kNoError},
        {"a palette past the handle count", Emf24().Record(kEmrCreatePalette, {16, 0x300}).Finish(),
         "Metafile is not valid"},
        {"a pen far past it", Emf24().Record(kEmrCreatePen, {1000000, 0, 1, 0, 0}).Finish(), "Metafile is not valid"},
        {"a flood of palettes at distinct indexes", palettes(100000, 100000), "Metafile is not valid"},
        {"a flood of palettes in the same slots", palettes(100000, 15), test::kNoError},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeError(c.file), c.result) << c.name;
}

TEST(DecodeOldMetafile, PlaceableBoxAndObjectTable)
{
    // 1000 x 500 units at 1000 an inch: 96 x 48 pixels.
    const Bytes file = WmfWriter(PlaceableHeader{0, 0, 1000, 500, 1000})
                           .Record(kMetaCreateBrushIndirect, {0, H(0x00FF), 0, 0})  // slot 0: red
                           .Record(kMetaSelectObject, {0})
                           .Record(kMetaCreatePenIndirect, {5, 0, 0, 0, 0})  // slot 1: no pen
                           .Record(kMetaSelectObject, {1})
                           .Record(kMetaRectangle, {250, 500, 0, 0})  // bottom, right, top, left
                           .Record(kMetaDeleteObject, {0})
                           .Record(kMetaCreateBrushIndirect, {0, 0, 0x00FF, 0})  // slot 0 again: blue
                           .Record(kMetaSelectObject, {0})
                           .Record(kMetaPolygon, {3, 0, 0, 1000, 0, 1000, 500})
                           .Finish();
    const auto metafile = DecodeMetafile(file);
    EXPECT_FALSE(metafile->Enhanced());
    EXPECT_EQ(metafile->Width(), 96);
    EXPECT_EQ(metafile->Height(), 48);
    const auto& shapes = metafile->Shapes();
    ASSERT_EQ(shapes.size(), 2u);
    // 500 units * 96 / 1000 = 48 pixels across, and 250 * 96 / 1000 = 24 down.
    EXPECT_EQ(PointsOf(shapes[0]), (Points{{0, 0}, {48, 0}, {48, 24}, {0, 24}, {0, 0}}));
    // The shape keeps the colour it was drawn with, even though its brush is deleted later in the
    // file.
    EXPECT_EQ(shapes[0].brushColor, RGB(255, 0, 0));
    EXPECT_FALSE(shapes[0].hasPen);
    // Blue shows that the freed slot was used again and that selecting 0 found the new brush.
    EXPECT_EQ(shapes[1].brushColor, RGB(0, 0, 255));
    EXPECT_EQ(PointsOf(shapes[1]), (Points{{0, 0}, {96, 0}, {96, 48}, {0, 0}}));
}

TEST(DecodeOldMetafile, WindowRecordsRemapThePlaceableBox)
{
    // The header fixes the size at 96 x 48 pixels, and the window then decides which units fill
    // it: x from -10 to 10 and y from -10 to 0. The rectangle covers exactly that window, so its
    // right edge is at (10 + 10) * 96 / 20 = 96 and its bottom at (0 + 10) * 48 / 10 = 48.
    const Bytes file = WmfWriter(PlaceableHeader{0, 0, 96, 48, 96})
                           .Record(kMetaSetWindowOrg, {H(-10), H(-10)})  // y, x
                           .Record(kMetaSetWindowExt, {10, 20})
                           .Record(kMetaRectangle, {0, 10, H(-10), H(-10)})
                           .Finish();
    const auto metafile = DecodeMetafile(file);
    ASSERT_EQ(metafile->Shapes().size(), 1u);
    EXPECT_EQ(PointsOf(metafile->Shapes()[0]), (Points{{0, 0}, {96, 0}, {96, 48}, {0, 48}, {0, 0}}));
}

TEST(DecodeOldMetafile, WithoutPlaceableHeaderTheWindowOrTheDrawingGivesTheSize)
{
    // The extent is stored y first, so 30, 40 means 40 wide and 30 high. Nothing is drawn, so the
    // size can come only from the window.
    const auto windowed = DecodeMetafile(WmfWriter(std::nullopt).Record(kMetaSetWindowExt, {30, 40}).Finish());
    EXPECT_EQ(windowed->Width(), 40);
    EXPECT_EQ(windowed->Height(), 30);

    // With no window either, the reach of the drawing counts: a line from the starting position
    // (0, 0) to (12, 7) gives 12 x 7.
    const auto drawn = DecodeMetafile(WmfWriter(std::nullopt).Record(kMetaLineTo, {7, 12}).Finish());
    EXPECT_EQ(drawn->Width(), 12);
    EXPECT_EQ(drawn->Height(), 7);
    ASSERT_EQ(drawn->Shapes().size(), 1u);
    EXPECT_EQ(PointsOf(drawn->Shapes()[0]), (Points{{0, 0}, {12, 7}}));
}

// Drawings that take the painter far longer than their size suggests are
// refused before anything is painted, on the largest picture the decoder
// accepts (8192 x 8192 pixels); a drawing of the same shapes within reason
// still decodes. Each pair differs only in how many shapes or edges it has.
TEST(DecodeOldMetafile, DrawingThatWouldPaintTooLongIsNotValid)
{
    // At 96 units an inch this is also the side in pixels, and it still fits the signed 16-bit
    // coordinates of the format.
    constexpr std::int16_t kSide = 8192;
    // A red brush and a pen `penWidth` wide (0: one pixel), or no brush.
    auto start = [](std::uint16_t penWidth, bool brush) {
        WmfWriter writer(PlaceableHeader{0, 0, kSide, kSide, 96});
        // Brush style 0 is solid and 1 is hollow. The brush takes slot 0 and the pen slot 1, so
        // the order of the create records must match the two selections.
        writer.Record(kMetaCreateBrushIndirect, {H(brush ? 0 : 1), 0x00FF, 0, 0}).Record(kMetaSelectObject, {0});
        writer.Record(kMetaCreatePenIndirect, {0, penWidth, 0, 0, 0}).Record(kMetaSelectObject, {1});
        return writer;
    };
    auto shapes = [](WmfWriter writer, int count, std::uint16_t function, const std::vector<std::uint16_t>& words) {
        for (int i = 0; i < count; ++i)
            writer.Record(function, words);
        return writer.Finish();
    };
    // `points` alternately at the top and the bottom of the picture (or at
    // its left and right, `across`), a pixel apart.
    auto zigZag = [](int points, bool across, std::int16_t reach) {
        // The count comes first, as polygon and polyline records want it. Two points share each
        // step: a downright zig-zag with reach 8192 runs (0, 0), (0, 8192), (1, 0), (1, 8192), so
        // each edge spans the full height. 16000 points reach step 7999, still inside the picture.
        std::vector<std::uint16_t> words{H(static_cast<std::int16_t>(points))};
        for (int i = 0; i < points; ++i) {
            const auto step = static_cast<std::int16_t>(i / 2), end = static_cast<std::int16_t>(i % 2 ? reach : 0);
            words.push_back(H(across ? end : step));
            words.push_back(H(across ? step : end));
        }
        return words;
    };
    // Bottom, right, top, left: the rectangle or ellipse over the whole picture.
    const std::vector<std::uint16_t> whole = {H(kSide), H(kSide), 0, 0};
    struct Case {
        const char* name;
        Bytes refused;
        Bytes accepted;
    };
    // The cases separate what makes painting slow: area, edges crossing many rows, long thin
    // lines, wide pens and sheer number. The pair with a hundred edges keeps their number and
    // shortens them from 8192 to 100. The 200000 small rectangles cover only 20 million pixels,
    // less than a third of one full-size rectangle, so it is the work for each shape that must
    // refuse them.
    const Case cases[] = {
        {"full-size rectangles", shapes(start(0, true), 256, kMetaRectangle, whole),
         shapes(start(0, true), 4, kMetaRectangle, whole)},
        {"full-size ellipses", shapes(start(0, true), 256, kMetaEllipse, whole),
         shapes(start(0, true), 4, kMetaEllipse, whole)},
        {"filled zig-zags of full-height edges", shapes(start(0, true), 4, kMetaPolygon, zigZag(16000, false, kSide)),
         shapes(start(0, true), 1, kMetaPolygon, zigZag(10, false, kSide))},
        {"one filled zig-zag of a hundred full-height edges",
         shapes(start(0, true), 1, kMetaPolygon, zigZag(100, false, kSide)),
         shapes(start(0, true), 1, kMetaPolygon, zigZag(100, false, 100))},
        {"lines across the picture, one pixel wide", shapes(start(0, false), 1, kMetaPolyline, zigZag(4000, true, kSide)),
         shapes(start(0, false), 1, kMetaPolyline, zigZag(500, true, kSide))},
        {"a wide pen along full-height edges", shapes(start(200, false), 1, kMetaPolyline, zigZag(100, false, kSide)),
         shapes(start(200, false), 1, kMetaPolyline, zigZag(4, false, kSide))},
        {"a flood of small rectangles", shapes(start(0, true), 200000, kMetaRectangle, {10, 10, 0, 0}),
         shapes(start(0, true), 20000, kMetaRectangle, {10, 10, 0, 0})},
    };
    // Both halves are needed: a decoder that refused everything would pass the first check alone.
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeError(c.refused), "Metafile is not valid") << c.name;
        EXPECT_EQ(DecodeError(c.accepted), test::kNoError) << c.name;
    }
}

TEST(DecodeOldMetafile, BrokenFilesAreNotValid)
{
    const Bytes good = WmfWriter(PlaceableHeader{0, 0, 100, 100, 96}).Record(kMetaRectangle, {1, 1, 0, 0}).Finish();
    // The placeable header takes 22 bytes and the standard header 18, so the rectangle record
    // starts at byte 40.
    constexpr std::size_t header = 22, record = 22 + 18;
    // Overwrites bytes in a copy and leaves the good file as it was. The offset and the bytes must
    // lie within the file, as the copy checks no end.
    auto patched = [&good](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
        Bytes file = good;
        std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
        return file;
    };
    // Only the headers and the end record, with no window and no drawing to take a size from.
    const Bytes bare = WmfWriter(std::nullopt).Finish();
    struct Case {
        const char* name;
        Bytes file;
    };
    // Sizes count 16-bit words: the header is 9 of them, and a record's head is 3, so 8 and 2 are
    // wrong, while 0xFF claims 510 bytes. The known types are 1 and 2, and the versions 0x0100 and
    // 0x0300. The oversized box is 64000 inches a side at one unit an inch. A polygon of 5 points
    // comes with the words for just one.
    const Case cases[] = {
        {"empty", {}},
        {"wrong checksum", patched(20, {0, 0})},
        {"no units per inch", WmfWriter(PlaceableHeader{0, 0, 100, 100, 0}).Finish()},
        {"empty box", WmfWriter(PlaceableHeader{0, 0, 0, 100, 96}).Finish()},
        {"box over the pixel limit", WmfWriter(PlaceableHeader{-32000, -32000, 32000, 32000, 1}).Finish()},
        {"cut inside the placeable header", Bytes(good.begin(), good.begin() + 12)},
        {"cut inside the header", Bytes(good.begin(), good.begin() + header + 10)},
        {"unknown metafile type", patched(header, {3})},
        {"wrong header size", patched(header + 2, {8})},
        {"unknown version", patched(header + 4, {0, 2})},
        {"record smaller than its head", patched(record, {2, 0, 0, 0})},
        {"record past the end", patched(record, {0xFF, 0, 0, 0})},
        {"cut inside a record", Bytes(good.begin(), good.begin() + record + 8)},
        {"rectangle too short", WmfWriter(std::nullopt).Record(kMetaRectangle, {1, 1, 0}).Finish()},
        {"more points than the record holds", WmfWriter(std::nullopt).Record(kMetaPolygon, {5, 0, 0}).Finish()},
        {"not a metafile at all", Bytes(40, 0x41)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeError(c.file), "Metafile is not valid") << c.name;
    // The counterpart to the refusals: having nothing to draw is no error, and the size falls back
    // to one pixel rather than zero.
    EXPECT_EQ(DecodeError(bare), test::kNoError) << "an empty drawing is a valid 1 x 1 picture";
}

}  // namespace
}  // namespace tamarell
