/*
 * Checks that a border preview shows raster words in their shown colours, enlarged by whole
 * pixels, and that the PNG written from it decodes to the same picture. Word and Pattern make the
 * rasters, and Pixel reads a preview back as red, green and blue. Expected colours are worked out
 * from the words, except in the PNG test, which compares the file with MakeBorderPreview's own
 * result.
 */
#include "raster/Preview.h"

#include "files/Exception.h"
#include "pictures/PngDecoder.h"
#include "raster/Dither.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <utility>

namespace tamarell {
namespace {

std::uint16_t Word(unsigned r, unsigned g, unsigned b) { return static_cast<std::uint16_t>(0x8000 | b << 10 | g << 5 | r); }

// Distinct words everywhere, so that any misplaced pixel shows.
BorderRaster Pattern()
{
    // Column 40 of row 3 gets red 40 % 32 = 8, green 3 and blue 1 + 0 = 1. Red changes at each
    // step across and green at each step down, so a shift by one pixel shows.
    BorderRaster raster;
    for (int y = 0; y < kRasterHeight; ++y)
        for (int x = 0; x < kRasterWidth; ++x)
            raster[static_cast<std::size_t>(y) * kRasterWidth + x] = Word(x % 32, y % 32, (x / 32 + y / 32) % 32);
    return raster;
}

std::array<unsigned, 3> Pixel(const RgbPicture& picture, int x, int y)
{
    // Three bytes a pixel with no padding between rows: at width 256, pixel (2, 1) starts at byte
    // (256 + 2) * 3 = 774.
    const std::uint8_t* p = picture.rgb.data() + (static_cast<std::size_t>(y) * picture.width + x) * 3;
    return {p[0], p[1], p[2]};
}

TEST(MakeBorderPreview, ShowsEveryBorderPixelInItsShownColoursAndMarksTheGameArea)
{
    const BorderRaster raster = Pattern();
    const BorderRaster frames[] = {raster};
    for (int scale : {1, 2, 3}) {
        SCOPED_TRACE(scale);
        const RgbPicture preview = MakeBorderPreview(frames, scale);
        ASSERT_EQ(preview.width, 256 * scale);
        ASSERT_EQ(preview.height, 192 * scale);
        ASSERT_EQ(preview.rgb.size(), static_cast<std::size_t>(preview.width) * preview.height * 3);
        for (int y = 0; y < preview.height; ++y) {
            for (int x = 0; x < preview.width; ++x) {
                // Whole division undoes the enlargement: at scale 3, preview columns 3 to 5 come
                // from raster column 1.
                const int sx = x / scale, sy = y / scale;
                const std::uint16_t word = raster[static_cast<std::size_t>(sy) * kRasterWidth + sx];
                const std::array<unsigned, 3> shown{ShownLevel(word & 31), ShownLevel((word >> 5) & 31),
                                                    ShownLevel((word >> 10) & 31)};
                if (InBorderStrips(sx, sy)) {
                    ASSERT_EQ(Pixel(preview, x, y), shown) << x << ", " << y;
                }
            }
        }
        // The game area: darkened inside, and a light line along the
        // outermost preview pixels of its edge.
        const int inX = (kGameLeft + 50) * scale, inY = (kGameTop + 50) * scale;
        const std::uint16_t inner = raster[static_cast<std::size_t>(kGameTop + 50) * kRasterWidth + kGameLeft + 50];
        EXPECT_EQ(Pixel(preview, inX, inY)[0], ShownLevel(inner & 31) / 3);
        EXPECT_EQ(Pixel(preview, kGameLeft * scale, inY), (std::array<unsigned, 3>{0xE0, 0xE0, 0xE0}));
        // The right edge is exclusive, so 1 is taken off after scaling, to reach the area's last
        // preview pixel and not its last raster pixel.
        EXPECT_EQ(Pixel(preview, (kGameLeft + kGameWidth) * scale - 1, inY), (std::array<unsigned, 3>{0xE0, 0xE0, 0xE0}));
        EXPECT_EQ(Pixel(preview, inX, kGameTop * scale), (std::array<unsigned, 3>{0xE0, 0xE0, 0xE0}));
        EXPECT_EQ(Pixel(preview, inX, (kGameTop + kGameHeight) * scale - 1), (std::array<unsigned, 3>{0xE0, 0xE0, 0xE0}));
        // The outline is one preview pixel wide whatever the scale, so at 2 and 3 the next pixel,
        // though from the same raster column, must differ.
        if (scale > 1) {
            EXPECT_NE(Pixel(preview, kGameLeft * scale + 1, inY), (std::array<unsigned, 3>{0xE0, 0xE0, 0xE0}));
        }
    }
}

TEST(MakeBorderPreview, UnmarkedTheGameAreaShowsAsTheBorderDoes)
{
    const BorderRaster raster = Pattern();
    const BorderRaster frames[] = {raster};
    const RgbPicture preview = MakeBorderPreview(frames, 1, false);
    // The strip's edge, the game area's outline and its inside alike.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{kGameLeft - 1, kGameTop}, std::pair{kGameLeft, kGameTop},
                              std::pair{kGameLeft + 50, kGameTop + 50}}) {
        const std::uint16_t word = raster[static_cast<std::size_t>(y) * kRasterWidth + x];
        EXPECT_EQ(Pixel(preview, x, y), (std::array<unsigned, 3>{ShownLevel(word & 31), ShownLevel((word >> 5) & 31),
                                                                 ShownLevel((word >> 10) & 31)}))
            << x << ", " << y;
    }
}

TEST(MakeBorderPreview, TwoFramesShowTheirAverage)
{
    BorderRaster dark, light;
    dark.fill(Word(10, 0, 31));
    light.fill(Word(11, 0, 31));
    const BorderRaster frames[] = {dark, light};
    const RgbPicture preview = MakeBorderPreview(frames, 1);
    // The + 1 rounds a half up. Green and blue are equal in both frames and so stay at 0 and 255.
    EXPECT_EQ(Pixel(preview, 0, 0), (std::array<unsigned, 3>{(ShownLevel(10) + ShownLevel(11) + 1) / 2, 0, 255}));
}

TEST(WriteBorderPreview, WritesAPngThatDecodesToThePreview)
{
    test::TempFolder folder;
    const BorderRaster frames[] = {Pattern()};
    WriteBorderPreview("preview.png", frames, 2);
    const RgbPicture expected = MakeBorderPreview(frames, 2);
    const auto decoded = DecodePng(test::ReadFile("preview.png"));
    ASSERT_EQ(decoded->Width(), expected.width);
    ASSERT_EQ(decoded->Height(), expected.height);
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            const std::array<unsigned, 3> p = Pixel(expected, x, y);
            // The decoder's scan lines carry alpha in the top byte, which is 255 for this opaque
            // picture.
            ASSERT_EQ(decoded->ScanLine(y)[x], RGB(p[0], p[1], p[2]) | 0xFF000000u) << x << ", " << y;
        }
    }

    // A preview that cannot be written leaves nothing behind.
    EXPECT_THROW(WriteBorderPreview("missing/preview.png", frames, 1), EFileError);
    // The file from the first write must still be alone there: the failed write makes neither the
    // missing folder nor a partial file.
    EXPECT_EQ(test::FolderEntries(folder.Path()), std::vector<std::string>{"preview.png"});
}

}  // namespace
}  // namespace tamarell
