// open_agb_firm's border.bgr: where each pixel of the 3DS top screen lies in
// the file, held to a model of how the console shows its frame buffer, a
// golden file, the picture kind that reads it back, and what keeps the
// loader from showing a file.
#include "files/Exception.h"
#include "job/BorderJob.h"
#include "raster/Resample.h"
#include "targets/LoaderTargets.h"
#include "tests/support/TempFolder.h"
#include "pictures/BgrFrameDecoder.h"
#include "pictures/Picture.h"
#include "pictures/PictureKinds.h"
#include "targets/OpenAgbFirmBorder.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Messages.h"
#include "tools/BmpWriter.h"
#include "tools/PictureWriters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

namespace tamarell {
namespace {

// What the top screen shows of a border file, modelled on the console rather
// than on our encoder. open_agb_firm reads the file into a frame buffer of
// PPF_DIM(240, 400), 400 lines of 240 pixels, in GX_BGR8: 3 bytes a pixel,
// blue, green, red in memory. It moves that buffer to the GPU's render
// buffer (display transfer, linear to tiled), draws the game over it and
// moves it back (tiled to linear) every frame, so each pixel ends where it
// started. The top LCD is a 240 x 400 panel mounted turned a quarter
// counter-clockwise: line n of the buffer is column n of the landscape
// screen from the left, its pixel 0 at the bottom.
std::vector<TColor> ShownByTopScreen(std::span<const std::uint8_t> file)
{
    constexpr int kLineLength = 240;  // PPF_DIM's width
    constexpr int kLines = 400;       // PPF_DIM's height
    std::vector<TColor> landscape(static_cast<std::size_t>(kLines) * kLineLength);
    std::size_t at = 0;
    for (int line = 0; line < kLines; ++line) {
        for (int pixel = 0; pixel < kLineLength; ++pixel, at += 3) {
            const std::uint8_t blue = file[at], green = file[at + 1], red = file[at + 2];
            const int x = line, y = kLineLength - 1 - pixel;
            landscape[static_cast<std::size_t>(y) * kLines + x] = RGB(red, green, blue);
        }
    }
    return landscape;
}

// Every pixel a colour of its own position.
std::vector<TColor> PositionScreen()
{
    std::vector<TColor> screen(kTopScreen3ds.Pixels());
    for (int y = 0; y < kTopScreen3ds.height; ++y) {
        for (int x = 0; x < kTopScreen3ds.width; ++x)
            screen[static_cast<std::size_t>(y) * kTopScreen3ds.width + x] =
                RGB(static_cast<unsigned>(x & 0xFF), static_cast<unsigned>(y), static_cast<unsigned>(x >> 8) * 0x40 + 1);
    }
    return screen;
}

std::vector<TColor> PixelsOf(const TPixelGraphic& picture)
{
    std::vector<TColor> pixels;
    for (int y = 0; y < picture.Height(); ++y)
        pixels.insert(pixels.end(), picture.ScanLine(y), picture.ScanLine(y) + picture.Width());
    return pixels;
}

TEST(OpenAgbFirmBorder, ThePixelsStandWhereTheConsoleShowsThem)
{
    // Landmarks worked out by hand from the frame buffer's layout: the file
    // starts with the bottom-left corner and runs up each column.
    struct Case {
        const char* what;
        int x, y;
        std::size_t offset;
    };
    const Case cases[] = {
        {"bottom-left corner, the file's first pixel", 0, 239, 0},
        {"top-left corner, the end of the first line", 0, 0, 239 * 3},
        {"the second column's bottom", 1, 239, 240 * 3},
        {"the game's top-left corner", 80, 40, (80 * 240 + 199) * 3},
        {"bottom-right corner", 399, 239, 399 * 240 * 3},
        {"top-right corner, the file's last pixel", 399, 0, 287997},
    };
    const std::vector<TColor> screen = PositionScreen();
    const Bytes file = EncodeOpenAgbFirmBorder(screen);
    ASSERT_EQ(file.size(), 288000u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(BgrPixelOffset(c.x, c.y), c.offset);
        const TColor colour = screen[static_cast<std::size_t>(c.y) * kTopScreen3ds.width + c.x];
        EXPECT_EQ(file[c.offset], (colour >> 16) & 0xFF) << "blue first";
        EXPECT_EQ(file[c.offset + 1], (colour >> 8) & 0xFF) << "then green";
        EXPECT_EQ(file[c.offset + 2], colour & 0xFF) << "then red";
    }
    EXPECT_EQ(ShownByTopScreen(file), screen) << "the console shows the picture encoded";
}

TEST(OpenAgbFirmBorder, ReadsBackAsTheConsoleShowsAnyFile)
{
    // Arbitrary bytes, so that the reader is held to the console and not to
    // our encoder.
    Bytes file(kBgrFrameBytes);
    std::mt19937 random(7);
    std::generate(file.begin(), file.end(), [&] { return static_cast<std::uint8_t>(random()); });
    const std::vector<TColor> shown = ShownByTopScreen(file);
    const auto decoded = DecodeBgrFrame(file);
    ASSERT_EQ(decoded->Width(), 400);
    ASSERT_EQ(decoded->Height(), 240);
    EXPECT_EQ(PixelsOf(*decoded), shown);
    EXPECT_EQ(EncodeOpenAgbFirmBorder(shown), file) << "and back to the same bytes";

    // A .bgr is one of the picture kinds, told by its name and read by its
    // bytes as the command line reads a picture.
    TPicture picture;
    picture.LoadFromBytesByContent("border.bgr", file);
    ASSERT_NE(picture.Bitmap(), nullptr);
    EXPECT_EQ(PixelsOf(*picture.Bitmap()), shown);
    for (const std::size_t size : {std::size_t{0}, kBgrFrameBytes - 1, kBgrFrameBytes + 1}) {
        EXPECT_EQ(test::MessageOf<EInvalidGraphic>(
                      [&] { TPicture().LoadFromBytesByContent("border.bgr", Bytes(size, 0x40)); }),
                  "border.bgr: Frame buffer file is not valid")
            << size << " bytes";
    }
}

TEST(OpenAgbFirmBorder, MatchesItsGoldenFile)
{
    std::vector<TColor> screen(kTopScreen3ds.Pixels());
    for (int y = 0; y < kTopScreen3ds.height; ++y) {
        for (int x = 0; x < kTopScreen3ds.width; ++x)
            screen[static_cast<std::size_t>(y) * kTopScreen3ds.width + x] =
                RGB(static_cast<unsigned>(x * 255 / 399), static_cast<unsigned>(y * 255 / 239),
                    static_cast<unsigned>((x ^ y) & 0xFF));
    }
    const Bytes bytes = EncodeOpenAgbFirmBorder(screen);
    // TAMARELL_UPDATE_GOLDEN=1 rewrites it; say why in the commit.
    const std::filesystem::path golden = std::filesystem::path(TAMARELL_GOLDEN_DIR) / "open_agb_firm.bgr";
    if (std::getenv("TAMARELL_UPDATE_GOLDEN"))
        test::WriteFile(golden, bytes);
    const Bytes expected = test::ReadFile(golden);
    ASSERT_EQ(bytes.size(), expected.size());
    const auto differ = std::mismatch(bytes.begin(), bytes.end(), expected.begin());
    EXPECT_TRUE(differ.first == bytes.end()) << "first difference at byte " << (differ.first - bytes.begin());
    EXPECT_EQ(ShownByTopScreen(expected), screen);
}

TEST(OpenAgbFirmBorder, EncoderTakesOnlyAWholeScreen)
{
    EXPECT_EQ(test::MessageOf<Exception>([] { EncodeOpenAgbFirmBorder(std::vector<TColor>(256 * 192)); }),
              "The 3DS top screen's border holds 96,000 pixels, not 49,152");
}

TEST(OpenAgbFirmBorder, WhatKeepsItFromShowingAFile)
{
    const Bytes frame = EncodeOpenAgbFirmBorder(PositionScreen());
    Bytes longer = frame;
    longer.resize(300000, 0);
    const Bytes png = tools::MakePng(400, 240, [](int, int) { return 0xFF336699u; });
    const Bytes bitmap = tools::MakeBmp24(400, 240, [](int, int) { return RGB(1, 2, 3); });
    // A frame that happens to start as a picture's signature is still pixels.
    Bytes pngLike = frame;
    std::copy(png.begin(), png.begin() + 8, pngLike.begin());
    struct Case {
        const char* what;
        Bytes file;
        std::optional<std::string> verdict;
    };
    const Case cases[] = {
        {"the encoder's file", frame, std::nullopt},
        {"any 288,000 bytes", pngLike, std::nullopt},
        {"a PNG renamed .bgr", png, "contents: a PNG picture, not the screen's raw pixels (shown as noise)"},
        {"a bitmap renamed .bgr", bitmap, "contents: a bitmap picture, not the screen's raw pixels (shown as noise)"},
        {"a byte short", Bytes(frame.begin(), frame.end() - 1),
         "file size: 287,999 bytes, not 288,000 (past its end the screen shows what its hidden buffer held)"},
        {"empty", Bytes{}, "file size: 0 bytes, not 288,000 (past its end the screen shows what its hidden buffer held)"},
        {"longer", longer, "file size: 300,000 bytes, not 288,000 (only the first 288,000 are shown)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckOpenAgbFirmBorder(c.file, LibraryDecoders()), c.verdict) << c.what;
}

// The whole job for the target: the file the console turns back is the
// picture fitted to its screen, whatever --dither says, and the preview is
// that screen.
TEST(OpenAgbFirmBorder, TheJobsFileTurnedBackIsTheFittedPicture)
{
    test::TempFolder folder;
    const TImage photo = test::BitmapImage(900, 700, [](int x, int y) { return RGB(x % 251, y % 241, (x * y) % 239); });
    const LoaderTarget* target = FindLoaderTarget("open_agb_firm");
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->screen, &kTopScreen3ds);
    for (const FitMode fit : {FitMode::Cover, FitMode::Contain}) {
        const ScreenImage fitted = FitGraphicToScreen(*photo.Picture.Graphic(), kTopScreen3ds, fit, RGB(0, 0, 0));
        for (const DitherMode dither : {DitherMode::None, DitherMode::Ordered, DitherMode::Diffusion}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(fit)) + "/" + std::to_string(static_cast<int>(dither)));
            BorderSettings settings;
            settings.target = target;
            settings.fit = fit;
            settings.dither = dither;
            settings.preview = "preview.png";
            RunBorderJob(settings, photo.Picture);
            const Bytes file = test::ReadFile("border.bgr");
            ASSERT_EQ(file.size(), kBgrFrameBytes);
            EXPECT_EQ(ShownByTopScreen(file), fitted.pixels);
            TPicture preview;
            preview.LoadFromFile("preview.png");
            EXPECT_EQ(preview.Width(), 400);
            EXPECT_EQ(preview.Height(), 240);
        }
    }
}

}  // namespace
}  // namespace tamarell
