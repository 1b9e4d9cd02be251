#include "job/BorderJob.h"

#include "platform/Exception.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Messages.h"
#include "tests/support/TempFolder.h"
#include "tools/PictureWriters.h"

#include <gtest/gtest.h>

namespace tamarell {
namespace {

using test::MessageOf;

// A bitmap with colours that truncation, dithering and palettes treat
// differently, so that a wrong pipeline gives other bytes.
TPicture Gradient()
{
    return test::BitmapImage(300, 200, [](int x, int y) { return RGB(x * 255 / 299, y * 255 / 199, (x + y) % 256); })
        .Picture;
}

struct ProblemCase {
    const char* what;
    void (*set)(BorderSettings&);
    std::optional<std::string> problem;
};

const LoaderTarget* Loader(std::string_view word) { return BorderTargetNamed(word)->loader; }

const ProblemCase kProblemCases[] = {
    {"the cartridge as the window makes it", [](BorderSettings&) {}, std::nullopt},
    {"a background without a conversion", [](BorderSettings& s) { s.background = RGB(1, 2, 3); },
     "option --background needs --fit, --dither or --frames 2"},
    {"a background with a fit", [](BorderSettings& s) {
         s.background = RGB(1, 2, 3);
         s.fit = FitMode::Contain;
     },
     std::nullopt},
    {"two frames for a loader", [](BorderSettings& s) {
         s.frames = 2;
         s.target = Loader("twilight");
     },
     "option --frames 2 is for the cartridge: a loader's border file holds one frame"},
    {"two frames with a dither", [](BorderSettings& s) {
         s.frames = 2;
         s.dither = DitherMode::Ordered;
     },
     "option --frames 2 dithers its two frames together; leave out --dither"},
    {"two frames with no dither", [](BorderSettings& s) {
         s.frames = 2;
         s.dither = DitherMode::None;
     },
     std::nullopt},
    {"a crop without a conversion", [](BorderSettings& s) { s.crop = PictureArea{0, 0, 10, 10}; },
     "option --crop needs --fit, --dither or --frames 2"},
    {"a crop of no width", [](BorderSettings& s) {
         s.fit = FitMode::Cover;
         s.crop = PictureArea{0, 0, 0, 10};
     },
     "option --crop needs a width and a height of at least one pixel"},
    {"a crop of no height, dithered", [](BorderSettings& s) {
         s.dither = DitherMode::Ordered;
         s.crop = PictureArea{5, 5, 10, 0};
     },
     "option --crop needs a width and a height of at least one pixel"},
    {"a crop with two frames", [](BorderSettings& s) {
         s.frames = 2;
         s.crop = PictureArea{5, 5, 10, 10};
     },
     std::nullopt},
    {"a preview scale without a preview", [](BorderSettings& s) { s.previewScale = 2; },
     "option --preview-scale needs --preview"},
    {"games for the cartridge", [](BorderSettings& s) { s.games = {"a.gba"}; },
     "options --game, --sd-root and --theme need a loader's --target"},
    {"one named output for many games", [](BorderSettings& s) {
         s.target = Loader("gbarunner2");
         s.outputNamed = true;
         s.games = {"a.gba"};
     },
     "option --output names one file: use it without --game and --sd-root"},
    {"games for a loader without per-game borders", [](BorderSettings& s) {
         s.target = Loader("twilight");
         s.games = {"a.gba"};
     },
     "TWiLight Menu++ keeps no border per game: --target twilight takes no --game"},
    {"a theme without an SD card", [](BorderSettings& s) {
         s.target = Loader("akmenu");
         s.theme = "zelda";
     },
     "option --theme needs --sd-root with --target akmenu"},
    {"a theme for a loader without themes", [](BorderSettings& s) {
         s.target = Loader("exploader");
         s.sdRoot = "card";
         s.theme = "zelda";
     },
     "option --theme needs --sd-root with --target akmenu"},
};

TEST(BorderJob, EachRuleBetweenSettingsIsRefusedInItsOwnWords)
{
    for (const ProblemCase& c : kProblemCases) {
        BorderSettings settings;
        c.set(settings);
        EXPECT_EQ(SettingsProblem(settings), c.problem) << c.what;
    }
}

TEST(BorderJob, WithoutAConversionThePictureIsTakenAsTheWindowTakesIt)
{
    const TPicture picture = Gradient();
    const BorderFrames made = RenderBorder(picture, BorderSettings{});
    ASSERT_EQ(made.frames.size(), 1u);
    EXPECT_EQ(made.frames[0], CaptureBorderRaster(picture));
    EXPECT_FALSE(made.screen) << "no fitted picture to measure against";

    EXPECT_EQ(MessageOf<EInvalidOperation>([] { RenderBorder(test::NonBitmapImage().Picture, BorderSettings{}); }),
              MessageOf<EInvalidOperation>([] { CaptureBorderRaster(test::NonBitmapImage().Picture); }))
        << "a picture that is not a bitmap is refused as the window refuses it";
}

TEST(BorderJob, AConversionFitsThenDithersIntoTheFramesAsked)
{
    const TPicture picture = Gradient();
    BorderSettings settings;
    settings.fit = FitMode::Cover;
    settings.dither = DitherMode::Diffusion;
    const BorderFrames one = RenderBorder(picture, settings);
    ASSERT_EQ(one.frames.size(), 1u);
    ASSERT_TRUE(one.screen);
    EXPECT_EQ(*one.screen, FitGraphic(*picture.Graphic(), FitMode::Cover, RGB(0, 0, 0)));
    EXPECT_EQ(one.frames[0], DitherBorder(*one.screen, DitherMode::Diffusion));
    EXPECT_EQ(one.remap, PaletteRemap::Diffusion) << "palettes follow the dither";

    settings.dither.reset();
    settings.frames = 2;
    settings.background = RGB(10, 20, 30);
    const BorderFrames two = RenderBorder(picture, settings);
    ASSERT_EQ(two.frames.size(), 2u);
    const TwoFrames expected = DitherTwoFrames(FitGraphic(*picture.Graphic(), FitMode::Cover, RGB(10, 20, 30)));
    EXPECT_EQ(two.frames[0], expected.first);
    EXPECT_EQ(two.frames[1], expected.second);
}

// A crop is fitted as a copy of that part would be, for every fit: a part
// larger than the screen (shrunk), and one smaller (grown, where the cubic
// reaches past the part's edges and must repeat them, not read the
// picture's pixels beyond).
TEST(BorderJob, ACropIsFittedAsACopyOfThatPartWouldBe)
{
    const auto colour = [](int x, int y) { return RGB(x * 255 / 299, y * 255 / 199, (x * 7 + y * 13) % 256); };
    const TPicture picture = test::BitmapImage(300, 200, colour).Picture;
    for (const PictureArea crop : {PictureArea{37, 21, 263, 179}, PictureArea{101, 3, 40, 31}}) {
        const TPicture part = test::BitmapImage(crop.width, crop.height, [&](int x, int y) {
                                  return colour(crop.x + x, crop.y + y);
                              }).Picture;
        for (const FitChoice& fit : FitChoices()) {
            BorderSettings settings;
            settings.fit = fit.value;
            settings.dither = DitherMode::Diffusion;
            const BorderFrames whole = RenderBorder(part, settings);
            settings.crop = crop;
            const BorderFrames cropped = RenderBorder(picture, settings);
            ASSERT_TRUE(cropped.screen && whole.screen);
            EXPECT_EQ(*cropped.screen, *whole.screen) << fit.word << " of " << crop.width << " x " << crop.height;
            EXPECT_EQ(cropped.frames, whole.frames) << fit.word << " of " << crop.width << " x " << crop.height;
        }
    }
}

TEST(BorderJob, ACropMustLieInsideThePicture)
{
    const TPicture picture = Gradient();  // 300 x 200
    struct Case {
        PictureArea crop;
        bool inside;
    };
    const Case cases[] = {
        {{0, 0, 300, 200}, true},  {{299, 199, 1, 1}, true},   {{1, 0, 300, 200}, false},
        {{0, 1, 300, 200}, false}, {{0, 0, 301, 10}, false},   {{0, 0, 10, 201}, false},
        {{-1, 0, 10, 10}, false},  {{2147483647, 0, 1, 1}, false},
    };
    for (const Case& c : cases) {
        BorderSettings settings;
        settings.fit = FitMode::Contain;
        settings.crop = c.crop;
        const std::string words = std::to_string(c.crop.x) + "," + std::to_string(c.crop.y) + "," +
                                  std::to_string(c.crop.width) + "," + std::to_string(c.crop.height);
        if (c.inside) {
            EXPECT_NO_THROW(RenderBorder(picture, settings)) << words;
        } else {
            EXPECT_EQ(MessageOf<Exception>([&] { RenderBorder(picture, settings); }),
                      "The crop " + words + " does not lie inside the picture's 300 x 200 pixels")
                << words;
        }
    }
}

// The command line writes files and the web page makes bytes in memory:
// for every target both must be the same bytes.
TEST(BorderJob, FilesOnDiskAreTheBytesMadeInMemoryForEveryTarget)
{
    test::TempFolder folder;
    test::WriteFile("kestrin.dat", test::TwoFrameTemplate());
    test::WriteFile("test.bin", test::kFixtureLoader);
    const TPicture picture = Gradient();
    for (const BorderTarget& target : BorderTargets()) {
        for (const int frames : {1, 2}) {
            BorderSettings settings;
            settings.files = {"kestrin.dat", "test.bin", "out-" + std::string(target.word), {}};
            settings.outputNamed = true;
            settings.target = target.loader;
            settings.fit = FitMode::Contain;
            settings.frames = frames;
            if (SettingsProblem(settings))
                continue;
            std::vector<std::filesystem::path> written;
            JobReport report;
            report.wrote = [&](const std::filesystem::path& file) { written.push_back(file); };
            RunBorderJob(settings, picture, report);
            EXPECT_EQ(written, std::vector<std::filesystem::path>{settings.files.Output}) << target.word;
            const BorderFile inMemory = MakeBorderFile(target, RenderBorder(picture, settings),
                                                       test::TwoFrameTemplate(), test::kFixtureLoader);
            EXPECT_EQ(test::ReadFile(settings.files.Output), inMemory.bytes) << target.word << ", " << frames;
            if (target.loader) {
                // The page renders once, for no target, and makes any file.
                BorderSettings untargeted = settings;
                untargeted.target = nullptr;
                const BorderFile fromPage = MakeBorderFile(target, RenderBorder(picture, untargeted),
                                                           test::TwoFrameTemplate(), test::kFixtureLoader);
                EXPECT_EQ(fromPage.bytes, inMemory.bytes) << target.word;
            }
            EXPECT_EQ(inMemory.name, target.loader ? target.loader->defaultFile : kOutputFileName);
        }
    }
}

// The window reads its data files before it takes the picture, so a
// missing template is reported even for a picture it cannot take.
TEST(BorderJob, TheCartridgeTheWindowsWayReportsDataFilesBeforeThePicture)
{
    test::TempFolder folder;
    BorderSettings settings;
    settings.files = {"missing.dat", "test.bin", "border.ds.gba", {}};
    const std::string message =
        MessageOf<Exception>([&] { RunBorderJob(settings, test::NonBitmapImage().Picture); });
    EXPECT_TRUE(test::StartsWith(message, "Cannot open file missing.dat")) << message;
    EXPECT_FALSE(std::filesystem::exists("border.ds.gba"));

    settings.preview = "preview.png";
    EXPECT_EQ(MessageOf<EInvalidOperation>([&] { RunBorderJob(settings, test::NonBitmapImage().Picture); }),
              MessageOf<EInvalidOperation>([] { CaptureBorderRaster(test::NonBitmapImage().Picture); }))
        << "a preview takes the picture first, before any file opens";
    EXPECT_EQ(test::FolderEntries("."), std::vector<std::string>{});
}

TEST(BorderJob, TwoFramesAreMadeOnlyIntoTheCartridge)
{
    BorderFrames two;
    two.frames.resize(2);
    const std::string message = MessageOf<Exception>([&] {
        MakeBorderFile(*BorderTargetNamed("gbarunner2"), two, test::MakeRasterTemplate(), test::kFixtureLoader);
    });
    BorderSettings settings;
    settings.frames = 2;
    settings.target = Loader("gbarunner2");
    EXPECT_EQ(message, *SettingsProblem(settings));
}

}  // namespace
}  // namespace tamarell
