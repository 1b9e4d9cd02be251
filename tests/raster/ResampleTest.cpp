#include "raster/Resample.h"

#include "raster/Dither.h"
#include "pictures/PngDecoder.h"
#include "pictures/metafile/Rasterizer.h"
#include "tools/PictureWriters.h"
#include "tests/support/Fixtures.h"
#include "tests/support/PeakMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tamarell {
namespace {

constexpr TColor kTopLeft = RGB(200, 30, 40), kTopRight = RGB(20, 210, 60), kBottomLeft = RGB(70, 80, 230),
                 kBottomRight = RGB(250, 240, 10), kGround = RGB(1, 2, 3);

// 8 x 8 pixels in four 4 x 4 quarters. The cubic reaches two source pixels
// either side, so a screen pixel whose source position lies within a quarter's
// first two pixels (from the outer edge) takes that quarter's colour exactly.
TBitmap Quarters()
{
    TBitmap picture(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            picture.ScanLine(y)[x] = y < 4 ? (x < 4 ? kTopLeft : kTopRight) : (x < 4 ? kBottomLeft : kBottomRight);
    return picture;
}

TColor At(const ScreenPicture& screen, int x, int y) { return screen[static_cast<std::size_t>(y) * kRasterWidth + x]; }

TEST(FitPicture, EachModePlacesAndScalesAsDescribed)
{
    // Where the picture lands, and how far each quarter's own colour runs
    // from the picture's outer corner: screen pixels whose centre maps
    // within two source pixels of that corner, that is (2 + 0.5) * scale - 0.5
    // of them rounded up.
    struct Case {
        FitMode mode;
        int left, top, right, bottom;  // the picture's area on screen, right and bottom exclusive
        int runAcross, runDown;
    };
    const Case cases[] = {
        // Contain: 8 x 8 scaled by 24 is 192 x 192, centred across.
        {FitMode::Contain, 32, 0, 224, 192, 60, 60},
        // Cover: scaled by 32, 256 x 256, its middle 192 rows shown: one
        // source row is cropped at the top and at the bottom.
        {FitMode::Cover, 0, 0, 256, 192, 80, 48},
        // Stretch: 32 across, 24 down.
        {FitMode::Stretch, 0, 0, 256, 192, 80, 60},
    };
    const TBitmap picture = Quarters();
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        const ScreenPicture screen = FitPicture(picture, false, c.mode, kGround);
        for (int y = 0; y < kRasterHeight; ++y) {
            for (int x = 0; x < kRasterWidth; ++x) {
                const bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                if (!inside) {
                    ASSERT_EQ(At(screen, x, y), kGround) << x << ", " << y;
                    continue;
                }
                const int fromLeft = x - c.left, fromRight = c.right - 1 - x;
                const int fromTop = y - c.top, fromBottom = c.bottom - 1 - y;
                const bool left = fromLeft < c.runAcross, right = fromRight < c.runAcross;
                const bool top = fromTop < c.runDown, bottom = fromBottom < c.runDown;
                const TColor expected = top && left ? kTopLeft : top && right ? kTopRight
                                        : bottom && left ? kBottomLeft : bottom && right ? kBottomRight : kInvalidColor;
                if (expected != kInvalidColor) {
                    ASSERT_EQ(At(screen, x, y), expected) << x << ", " << y;
                }
            }
        }
        // A little past each run the neighbouring quarter shows through (at
        // the run's very end its weight is too small to change a byte).
        EXPECT_NE(At(screen, c.left + c.runAcross + 8, c.top), kTopLeft);
        EXPECT_NE(At(screen, c.left, c.top + c.runDown + 8), kTopLeft);
    }
}

TEST(FitPicture, NoneTruncatesToTheWindowsOwnRasterByteForByte)
{
    for (auto [width, height] : {std::pair{300, 100}, std::pair{100, 300}, std::pair{256, 192}, std::pair{1, 1}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        auto colour = [](int x, int y) { return RGB(x * 7 + y, y * 13 ^ x, (x * y) & 0xFF); };
        const TImage image = test::BitmapImage(width, height, colour);
        const ScreenPicture screen = FitPicture(*image.Picture.Bitmap(), false, FitMode::None,
                                                DefaultBackground(FitMode::None));
        EXPECT_EQ(DitherBorder(screen, DitherMode::None), CaptureBorderRaster(image.Picture));
    }
}

TEST(FitPicture, ShrinkingAveragesInLinearLight)
{
    // A one-pixel black and white checkerboard halved: each screen pixel is
    // half white in light, which the screen encodes as 188, not 128.
    TBitmap checker(512, 384);
    for (int y = 0; y < 384; ++y)
        for (int x = 0; x < 512; ++x)
            checker.ScanLine(y)[x] = (x + y) % 2 ? RGB(255, 255, 255) : RGB(0, 0, 0);
    const ScreenPicture screen = FitPicture(checker, false, FitMode::Stretch, kGround);
    for (TColor colour : screen)
        ASSERT_EQ(colour, RGB(188, 188, 188));
}

TEST(FitPicture, AlphaIsLaidOverTheBackgroundInLinearLight)
{
    TPngImage picture(3, 1);
    picture.ScanLine(0)[0] = RGB(255, 255, 255) | 0x80000000u;  // half-covering white
    picture.ScanLine(0)[1] = RGB(255, 0, 0);                     // alpha 0: clear
    picture.ScanLine(0)[2] = RGB(10, 20, 30) | 0xFF000000u;      // opaque
    const ScreenPicture onBlack = FitPicture(picture, true, FitMode::None, RGB(0, 0, 0));
    EXPECT_EQ(At(onBlack, 0, 0), RGB(188, 188, 188));
    EXPECT_EQ(At(onBlack, 1, 0), RGB(0, 0, 0));
    EXPECT_EQ(At(onBlack, 2, 0), RGB(10, 20, 30));
    EXPECT_EQ(At(onBlack, 3, 0), RGB(0, 0, 0)) << "outside the picture: the background";
    // The same words with alpha ignored, as for a bitmap.
    const ScreenPicture opaque = FitPicture(picture, false, FitMode::None, RGB(0, 0, 0));
    EXPECT_EQ(At(opaque, 1, 0), RGB(255, 0, 0));

    // Resampled, a clear picture leaves only the background.
    TPngImage clear(5, 5);
    for (TColor colour : FitPicture(clear, true, FitMode::Contain, RGB(9, 99, 199)))
        ASSERT_EQ(colour, RGB(9, 99, 199));
}

TEST(FitPicture, ExtremeShapesKeepAtLeastOnePixel)
{
    TBitmap line(4000, 1);
    for (int x = 0; x < 4000; ++x)
        line.ScanLine(0)[x] = RGB(50, 60, 70);
    const ScreenPicture screen = FitPicture(line, false, FitMode::Contain, kGround);
    // 4000 x 1 scaled by 256 / 4000 is 256 x 0.064: one row, in the middle.
    EXPECT_EQ(At(screen, 0, 95), RGB(50, 60, 70));
    EXPECT_EQ(At(screen, 255, 95), RGB(50, 60, 70));
    EXPECT_EQ(At(screen, 0, 94), kGround);
    EXPECT_EQ(At(screen, 0, 96), kGround);
    const ScreenPicture covered = FitPicture(line, false, FitMode::Cover, kGround);
    EXPECT_EQ(At(covered, 128, 0), RGB(50, 60, 70));
    EXPECT_EQ(At(covered, 128, 191), RGB(50, 60, 70));
}

TEST(FitPicture, AVeryTallNarrowPictureIsAddedDownBeforeItIsWidened)
{
    // One column of 2^20 rows, red above blue: 5461 1/3 rows a screen row,
    // so the halves meet exactly between screen rows 95 and 96. Widening
    // each source row to 256 pixels first would take a long while.
    constexpr int kRows = 1 << 20;
    TBitmap column(1, kRows);
    for (int y = 0; y < kRows; ++y)
        column.ScanLine(y)[0] = y < kRows / 2 ? RGB(255, 0, 0) : RGB(0, 0, 255);
    const ScreenPicture screen = FitPicture(column, false, FitMode::Stretch, kGround);
    for (int x : {0, 128, 255}) {
        EXPECT_EQ(At(screen, x, 0), RGB(255, 0, 0));
        EXPECT_EQ(At(screen, x, 95), RGB(255, 0, 0));
        EXPECT_EQ(At(screen, x, 96), RGB(0, 0, 255));
        EXPECT_EQ(At(screen, x, 191), RGB(0, 0, 255));
    }
}

TEST(FitPicture, MemoryFollowsTheScreenNotThePicture)
{
    // 2^24 pixels in one row or one column: weights kept for every source
    // pixel would take as much again as the picture's own 64 MiB.
    constexpr int kLength = 1 << 24;
    for (const bool wide : {true, false}) {
        TBitmap line(wide ? kLength : 1, wide ? 1 : kLength);
        for (int y = 0; y < line.Height(); ++y)
            for (int x = 0; x < line.Width(); ++x)
                line.ScanLine(y)[x] = RGB(50, 60, 70);
        for (const FitMode mode : {FitMode::Contain, FitMode::Cover, FitMode::Stretch}) {
            SCOPED_TRACE(std::string(wide ? "wide, mode " : "tall, mode ") + std::to_string(static_cast<int>(mode)));
            const auto peak = test::PeakMemoryOf([&] {
                const ScreenPicture screen = FitPicture(line, false, mode, kGround);
                return At(screen, 127, 95) == RGB(50, 60, 70);
            });
            EXPECT_TRUE(peak.finished);
            EXPECT_LT(peak.grew, 16 * test::kMiB);
        }
    }
}

TEST(FitPicture, PixelRepeatsEachPixelByTheLargestWholeScaleThatFits)
{
    // Every source pixel a colour of its own, so that a screen pixel names
    // the one it came from.
    auto colour = [](int x, int y) { return RGB(x & 0xFF, y & 0xFF, (x >> 8) * 16 + (y >> 8) + 1); };
    struct Case {
        int width, height;
        int scale, left, top;  // where the picture's top-left lands, which may be off the screen
    };
    const Case cases[] = {
        {1, 1, 192, 32, 0},      // down limits: 192 x 192
        {3, 2, 85, 0, 11},       // across limits: 255 x 170, the spare column to the right
        {16, 16, 12, 32, 0},     // an icon: 192 x 192
        {128, 96, 2, 0, 0},      // fills the screen exactly
        {129, 97, 1, 63, 47},    // just too large for 2
        {256, 192, 1, 0, 0},
        {257, 193, 1, -1, -1},   // larger than the screen: its centre, rounded down
        {300, 10, 1, -22, 91},   // wider only
        {5, 500, 1, 125, -154},  // taller only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        TBitmap picture(c.width, c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                picture.ScanLine(y)[x] = colour(x, y);
        const ScreenPicture screen = FitPicture(picture, false, FitMode::Pixel, kGround);
        for (int y = 0; y < kRasterHeight; ++y) {
            for (int x = 0; x < kRasterWidth; ++x) {
                const int sx = x - c.left, sy = y - c.top;
                const bool inside = sx >= 0 && sy >= 0 && sx < c.width * c.scale && sy < c.height * c.scale;
                const TColor expected = inside ? colour(sx / c.scale, sy / c.scale) : kGround;
                ASSERT_EQ(At(screen, x, y), expected) << x << ", " << y;
            }
        }
    }
}

TEST(FitPicture, PixelKeepsOpaqueColoursAndLaysAlphaOverTheBackground)
{
    TPngImage picture(2, 2);
    picture.ScanLine(0)[0] = RGB(1, 2, 3) | 0xFF000000u;          // opaque: exactly as it is
    picture.ScanLine(0)[1] = RGB(255, 255, 255) | 0x80000000u;    // half-covering white
    picture.ScanLine(1)[0] = RGB(255, 0, 0);                      // alpha 0: clear
    picture.ScanLine(1)[1] = RGB(254, 253, 252) | 0xFF000000u;
    // 2 x 2 by 96: 192 x 192 from column 32.
    const ScreenPicture screen = FitPicture(picture, true, FitMode::Pixel, RGB(0, 0, 0));
    EXPECT_EQ(At(screen, 32, 0), RGB(1, 2, 3));
    EXPECT_EQ(At(screen, 127, 95), RGB(1, 2, 3));
    EXPECT_EQ(At(screen, 128, 95), RGB(188, 188, 188));
    EXPECT_EQ(At(screen, 32, 96), RGB(0, 0, 0));
    EXPECT_EQ(At(screen, 223, 191), RGB(254, 253, 252));
    EXPECT_EQ(At(screen, 31, 0), RGB(0, 0, 0));
    EXPECT_EQ(At(screen, 224, 0), RGB(0, 0, 0));
}

TEST(FitGraphic, PixelDrawsAMetafileAtItsOwnSizeThenRepeatsItsPixels)
{
    // 30 x 15 pixels: scaled by 8 to 240 x 120, from (8, 36).
    TPicture picture;
    picture.LoadFromBytes("emf", tools::EmfWriter({0, 0, 29, 14}, {0, 0, 0, 0}).Record(43, {0, 0, 10, 10}).Finish());
    const ScreenPicture screen = FitGraphic(*picture.Graphic(), FitMode::Pixel, kGround);
    const auto& metafile = static_cast<const TMetafile&>(*picture.Graphic());
    const TBitmap drawn = RenderMetafile(metafile, metafile.Width(), metafile.Height());
    EXPECT_EQ(screen, FitPicture(drawn, false, FitMode::Pixel, kGround));
    EXPECT_EQ(At(screen, 8, 36), RGB(0, 0, 0)) << "the outline's corner";
    EXPECT_EQ(At(screen, 7, 36), kGround);
}

TEST(FitGraphic, AMetafileIsDrawnAtTheSizeItTakesOnScreen)
{
    // 30 x 15 pixels, white, with a rectangle's black outline at the top
    // left: contained, it is drawn at 256 x 128 and placed 32 rows down.
    TPicture picture;
    picture.LoadFromBytes("emf", tools::EmfWriter({0, 0, 29, 14}, {0, 0, 0, 0}).Record(43, {0, 0, 10, 10}).Finish());
    const ScreenPicture screen = FitGraphic(*picture.Graphic(), FitMode::Contain, kGround);
    const TBitmap drawn = RenderMetafile(static_cast<const TMetafile&>(*picture.Graphic()), 256, 128);
    for (int y = 0; y < kRasterHeight; ++y) {
        for (int x = 0; x < kRasterWidth; ++x) {
            const TColor expected = y < 32 || y >= 160 ? kGround : drawn.ScanLine(y - 32)[x] & 0xFFFFFF;
            ASSERT_EQ(At(screen, x, y), expected) << x << ", " << y;
        }
    }
    EXPECT_EQ(At(screen, 0, 32), RGB(0, 0, 0)) << "the outline's corner";
    EXPECT_EQ(At(screen, 200, 100), RGB(255, 255, 255));
}

// A picture as rows of colours, turned as a person turns a print: mirrored
// left to right, then turned a quarter clockwise `quarters` times.
using Grid = std::vector<std::vector<TColor>>;

Grid Turned(Grid grid, PictureTurn turn)
{
    if (turn.mirrored) {
        for (auto& row : grid)
            std::reverse(row.begin(), row.end());
    }
    for (int q = 0; q < turn.quarterTurns; ++q) {
        // Clockwise: the left column, read from the bottom, becomes the top row.
        Grid next(grid.front().size(), std::vector<TColor>(grid.size()));
        for (std::size_t y = 0; y < grid.size(); ++y)
            for (std::size_t x = 0; x < grid[y].size(); ++x)
                next[x][grid.size() - 1 - y] = grid[y][x];
        grid = std::move(next);
    }
    return grid;
}

Grid GridOf(const TPixelGraphic& picture)
{
    Grid grid(static_cast<std::size_t>(picture.Height()));
    for (int y = 0; y < picture.Height(); ++y)
        grid[static_cast<std::size_t>(y)].assign(picture.ScanLine(y), picture.ScanLine(y) + picture.Width());
    return grid;
}

TBitmap BitmapOf(const Grid& grid)
{
    TBitmap picture(static_cast<int>(grid.front().size()), static_cast<int>(grid.size()));
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x)
            picture.ScanLine(y)[x] = grid[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
    return picture;
}

const PictureTurn kEveryTurn[] = {{0, false}, {1, false}, {2, false}, {3, false},
                                  {0, true},  {1, true},  {2, true},  {3, true}};

TEST(FitTurnedGraphic, EachTurnPutsThePicturesPixelsWhereATurnedPrintHasThem)
{
    // 3 x 2 pixels, each its own colour; fit none shows them at their own
    // size in the screen's top-left corner.
    const Grid grid = {{RGB(10, 0, 0), RGB(20, 0, 0), RGB(30, 0, 0)}, {RGB(0, 10, 0), RGB(0, 20, 0), RGB(0, 30, 0)}};
    const TBitmap picture = BitmapOf(grid);
    for (const PictureTurn turn : kEveryTurn) {
        SCOPED_TRACE(std::to_string(turn.quarterTurns) + (turn.mirrored ? " quarters, mirrored" : " quarters"));
        const Grid expected = Turned(grid, turn);
        const ScreenPicture screen = FitTurnedGraphic(picture, turn, FitMode::None, kGround);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                const bool inside = static_cast<std::size_t>(y) < expected.size() &&
                                    static_cast<std::size_t>(x) < expected.front().size();
                EXPECT_EQ(At(screen, x, y), inside ? expected[y][x] : kGround) << x << ", " << y;
            }
        }
    }
}

TEST(FitTurnedGraphic, ACropOfTheTurnedPictureIsFittedAsTheTurnedPicturesPart)
{
    // 40 x 30 pixels of their own colours, and each of its kinds: held whole
    // as a bitmap, and a PNG file's rows read once from the top.
    TBitmap picture(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            picture.ScanLine(y)[x] = RGB(x * 6, y * 8, (x * y) % 256) | 0xFF000000u;
    tools::PngLayout layout{.width = 40, .height = 30, .colourType = 6};
    layout.samplesAt = [&](int x, int y) {
        const TColor c = picture.ScanLine(y)[x];
        return std::vector<std::uint16_t>{static_cast<std::uint16_t>(c & 0xFF),
                                          static_cast<std::uint16_t>((c >> 8) & 0xFF),
                                          static_cast<std::uint16_t>((c >> 16) & 0xFF), 255};
    };
    const std::unique_ptr<TRowsGraphic> rows = LoadPngRows(tools::WritePng(layout));
    ASSERT_NE(rows, nullptr);
    for (const PictureTurn turn : kEveryTurn) {
        SCOPED_TRACE(std::to_string(turn.quarterTurns) + (turn.mirrored ? " quarters, mirrored" : " quarters"));
        const TBitmap turned = BitmapOf(Turned(GridOf(picture), turn));
        const PictureArea crop{3, 5, 17, 11};
        for (const FitMode mode : {FitMode::Cover, FitMode::Contain, FitMode::None}) {
            EXPECT_EQ(FitTurnedGraphic(picture, turn, mode, kGround, crop),
                      FitPicture(turned, false, mode, kGround, crop))
                << "the bitmap";
            EXPECT_EQ(FitTurnedGraphic(*rows, turn, mode, kGround, crop), FitPicture(turned, true, mode, kGround, crop))
                << "the PNG's rows";
        }
        EXPECT_EQ(FitTurnedGraphic(picture, turn, FitMode::Stretch, kGround),
                  FitPicture(turned, false, FitMode::Stretch, kGround))
            << "the whole picture, turned";
        const PictureArea outside{0, 0, turned.Width() + 1, 1};
        EXPECT_THROW(FitTurnedGraphic(picture, turn, FitMode::Cover, kGround, outside), EInvalidOperation)
            << "a crop wider than the turned picture";
    }
}

TEST(UnturnedArea, NamesThePixelsOfThePictureAsItIsThatTheTurnedPartHolds)
{
    // A 40 x 30 picture: the turned part's corners come from these pixels.
    struct Case {
        PictureTurn turn;
        PictureArea turned, unturned;
    };
    const Case cases[] = {
        {{0, false}, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {{0, true}, {1, 2, 3, 4}, {36, 2, 3, 4}},
        // A quarter clockwise: the turned picture is 30 x 40, and its top rows
        // are the picture's left columns, read from the bottom.
        {{1, false}, {0, 0, 30, 1}, {0, 0, 1, 30}},
        {{1, false}, {1, 2, 3, 4}, {2, 26, 4, 3}},
        {{2, false}, {1, 2, 3, 4}, {36, 24, 3, 4}},
        {{3, false}, {1, 2, 3, 4}, {34, 1, 4, 3}},
        {{1, true}, {1, 2, 3, 4}, {34, 26, 4, 3}},
    };
    for (const Case& c : cases) {
        const PictureArea got = UnturnedArea(c.turned, c.turn, 40, 30);
        EXPECT_EQ(got, c.unturned) << c.turn.quarterTurns << (c.turn.mirrored ? " mirrored: " : ": ") << got.x << ","
                                   << got.y << "," << got.width << "," << got.height;
    }
}

}  // namespace
}  // namespace tamarell
