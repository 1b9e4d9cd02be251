#include "raster/Overview.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace tamarell {
namespace {

std::uint32_t Word(unsigned r, unsigned g, unsigned b, unsigned a) { return r | g << 8 | b << 16 | a << 24; }

// Every channel of a pixel its own value, so that a channel read from the
// wrong byte or the wrong pixel shows.
PixelWords Numbered(int width, int height)
{
    PixelWords words;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            words.push_back(Word(10 * x + y, 100 + x, 200 - y, 40 + x + y));
    return words;
}

std::vector<std::uint8_t> Pixel(const RgbaPicture& picture, int x, int y)
{
    const auto at = picture.rgba.begin() + (static_cast<std::ptrdiff_t>(y) * picture.width + x) * 4;
    return {at, at + 4};
}

struct ShrinkCase {
    const char* what;
    int width, height, maxSide;
    bool withAlpha;
    int shrunkWidth, shrunkHeight;
    // One pixel of the result, and the square of the picture it averages.
    int x, y;
    int fromX, fromY, across, down;
};

// The factor is the least whole one that brings the longer side within
// maxSide; what does not fill a square is dropped; a side shorter than the
// factor keeps one pixel.
const ShrinkCase kShrinkCases[] = {
    {"fits already: every pixel as it is", 5, 3, 5, true, 5, 3, 4, 2, 4, 2, 1, 1},
    {"halved: squares of 2 x 2", 6, 4, 3, true, 3, 2, 2, 1, 4, 2, 2, 2},
    {"a third, the last column and row dropped", 7, 4, 3, true, 2, 1, 1, 0, 3, 0, 3, 3},
    {"alpha left out: opaque", 6, 4, 3, false, 3, 2, 0, 0, 0, 0, 2, 2},
    {"one pixel wide and tall: the column's average", 1, 9, 3, true, 1, 3, 0, 2, 0, 6, 1, 3},
    {"wider than the factor is tall", 12, 2, 4, true, 4, 1, 3, 0, 9, 0, 3, 2},
};

TEST(ShrinkPicture, AveragesEachSquareOfTheLeastFactorThatFits)
{
    for (const ShrinkCase& row : kShrinkCases) {
        SCOPED_TRACE(row.what);
        const TPngImage picture(row.width, row.height, Numbered(row.width, row.height));
        const RgbaPicture shrunk = ShrinkPicture(picture, row.maxSide, row.withAlpha);
        ASSERT_EQ(shrunk.width, row.shrunkWidth);
        ASSERT_EQ(shrunk.height, row.shrunkHeight);
        ASSERT_EQ(shrunk.rgba.size(), static_cast<std::size_t>(shrunk.width) * shrunk.height * 4);
        std::vector<unsigned> sum(4);
        for (int j = 0; j < row.down; ++j)
            for (int i = 0; i < row.across; ++i)
                for (unsigned c = 0; c < 4; ++c)
                    sum[c] += picture.ScanLine(row.fromY + j)[row.fromX + i] >> (8 * c) & 0xFF;
        const auto count = static_cast<unsigned>(row.across * row.down);
        const std::vector<std::uint8_t> expected = {
            static_cast<std::uint8_t>(sum[0] / count), static_cast<std::uint8_t>(sum[1] / count),
            static_cast<std::uint8_t>(sum[2] / count),
            row.withAlpha ? static_cast<std::uint8_t>(sum[3] / count) : std::uint8_t{0xFF}};
        EXPECT_EQ(Pixel(shrunk, row.x, row.y), expected);
    }
}

TEST(ShrinkPicture, RoundsTheAverageDown)
{
    // 0 and 255 side by side average to 127, not 128.
    const TPngImage picture(2, 1, PixelWords{Word(0, 1, 2, 0), Word(255, 2, 3, 255)});
    EXPECT_EQ(Pixel(ShrinkPicture(picture, 1, true), 0, 0), (std::vector<std::uint8_t>{127, 1, 2, 127}));
}

TEST(OverviewOf, KeepsAlphaOnlyForTheKindsThatHaveIt)
{
    const PixelWords halfSeen = {Word(10, 20, 30, 0x80)};
    TPicture png;
    png.SetGraphic(std::make_shared<TPngImage>(1, 1, halfSeen));
    EXPECT_EQ(Pixel(OverviewOf(png, 4), 0, 0), (std::vector<std::uint8_t>{10, 20, 30, 0x80}));
    // A bitmap's and a JPEG's alpha bits are not alpha.
    TPicture bitmap;
    bitmap.SetGraphic(std::make_shared<TBitmap>(1, 1, halfSeen));
    EXPECT_EQ(Pixel(OverviewOf(bitmap, 4), 0, 0), (std::vector<std::uint8_t>{10, 20, 30, 0xFF}));
    const RgbaPicture none = OverviewOf(TPicture(), 4);
    EXPECT_EQ(none.width, 0);
    EXPECT_TRUE(none.rgba.empty());
}

}  // namespace
}  // namespace tamarell
