#include "pictures/metafile/Rasterizer.h"

#include "files/Exception.h"
#include "pictures/MetafileDecoder.h"
#include "pictures/metafile/MetafileRecords.h"
#include "tools/PictureWriters.h"

#include <gtest/gtest.h>

#include <string>

namespace tamarell {
namespace {

constexpr TColor kWhite = RGB(255, 255, 255);
constexpr TColor kRed = RGB(255, 0, 0);
constexpr TColor kBlue = RGB(0, 0, 255);

using Ring = std::vector<TMetafilePoint>;

// A shape of the given figures, filled with red and/or outlined in blue.
TMetafileShape Shape(const std::vector<Ring>& figures, bool closed, bool brush, float penWidth, bool winding = false)
{
    TMetafileShape shape;
    for (const Ring& ring : figures) {
        shape.points.insert(shape.points.end(), ring.begin(), ring.end());
        shape.figureSizes.push_back(static_cast<std::uint32_t>(ring.size()));
    }
    shape.closed = closed;
    shape.winding = winding;
    shape.hasBrush = brush;
    shape.brushColor = kRed;
    shape.hasPen = penWidth > 0;
    shape.penColor = kBlue;
    shape.penWidth = std::max(penWidth, 1.0f);
    return shape;
}

// The bitmap as rows of characters: '.' white, 'r' red, 'b' blue.
std::vector<std::string> Picture(const TBitmap& bitmap)
{
    std::vector<std::string> rows;
    for (int y = 0; y < bitmap.Height(); ++y) {
        std::string row;
        for (int x = 0; x < bitmap.Width(); ++x) {
            const TColor c = bitmap.ScanLine(y)[x];
            row += c == kWhite ? '.' : c == kRed ? 'r' : c == kBlue ? 'b' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

TBitmap Render(int side, std::vector<TMetafileShape> shapes, int outputSide = 0)
{
    const TMetafile metafile(side, side, true, std::move(shapes));
    return RenderMetafile(metafile, outputSide ? outputSide : side, outputSide ? outputSide : side);
}

TEST(RenderMetafile, AFilledRectangleCoversExactlyItsPixels)
{
    const TBitmap bitmap = Render(12, {Shape({{{2, 3}, {10, 3}, {10, 9}, {2, 9}, {2, 3}}}, true, true, 0)});
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            const bool inside = x >= 2 && x < 10 && y >= 3 && y < 9;
            EXPECT_EQ(bitmap.ScanLine(y)[x], inside ? kRed : kWhite) << x << ", " << y;
        }
    }
    EXPECT_EQ(bitmap.Kind(), TGraphicKind::Bitmap);
}

TEST(RenderMetafile, AHoleFollowsTheFillRule)
{
    const Ring outer = {{1, 1}, {9, 1}, {9, 9}, {1, 9}};
    const Ring inner = {{3, 3}, {7, 3}, {7, 7}, {3, 7}};
    const Ring innerReversed = {{3, 3}, {3, 7}, {7, 7}, {7, 3}};
    struct Case {
        const char* name;
        Ring hole;
        bool winding;
        bool holeFilled;
    };
    const Case cases[] = {
        {"even-odd, same turn", inner, false, false},
        {"even-odd, opposite turn", innerReversed, false, false},
        {"nonzero, same turn", inner, true, true},
        {"nonzero, opposite turn", innerReversed, true, false},
    };
    for (const Case& c : cases) {
        const TBitmap bitmap = Render(10, {Shape({outer, c.hole}, true, true, 0, c.winding)});
        EXPECT_EQ(bitmap.ScanLine(5)[5], c.holeFilled ? kRed : kWhite) << c.name;
        EXPECT_EQ(bitmap.ScanLine(2)[2], kRed) << c.name << ": between the rings";
        EXPECT_EQ(bitmap.ScanLine(0)[0], kWhite) << c.name << ": outside";
    }
}

TEST(RenderMetafile, PensHaveTheirWidth)
{
    // One pixel along whole coordinates: the row below and the columns to the
    // right of the line, its ends included.
    EXPECT_EQ(Picture(Render(6, {Shape({{{1, 2}, {4, 2}}}, false, false, 1)})),
              (std::vector<std::string>{"......", "......", ".bbbb.", "......", "......", "......"}));

    struct Case {
        const char* name;
        float width;
        TMetafilePoint from, to;
        int across;  // pixels painted across the line in the middle
    };
    const Case cases[] = {
        {"horizontal, 4 wide", 4, {2, 10}, {30, 10}, 4},
        {"horizontal, 3 wide", 3, {2, 10}, {30, 10}, 3},
        {"vertical, 5 wide", 5, {16, 2}, {16, 30}, 5},
        {"thinner than a pixel is drawn one wide", 0.2f, {2, 10}, {30, 10}, 1},
    };
    for (const Case& c : cases) {
        const TBitmap bitmap = Render(32, {Shape({{c.from, c.to}}, false, false, c.width)});
        int across = 0;
        for (int i = 0; i < 32; ++i) {
            const bool horizontal = c.from.y == c.to.y;
            across += (horizontal ? bitmap.ScanLine(i)[16] : bitmap.ScanLine(16)[i]) == kBlue;
        }
        EXPECT_EQ(across, c.across) << c.name;
    }

    // A diagonal band 4 wide crosses a row over 4 x sqrt(2) pixels.
    const TBitmap diagonal = Render(32, {Shape({{{2, 2}, {30, 30}}}, false, false, 4)});
    int across = 0;
    for (int x = 0; x < 32; ++x)
        across += diagonal.ScanLine(16)[x] == kBlue;
    EXPECT_GE(across, 5);
    EXPECT_LE(across, 6);
}

TEST(RenderMetafile, StrokesGoOverFillsAndLaterShapesOverEarlierOnes)
{
    const Ring square = {{1, 1}, {5, 1}, {5, 5}, {1, 5}, {1, 1}};
    EXPECT_EQ(Picture(Render(7, {Shape({square}, true, true, 1)})),
              (std::vector<std::string>{".......", ".bbbbb.", ".brrrb.", ".brrrb.", ".brrrb.", ".bbbbb.", "......."}));
    // An open figure is never filled, even with a brush.
    EXPECT_EQ(Picture(Render(4, {Shape({{{0, 0}, {4, 0}, {4, 4}}}, false, true, 0)})),
              (std::vector<std::string>{"....", "....", "....", "...."}));
}

TEST(RenderMetafile, ThePictureIsScaledToTheBitmap)
{
    // A 100 x 100 picture, its top-left quarter filled, drawn at 10 x 10;
    // then a decoded file drawn on the 256 x 192 screen.
    const TBitmap small = Render(100, {Shape({{{0, 0}, {50, 0}, {50, 50}, {0, 50}}}, true, true, 0)}, 10);
    EXPECT_EQ(small.ScanLine(4)[4], kRed);
    EXPECT_EQ(small.ScanLine(5)[5], kWhite);

    const tools::Bytes file = tools::WmfWriter(tools::PlaceableHeader{0, 0, 100, 100, 96})
                                  .Record(kMetaCreateBrushIndirect, {0, 0x00FF, 0, 0})
                                  .Record(kMetaSelectObject, {0})
                                  .Record(kMetaCreatePenIndirect, {5, 0, 0, 0, 0})  // a null pen
                                  .Record(kMetaSelectObject, {1})
                                  .Record(kMetaRectangle, {100, 100, 50, 50})
                                  .Finish();
    const auto metafile = DecodeMetafile(file);
    const TBitmap screen = RenderMetafile(*metafile, 256, 192);
    EXPECT_EQ(screen.Width(), 256);
    EXPECT_EQ(screen.Height(), 192);
    EXPECT_EQ(screen.ScanLine(0)[0], kWhite);
    EXPECT_EQ(screen.ScanLine(96)[128], kRed);
    EXPECT_EQ(screen.ScanLine(191)[255], kRed);
    EXPECT_EQ(screen.ScanLine(95)[255], kWhite);

    // Pens of more than a pixel grow with the picture; thinner ones stay
    // one-pixel lines.
    for (const auto& [penWidth, across] : {std::pair{1.0f, 1}, std::pair{2.0f, 20}}) {
        const TBitmap scaled = Render(10, {Shape({{{0, 5}, {10, 5}}}, false, false, penWidth)}, 100);
        int painted = 0;
        for (int y = 0; y < 100; ++y)
            painted += scaled.ScanLine(y)[50] == kBlue;
        EXPECT_EQ(painted, across) << "pen " << penWidth;
    }

    EXPECT_THROW(RenderMetafile(*metafile, 0, 192), EInvalidOperation);
    EXPECT_THROW(RenderMetafile(*metafile, 65536, 65536), EInvalidOperation);
}

// The decoder's budget counts a picture at its own size; drawn much larger,
// the same shapes are counted again, and a drawing past the budget there is
// refused rather than painted for seconds.
TEST(RenderMetafile, DrawingFarLargerIsCountedAgainstTheBudget)
{
    const TMetafileShape whole = Shape({{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}}, true, true, 1);
    const TMetafile flood(1, 1, false, std::vector<TMetafileShape>(20000, whole));
    EXPECT_EQ(RenderMetafile(flood, 1, 1).ScanLine(0)[0], kBlue);
    EXPECT_THROW(RenderMetafile(flood, 256, 192), EInvalidGraphic);
    const TMetafile few(1, 1, false, std::vector<TMetafileShape>(100, whole));
    EXPECT_EQ(RenderMetafile(few, 256, 192).ScanLine(96)[128], kRed);
}

}  // namespace
}  // namespace tamarell
