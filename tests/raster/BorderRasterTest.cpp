/*
 * Checks how a picture becomes a BorderRaster, a row-by-row array of 256 x 192 words with five
 * bits a channel. The single colour conversion is tested first, against literal words; the capture
 * tests then rely on it or on such words. They cover pictures of the exact size, smaller, larger,
 * empty and of the wrong kind. The last test loads the built-in sample frame and takes it through
 * the same capture.
 */
#include "raster/BorderRaster.h"

#include "files/Exception.h"
#include "pictures/Picture.h"
#include "pictures/SampleFrame.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Messages.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tamarell {
namespace {

struct ColourCase {
    TColor colour;
    std::uint16_t word;
};

class ColourConversion : public testing::TestWithParam<ColourCase> {};

TEST_P(ColourConversion, TruncatesEachChannelAndSetsBit15)
{
    EXPECT_EQ(ColorToBgr555(GetParam().colour), GetParam().word);
}

// Each channel loses its low three bits, red goes lowest and blue highest: RGB(255, 204, 0) gives
// 31 and 25, so 31 + 25 x 32 = 0x033F, and bit 15 makes it 0x833F. The last two cases show that
// kInvalidColor comes out white and that 0x7F in the top byte has no effect.
INSTANTIATE_TEST_SUITE_P(
    Colours, ColourConversion,
    testing::Values(ColourCase{RGB(255, 255, 255), 0xFFFF}, ColourCase{RGB(0, 0, 0), 0x8000},
                    ColourCase{RGB(255, 0, 0), 0x801F}, ColourCase{RGB(0, 255, 0), 0x83E0},
                    ColourCase{RGB(0, 0, 255), 0xFC00}, ColourCase{RGB(8, 8, 8), 0x8421},
                    ColourCase{RGB(7, 7, 7), 0x8000}, ColourCase{RGB(255, 204, 0), 0x833F},
                    ColourCase{kInvalidColor, 0xFFFF}, ColourCase{0x7F000000 | RGB(8, 0, 0), 0x8001}));

TEST(CaptureBorderRaster, ReadsEveryPixelOfAFullSizePicture)
{
    auto colour = [](int x, int y) { return RGB(x, y, (x ^ y) & 0xFF); };
    const BorderRaster raster = CaptureBorderRaster(test::BitmapImage(256, 192, colour).Picture);
    for (int y = 0; y < kRasterHeight; ++y) {
        for (int x = 0; x < kRasterWidth; ++x)
            ASSERT_EQ(raster[y * 256 + x], ColorToBgr555(colour(x, y))) << x << ", " << y;
    }
}

TEST(CaptureBorderRaster, SmallerPictureIsWhiteOutsideAndLargerIsCut)
{
    // The words checked lie on both sides of the edge: (2, 1) is the last black pixel, (3, 0) and
    // (0, 2) are the first white ones.
    const BorderRaster small = CaptureBorderRaster(test::BitmapImage(3, 2, [](int, int) { return RGB(0, 0, 0); }).Picture);
    EXPECT_EQ(small[0], 0x8000);
    EXPECT_EQ(small[256 + 2], 0x8000);
    EXPECT_EQ(small[3], 0xFFFF);
    EXPECT_EQ(small[2 * 256], 0xFFFF);
    EXPECT_EQ(small.back(), 0xFFFF);

    // Red lies only beyond column 255 or row 191, so scaling or centring the picture instead of
    // cutting it would let red in.
    auto colour = [](int x, int y) { return x < 256 && y < 192 ? RGB(0, 0, 255) : RGB(255, 0, 0); };
    const BorderRaster large = CaptureBorderRaster(test::BitmapImage(300, 200, colour).Picture);
    EXPECT_TRUE(std::all_of(large.begin(), large.end(), [](std::uint16_t w) { return w == 0xFC00; }));
}

TEST(CaptureBorderRaster, EmptyPictureIsAllWhite)
{
    const BorderRaster raster = CaptureBorderRaster(TPicture{});
    EXPECT_TRUE(std::all_of(raster.begin(), raster.end(), [](std::uint16_t w) { return w == 0xFFFF; }));
}

TEST(CaptureBorderRaster, PictureThatIsNotABitmapIsRefused)
{
    EXPECT_EQ(test::MessageOf<EInvalidOperation>([] { CaptureBorderRaster(test::NonBitmapImage().Picture); }),
              "Can only modify an image if it contains a bitmap");
}

TEST(SampleFrame, IsAFullSizeBitmapWithTheYellowCentreAndTheGradientBand)
{
    TImage image;
    image.Picture.LoadFromBytes("bmp", SampleFrameBmp());
    ASSERT_NE(image.Picture.Bitmap(), nullptr);
    EXPECT_EQ(image.Picture.Width(), 256);
    EXPECT_EQ(image.Picture.Height(), 192);
    const TCanvas canvas = BitmapCanvas(image.Picture);
    EXPECT_EQ(canvas.Pixels(8, 16), RGB(255, 204, 0));
    // With (8, 16) this marks opposite corners of the yellow centre; the four strips searched for
    // ink below surround it.
    EXPECT_EQ(canvas.Pixels(247, 175), RGB(255, 204, 0));
    EXPECT_EQ(canvas.Pixels(0, 0), RGB(3, 173, 177));
    EXPECT_EQ(canvas.Pixels(0, 191), RGB(50, 254, 139));
    // The caption's black ink shows on each of the four sides.
    auto hasInk = [&](int left, int top, int right, int bottom) {
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                if (canvas.Pixels(x, y) == RGB(0, 0, 0))
                    return true;
        return false;
    };
    EXPECT_TRUE(hasInk(0, 0, 256, 16));
    EXPECT_TRUE(hasInk(0, 176, 256, 192));
    EXPECT_TRUE(hasInk(0, 16, 8, 176));
    EXPECT_TRUE(hasInk(248, 16, 256, 176));
    // Index 16 x 256 + 8 is the pixel (8, 16), the yellow checked above.
    EXPECT_EQ(CaptureBorderRaster(image.Picture)[16 * 256 + 8], 0x833F);
}

}  // namespace
}  // namespace tamarell
