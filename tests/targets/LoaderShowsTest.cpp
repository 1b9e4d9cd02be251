// What the loaders show of the files we write, modelled on their own code:
// TWiLight Menu++'s two frames of its own, GBARunner2's index 0 as black.
#include "job/BorderJob.h"
#include "pictures/Colour15.h"
#include "pictures/PictureKinds.h"
#include "pictures/TileFileDecoder.h"
#include "raster/BorderQuality.h"
#include "raster/Preview.h"
#include "targets/GbaRunner2Border.h"
#include "targets/TwilightBorder.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempFolder.h"
#include "tests/targets/TargetFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tamarell {
namespace {

RgbPicture DecodedPng(const Bytes& file)
{
    const auto graphic = FindPictureKind(".png")->Decode(file);
    const auto* pixels = dynamic_cast<const TPixelGraphic*>(graphic.get());
    EXPECT_NE(pixels, nullptr);
    RgbPicture picture{kRasterWidth, kRasterHeight, {}};
    for (int y = 0; y < kRasterHeight; ++y) {
        for (int x = 0; x < kRasterWidth; ++x) {
            const std::uint32_t c = pixels->ScanLine(y)[x];
            picture.rgb.insert(picture.rgb.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                                                   static_cast<std::uint8_t>(c >> 16)});
        }
    }
    return picture;
}

TEST(TwilightShows, ItsOwnTwoFramesAsItsCodeMakesThem)
{
    // A stored channel value and the levels of the frame that is raised at
    // that pixel and of the one that is not: 4 is added to 4..251.
    struct Case {
        std::uint8_t stored;
        unsigned raised, plain;
    };
    const Case cases[] = {{0, 0, 0},     {3, 0, 0},     {4, 1, 0},     {7, 1, 0},     {8, 1, 1},
                          {12, 2, 1},    {123, 15, 15}, {124, 16, 15}, {244, 31, 30}, {248, 31, 31},
                          {251, 31, 31}, {252, 31, 31}, {255, 31, 31}};
    for (const Case& c : cases) {
        const std::size_t channels = std::size_t{kRasterWidth} * kRasterHeight * 3;
        const RgbPicture picture{kRasterWidth, kRasterHeight, std::vector<std::uint8_t>(channels, c.stored)};
        const TwoFrames frames = TwilightShownFrames(picture);
        // (1, 0): x + y odd, raised in the first frame (VRAM A); (0, 0) and
        // (1, 1) in the second.
        for (int channel = 0; channel < 3; ++channel) {
            EXPECT_EQ(LevelOf(frames.first[1], channel), c.raised) << int(c.stored);
            EXPECT_EQ(LevelOf(frames.second[1], channel), c.plain) << int(c.stored);
            EXPECT_EQ(LevelOf(frames.first[0], channel), c.plain) << int(c.stored);
            EXPECT_EQ(LevelOf(frames.second[0], channel), c.raised) << int(c.stored);
            EXPECT_EQ(LevelOf(frames.second[kRasterWidth + 1], channel), c.raised) << int(c.stored);
        }
    }
}

TEST(TwilightShows, TheFileWeWriteShowsTheFramesWeMeant)
{
    // Every rung, in every channel, at pixels of both checkerboard colours.
    std::vector<std::uint8_t> rungs(std::size_t{kRasterWidth} * kRasterHeight * 3);
    for (std::size_t i = 0; i < rungs.size(); ++i)
        rungs[i] = static_cast<std::uint8_t>((i * 7 + i / 763) % (2 * kMaxLevel + 1));
    const TwoFrames meant = TwilightFramesOfRungs(rungs);
    const BorderRaster frames[] = {meant.first, meant.second};
    const Bytes file = EncodeTwilightBorder(frames);
    EXPECT_EQ(CheckTwilightBorder(file, LibraryDecoders()), std::nullopt);
    EXPECT_EQ(file[25], 2) << "colour type 2: RGB without alpha";
    const TwoFrames shown = TwilightShownFrames(DecodedPng(file));
    EXPECT_EQ(shown.first, meant.first);
    EXPECT_EQ(shown.second, meant.second);
}

// The job's TWiLight border for a picture, as the menu shows it.
TwoFrames TwilightShowsOf(const TImage& image, std::optional<DitherMode> dither, Bytes* file = nullptr)
{
    test::TempFolder folder;
    BorderSettings settings;
    settings.target = FindLoaderTarget("twilight");
    settings.files.Output = "border.png";
    settings.outputNamed = true;
    settings.dither = dither;
    RunBorderJob(settings, image.Picture);
    const Bytes written = test::ReadFile("border.png");
    if (file)
        *file = written;
    return TwilightShownFrames(DecodedPng(written));
}

TEST(TwilightShows, EachGreyAsCloseAsItsHalfStepsAllow)
{
    // One grey value a column: the menu's average of its two frames is the
    // half step nearest the grey, never farther than truncation's level.
    const TImage ramp = test::BitmapImage(kRasterWidth, kRasterHeight, [](int x, int) {
        return RGB(static_cast<unsigned>(x), static_cast<unsigned>(x), static_cast<unsigned>(x));
    });
    const TwoFrames shown = TwilightShowsOf(ramp, std::nullopt);
    double twilightTotal = 0, truncatedTotal = 0;
    for (unsigned c = 0; c < 256; ++c) {
        const double average =
            (ShownLevel(LevelOf(shown.first[c], 0)) + ShownLevel(LevelOf(shown.second[c], 0))) / 2.0;
        double nearest = 1e9;
        for (unsigned k = 0; k <= 2 * kMaxLevel; ++k)
            nearest = std::min(nearest, std::abs((ShownLevel(k / 2) + ShownLevel((k + 1) / 2)) / 2.0 - c));
        const double truncated = std::abs(double(ShownLevel(TruncatedLevel(c))) - c);
        EXPECT_DOUBLE_EQ(std::abs(average - c), nearest) << c;
        EXPECT_LE(std::abs(average - c), truncated) << c;
        twilightTotal += std::abs(average - c);
        truncatedTotal += truncated;
    }
    EXPECT_LT(twilightTotal, truncatedTotal * 0.5);
}

TEST(TwilightShows, ANoisyPhotoStaysUnderTheMenusBuffer)
{
    // Noise compresses worst: the PNG still fits whole in the menu's buffer.
    std::uint32_t state = 1;
    const TImage noise = test::BitmapImage(kRasterWidth, kRasterHeight, [&](int, int) {
        state = state * 1664525u + 1013904223u;
        return static_cast<TColor>(state >> 8 & 0xFFFFFF);
    });
    for (const DitherMode mode : {DitherMode::None, DitherMode::Diffusion}) {
        Bytes file;
        TwilightShowsOf(noise, mode, &file);
        EXPECT_LE(file.size(), kTwilightMaxFileBytes);
        EXPECT_EQ(CheckTwilightBorder(file, LibraryDecoders()), std::nullopt);
    }
}

TEST(GbaRunner2Shows, IndexZeroAsBlackSoItHoldsBlack)
{
    // Without black in the border, sorting the palette by word would put
    // the darkest colour at index 0, which the loader shows black.
    BorderRaster noBlack = test::FewColourRaster();
    for (std::uint16_t& word : noBlack) {
        if ((word & kColourBits) == 0)
            word = Colour15{2, 3, 4}.OpaqueWord();
    }
    BorderRaster withBlack = test::FewColourRaster();
    BorderRaster many = test::ManyColourRaster();
    for (std::uint16_t& word : many)
        word = static_cast<std::uint16_t>(word | 0x0421);  // no channel 0
    for (const BorderRaster* raster : {&noBlack, &withBlack, &many}) {
        const IndexedBorder indexed = QuantizeBorder(*raster, PaletteRemap::Nearest, PaletteZero::Black);
        const Bytes file = EncodeTileFileBorder(indexed);
        EXPECT_EQ(file[kTilePaletteOffset] | file[kTilePaletteOffset + 1] << 8, 0) << "entry 0 is black";
        const BorderRaster shown = GbaRunner2Shown(file);
        for (int y = 0; y < kRasterHeight; ++y) {
            for (int x = 0; x < kRasterWidth; ++x) {
                if (!InBorderStrips(x, y))
                    continue;
                const std::size_t at = static_cast<std::size_t>(y) * kRasterWidth + x;
                // What the loader shows is the palette colour we chose, and
                // with at most 256 colours the border's own.
                ASSERT_EQ(shown[at], kOpaqueBit | indexed.palette[indexed.indexes[at]]) << x << ", " << y;
                if (raster != &many) {
                    ASSERT_EQ(shown[at], (*raster)[at]) << x << ", " << y;
                }
            }
        }
    }
}

// The preview of a loader target shows what the loader shows of the file
// written beside it.
TEST(LoaderPreview, ShowsWhatTheLoaderShowsOfTheFile)
{
    // Many colours, no black: GBARunner2's palette is full and index 0 is
    // its black; TWiLight's file carries half steps.
    const TImage picture = test::BitmapImage(kRasterWidth, kRasterHeight, [](int x, int y) {
        return RGB(static_cast<unsigned>(20 + x * 7 % 230), static_cast<unsigned>(20 + y * 5 % 230),
                   static_cast<unsigned>(20 + (x * y) % 230));
    });
    for (const char* name : {"twilight", "gbarunner2"}) {
        SCOPED_TRACE(name);
        test::TempFolder folder;
        BorderSettings settings;
        settings.target = FindLoaderTarget(name);
        settings.files.Output = "border";
        settings.outputNamed = true;
        settings.preview = "preview.png";
        double reported = -1;
        JobReport report;
        report.colourError = [&](double error) { reported = error; };
        RunBorderJob(settings, picture.Picture, report);
        const Bytes file = test::ReadFile("border");
        std::vector<BorderRaster> shown;
        if (std::string_view(name) == "twilight") {
            const TwoFrames frames = TwilightShownFrames(DecodedPng(file));
            shown = {frames.first, frames.second};
        } else {
            shown = {GbaRunner2Shown(file)};
        }
        const RgbPicture expected = MakeBorderPreview(shown, 1);
        const RgbPicture preview = DecodedPng(test::ReadFile("preview.png"));
        for (int y = 0; y < kRasterHeight; ++y) {
            for (int x = 0; x < kRasterWidth; ++x) {
                if (!InBorderStrips(x, y))
                    continue;
                const std::size_t at = (static_cast<std::size_t>(y) * kRasterWidth + x) * 3;
                ASSERT_EQ(preview.rgb[at], expected.rgb[at]) << x << ", " << y;
                ASSERT_EQ(preview.rgb[at + 1], expected.rgb[at + 1]) << x << ", " << y;
                ASSERT_EQ(preview.rgb[at + 2], expected.rgb[at + 2]) << x << ", " << y;
            }
        }
        EXPECT_GT(reported, 0.0);
        if (std::string_view(name) == "twilight") {
            EXPECT_DOUBLE_EQ(reported, BorderColourError(shown, FitGraphic(*picture.Picture.Graphic(), FitMode::None,
                                                                           DefaultBackground(FitMode::None))));
        }
    }
}

}  // namespace
}  // namespace tamarell
