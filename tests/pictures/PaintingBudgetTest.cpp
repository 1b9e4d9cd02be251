#include "pictures/metafile/PaintingBudget.h"

#include <gtest/gtest.h>

namespace tamarell::metafile {
namespace {

TMetafileShape Shape(std::vector<TMetafilePoint> points, bool closed, bool brush, float penWidth)
{
    TMetafileShape shape;
    shape.figureSizes = {static_cast<std::uint32_t>(points.size())};
    shape.points = std::move(points);
    shape.closed = closed;
    shape.hasBrush = brush;
    shape.hasPen = penWidth > 0;
    shape.penWidth = penWidth > 0 ? penWidth : 1;
    return shape;
}

// Each cost worked out by hand on a 100 x 100 picture: set-up, box, cells
// along the edges (64 each for a pen), and the banded terms.
TEST(PaintingCost, CountsSetUpBoxEdgesAndBands)
{
    // A 10 x 10 square, closed by repeating its first point: edges cross 20
    // scanlines and touch 40 cells, plus one of each a point.
    const std::vector<TMetafilePoint> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    const std::vector<TMetafilePoint> away = {{200, 200}, {210, 200}, {210, 210}, {200, 210}, {200, 200}};
    struct Case {
        const char* name;
        TMetafileShape shape;
        double cost;
    };
    const Case cases[] = {
        {"filled square", Shape(square, true, true, 0), kShapeWork + 100 + 45 + 25.0 * 45 / kBandedFillShare},
        {"outlined square: the box grows by the pen", Shape(square, true, false, 1),
         kShapeWork + 11 * 11 + kPenCellWork * 45},
        {"a brush without a closed figure fills nothing", Shape({{0, 0}, {10, 10}}, false, true, 0),
         kShapeWork + 100},
        {"off the picture only the points count", Shape(away, true, true, 0),
         kShapeWork + 5 + 5.0 * 5 / kBandedFillShare},
        {"a line three pixels wide is filled as an outline", Shape({{0, 50}, {100, 50}}, false, false, 3),
         kShapeWork + 100 * 6 + kPenCellWork * 102 + 8.0 * (2 + 2 * 3) * (102 + 2 * 3) / kBandedFillShare},
        {"no points: the set-up alone", Shape({}, true, true, 1), kShapeWork},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(PaintingCost(c.shape, 100, 100), c.cost) << c.name;
}

TEST(PaintingCost, TheBudgetHoldsFewFullSizeBoxesOnTheLargestPicture)
{
    constexpr float kSide = 8192;
    const TMetafileShape box = Shape({{0, 0}, {kSide, 0}, {kSide, kSide}, {0, kSide}, {0, 0}}, true, true, 1);
    const double cost = PaintingCost(box, kSide, kSide);
    EXPECT_GT(kMaxPaintingWork / cost, 4);
    EXPECT_LT(kMaxPaintingWork / cost, 8);
}

}  // namespace
}  // namespace tamarell::metafile
