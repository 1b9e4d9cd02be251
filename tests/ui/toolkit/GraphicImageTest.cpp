// Pictures of every kind as the window draws them.
#include "pictures/Graphics.h"
#include "ui/toolkit/GraphicImage.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace tamarell {
namespace {

TEST(GraphicImage, KeepsEachChannelInItsPlaceAndShowsBitmapsOpaque)
{
    TBitmap bitmap(3, 2);
    bitmap.ScanLine(0)[0] = RGB(255, 0, 0);
    bitmap.ScanLine(0)[1] = RGB(0, 255, 0);
    bitmap.ScanLine(0)[2] = RGB(0, 0, 255);
    // Three different values in one pixel show an exchange of any two channels, which a grey pixel
    // would hide.
    bitmap.ScanLine(1)[0] = RGB(3, 173, 177);
    const QImage image = GraphicImage(&bitmap);
    ASSERT_EQ(image.size(), QSize(3, 2));
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(1, 0), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(2, 0), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(0, 1), qRgb(3, 173, 177));
    EXPECT_EQ(image.pixel(1, 1), qRgb(0, 0, 0));  // alpha bits zero, still opaque
}

TEST(GraphicImage, JpegPicturesAreOpaqueAndIconsKeepTheirTransparency)
{
    TJPEGImage jpeg(1, 1);
    jpeg.ScanLine(0)[0] = RGB(10, 20, 30);
    EXPECT_EQ(GraphicImage(&jpeg).pixel(0, 0), qRgb(10, 20, 30));

    TIcon icon(2, 1);
    // The top byte of an icon's pixel is its alpha. Both pixels are the same yellow, but the first
    // has alpha 255 and the second 0.
    icon.ScanLine(0)[0] = RGB(255, 255, 0) | 0xFF000000u;
    icon.ScanLine(0)[1] = RGB(255, 255, 0);
    const QImage image = GraphicImage(&icon);
    EXPECT_EQ(image.pixel(0, 0), qRgba(255, 255, 0, 255));
    EXPECT_EQ(qAlpha(image.pixel(1, 0)), 0);
}

TEST(GraphicImage, AnIconStoredAsPngIsDrawnFromItsPngAtItsOwnSizeOnly)
{
    QImage source(4, 3, QImage::Format_ARGB32);
    source.fill(qRgba(0, 128, 255, 255));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(source.save(&buffer, "PNG"));
    const std::vector<std::uint8_t> bytes(png.begin(), png.end());

    TIcon icon(4, 3);
    icon.SetPng(bytes);
    // The icon's own pixels were never set, so this colour can only come from the PNG. (3, 2) is
    // the last pixel of a 4 by 3 picture.
    EXPECT_EQ(GraphicImage(&icon).pixel(3, 2), qRgba(0, 128, 255, 255));

    // The PNG is 4 by 3 and the icon says 8 by 8; the expected result is a null image, not a
    // scaled one.
    TIcon otherSize(8, 8);
    otherSize.SetPng(bytes);
    EXPECT_TRUE(GraphicImage(&otherSize).isNull());

    TIcon broken(4, 3);
    // These bytes begin like a PNG file but break off early, so there is nothing to decode.
    broken.SetPng({0x89, 'P', 'N', 'G', 0, 1, 2});
    EXPECT_TRUE(GraphicImage(&broken).isNull());
}

TEST(GraphicImage, MetafilesAreDrawnOnATransparentGround)
{
    TMetafileShape square;
    // Corners at .5 lie on pixel centres, so the left edge runs through the middle of column 2.
    // Pixel (2, 5) therefore shows the pen and (5, 5) the brush.
    square.points = {{2.5f, 2.5f}, {8.5f, 2.5f}, {8.5f, 8.5f}, {2.5f, 8.5f}};
    square.closed = true;
    square.hasBrush = true;
    square.brushColor = RGB(255, 0, 0);
    square.penColor = RGB(0, 0, 255);
    TMetafileShape line;
    line.points = {{0, 15}, {20, 15}};
    line.penColor = RGB(0, 128, 0);
    // A width of 2 around y = 15 covers 14 to 16, so row 15 is filled completely.
    line.penWidth = 2;
    // A figure list that claims more points than there are is drawn no further.
    TMetafileShape lying;
    lying.points = {{0, 0}, {19, 19}};
    lying.figureSizes = {5};
    TMetafile metafile(20, 20, true, {square, line, lying});

    const QImage image = GraphicImage(&metafile);
    ASSERT_EQ(image.size(), QSize(20, 20));
    EXPECT_EQ(image.pixel(5, 5), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(2, 5), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(10, 15), qRgb(0, 128, 0));
    EXPECT_EQ(qAlpha(image.pixel(15, 5)), 0);
    // (12, 12) lies on the diagonal from (0, 0) to (19, 19), so it would be coloured if the figure
    // with the false count were drawn.
    EXPECT_EQ(qAlpha(image.pixel(12, 12)), 0);
}

// The left half is red and the rest green: with a width of 50, x from 0 to 24 is red.
TColor Halves(int x, int width) { return x < width / 2 ? RGB(255, 0, 0) : RGB(0, 255, 0); }

// A preview is scaled down to fit, never up, and reads about as many pixels
// as it shows.
TEST(GraphicPreview, FitsTheSideKeepingTheShapeAndThePicture)
{
    struct Row {
        const char* name;
        int width;
        int height;
        QSize shown;
    };
    // The longer side sets the scale. 400 by 100 shrinks by 160/400 to 160 by 40; 4000 by 1 would
    // come to a height of 0.04, which is held at one pixel.
    const Row rows[] = {
        {"small: own size", 50, 30, {50, 30}},        {"exactly the side", 160, 100, {160, 100}},
        {"wide", 400, 100, {160, 40}},                {"tall", 100, 400, {40, 160}},
        {"large", 2000, 1000, {160, 80}},             {"one pixel high", 4000, 1, {160, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TBitmap bitmap(row.width, row.height);
        for (int y = 0; y < row.height; ++y)
            for (int x = 0; x < row.width; ++x)
                bitmap.ScanLine(y)[x] = Halves(x, row.width);
        const QImage preview = GraphicPreview(&bitmap, 160);
        ASSERT_EQ(preview.size(), row.shown);
        EXPECT_EQ(preview.pixel(0, 0), qRgb(255, 0, 0));
        // Red in the first corner and green in the last show that the whole picture was scaled,
        // not cut to its left part.
        EXPECT_EQ(preview.pixel(row.shown.width() - 1, row.shown.height() - 1), qRgb(0, 255, 0));
    }

    // A metafile is drawn at the preview's size.
    TMetafileShape half;
    half.points = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
    half.closed = true;
    half.hasBrush = true;
    half.brushColor = RGB(255, 0, 0);
    half.hasPen = false;
    TMetafile metafile(2000, 1000, true, {half});
    // The scale is 160/2000 = 0.08, so the shape's right edge moves from 1000 to 80. That puts x =
    // 40 inside it and x = 120 on the transparent ground.
    const QImage drawn = GraphicPreview(&metafile, 160);
    ASSERT_EQ(drawn.size(), QSize(160, 80));
    EXPECT_EQ(drawn.pixel(40, 40), qRgb(255, 0, 0));
    EXPECT_EQ(qAlpha(drawn.pixel(120, 40)), 0);

    TIcon icon(32, 32);
    // Both sides are below 160, so the icon keeps its own size.
    EXPECT_EQ(GraphicPreview(&icon, 160).size(), QSize(32, 32));
    EXPECT_TRUE(GraphicPreview(nullptr, 160).isNull());
}

TEST(GraphicImage, NothingToShowGivesANullImage)
{
    EXPECT_TRUE(GraphicImage(nullptr).isNull());
    // A bitmap without pixels counts as nothing to show, just as a null pointer does.
    TBitmap empty(0, 0);
    EXPECT_TRUE(GraphicImage(&empty).isNull());
}

}  // namespace
}  // namespace tamarell
