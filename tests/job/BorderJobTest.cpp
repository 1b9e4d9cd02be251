#include "job/BorderJob.h"

#include "files/Exception.h"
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

namespace tamarell {
namespace {

TEST(BorderJob, AMetafileTooCostlyToDrawOnTheScreenNamesItsFile)
{
    // 20,000 rectangles over the whole of a picture of one pixel: cheap to
    // paint at its own size, past the painting budget over the screen.
    tools::EmfWriter writer({0, 0, 0, 0}, {0, 0, 0, 0});
    for (int i = 0; i < 20000; ++i)
        writer.Record(43, {0, 0, 1, 1});  // a rectangle
    const tools::Bytes flood = writer.Finish();
    BorderSettings settings;
    settings.fit = FitMode::Stretch;
    TPicture byContent;
    byContent.LoadFromBytesByContent("shapes.emf", flood);
    EXPECT_EQ(test::MessageOf<EInvalidGraphic>([&] { RenderBorder(byContent, settings); }),
              "shapes.emf: Metafile is not valid");
    // Loaded the window's way, the window's words.
    TPicture byName;
    byName.LoadFromBytes("emf", flood);
    EXPECT_EQ(test::MessageOf<EInvalidGraphic>([&] { RenderBorder(byName, settings); }), "Metafile is not valid");
}

}  // namespace
}  // namespace tamarell
