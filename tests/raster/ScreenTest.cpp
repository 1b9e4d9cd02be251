// A screen of any size: fitting onto it by the DS's rules, the part of a
// crop that a screen of another shape takes, and its preview.
#include "raster/Preview.h"
#include "raster/Resample.h"
#include "raster/Screen.h"
#include "files/Exception.h"
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace tamarell {
namespace {

TColor Position(int x, int y) { return RGB(x * 255 / 999, y * 255 / 599, (x * 7 + y * 3) & 0xFF); }

TColor At(const ScreenImage& image, int x, int y)
{
    return image.pixels[static_cast<std::size_t>(y) * image.screen->width + x];
}

// On the DS's screen the fit of any size is the DS's own fit, pixel for
// pixel, for every mode and with a crop: one set of rules for both.
TEST(FitGraphicToScreen, OnTheDsScreenIsTheDsFit)
{
    const TImage picture = test::BitmapImage(333, 211, Position);
    for (const FitMode mode : {FitMode::None, FitMode::Contain, FitMode::Cover, FitMode::Stretch, FitMode::Pixel}) {
        for (const std::optional<PictureArea> crop : {std::optional<PictureArea>{}, std::optional(PictureArea{10, 20, 90, 50})}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(mode)) + (crop ? " cropped" : ""));
            const ScreenPicture ds = FitGraphic(*picture.Picture.Graphic(), mode, RGB(1, 2, 3), crop);
            const ScreenImage any = FitGraphicToScreen(*picture.Picture.Graphic(), kDsScreen, mode, RGB(1, 2, 3), crop);
            ASSERT_EQ(any.pixels.size(), ds.size());
            EXPECT_TRUE(std::equal(ds.begin(), ds.end(), any.pixels.begin()));
        }
    }
}

// The 3DS top screen is 5:3: a 5:3 picture fills it contained, a 4:3 one
// leaves bars at the sides, and none shows the top-left 400 x 240 pixels.
TEST(FitGraphicToScreen, TakesTheScreensOwnSizeAndShape)
{
    const TColor ground = RGB(9, 8, 7);
    const TImage wide = test::BitmapImage(1000, 600, Position);
    const ScreenImage filled = FitGraphicToScreen(*wide.Picture.Graphic(), kTopScreen3ds, FitMode::Contain, ground);
    ASSERT_EQ(filled.pixels.size(), std::size_t{400} * 240);
    EXPECT_EQ(filled.screen, &kTopScreen3ds);
    for (const auto& [x, y] : {std::pair{0, 0}, {399, 0}, {0, 239}, {399, 239}})
        EXPECT_NE(At(filled, x, y), ground) << x << "," << y;

    const TImage fourByThree = test::BitmapImage(800, 600, Position);
    const ScreenImage barred = FitGraphicToScreen(*fourByThree.Picture.Graphic(), kTopScreen3ds, FitMode::Contain, ground);
    // 320 x 240 centred: 40 columns of background either side.
    EXPECT_EQ(At(barred, 39, 120), ground);
    EXPECT_NE(At(barred, 40, 120), ground);
    EXPECT_NE(At(barred, 359, 120), ground);
    EXPECT_EQ(At(barred, 360, 120), ground);

    const ScreenImage asIs = FitGraphicToScreen(*wide.Picture.Graphic(), kTopScreen3ds, FitMode::None, ground);
    for (const auto& [x, y] : {std::pair{0, 0}, {399, 239}, {123, 45}})
        EXPECT_EQ(At(asIs, x, y), Position(x, y)) << x << "," << y;
}

TEST(CropForScreen, KeepsTheCentreAndHeightAndStaysInsideThePicture)
{
    struct Case {
        const char* what;
        PictureArea crop;
        int width, height;
        PictureArea expected;
    };
    const Case cases[] = {
        {"4:3 to 5:3, room either side", {400, 300, 400, 300}, 1600, 1200, {350, 300, 500, 300}},
        {"at the left edge, moved back inside", {0, 100, 400, 300}, 1600, 1200, {0, 100, 500, 300}},
        {"at the right edge, moved back inside", {1200, 0, 400, 300}, 1600, 1200, {1100, 0, 500, 300}},
        {"the picture too narrow: as wide as it, lower", {0, 0, 400, 300}, 450, 300, {0, 15, 450, 270}},
        {"the whole of a 4:3 picture", {0, 0, 640, 480}, 640, 480, {0, 48, 640, 384}},
        {"a crop outside the picture is left to be refused", {600, 0, 400, 300}, 640, 480, {600, 0, 400, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CropForScreen(c.crop, kDsScreen, kTopScreen3ds, c.width, c.height), c.expected);
    }
    // Back from 5:3 to 4:3 the centre and height hold too, and a screen of
    // the same shape takes the crop as it is.
    EXPECT_EQ(CropForScreen({350, 300, 500, 300}, kTopScreen3ds, kDsScreen, 1600, 1200), (PictureArea{400, 300, 400, 300}));
    EXPECT_EQ(CropForScreen({1, 2, 30, 40}, kDsScreen, kDsScreen, 100, 100), (PictureArea{1, 2, 30, 40}));
}

// The 3DS preview is the screen's own size, its colours as they are, the
// game's 240 x 160 at (80, 40) darkened and outlined.
TEST(MakeScreenPreview, ShowsTheTopScreenWithTheGamesPlace)
{
    ScreenImage image{&kTopScreen3ds, std::vector<TColor>(kTopScreen3ds.Pixels())};
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 400; ++x)
            image.pixels[static_cast<std::size_t>(y) * 400 + x] = RGB(x & 0xFF, y, 201);
    for (const int scale : {1, 2}) {
        const RgbPicture preview = MakeScreenPreview(image, scale);
        ASSERT_EQ(preview.width, 400 * scale);
        ASSERT_EQ(preview.height, 240 * scale);
        auto pixel = [&](int x, int y) {
            const std::uint8_t* p = preview.rgb.data() + (static_cast<std::size_t>(y * scale) * preview.width + x * scale) * 3;
            return RGB(p[0], p[1], p[2]);
        };
        EXPECT_EQ(pixel(79, 39), RGB(79, 39, 201));
        EXPECT_EQ(pixel(321, 200), RGB(321 & 0xFF, 200, 201));
        EXPECT_EQ(pixel(80, 40), RGB(0xE0, 0xE0, 0xE0));  // the outline, inside the game's edge
        EXPECT_EQ(pixel(100, 100), RGB(100 / 3, 100 / 3, 201 / 3));
    }
    image.pixels.pop_back();
    EXPECT_THROW(MakeScreenPreview(image, 1), EInvalidOperation);
}

}  // namespace
}  // namespace tamarell
