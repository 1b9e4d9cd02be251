/*
 * Runs the border job from settings to finished bytes. SettingsProblem refuses settings that
 * contradict each other, RenderBorder turns a picture into one or two frames, and MakeBorderFile
 * or RunBorderJob puts those frames into a target's file. Most results are checked against the
 * same steps called one by one, such as FitGraphic and then DitherBorder, so the tests pin how the
 * steps are joined and not fixed pixel values. Others pin which error comes first, and how large a
 * photo is decoded before it is fitted.
 */
#include "job/BorderJob.h"

#include "files/Exception.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Messages.h"
#include "tests/support/TempFolder.h"
#include "tools/PictureWriters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace tamarell {
namespace {

using test::MessageOf;

// A bitmap with colours that truncation, dithering and palettes treat
// differently, so that a wrong pipeline gives other bytes.
TPicture Gradient()
{
    // Red and green run over their whole range, 0 to 255, across the 300 x 200 pixels. Blue is the
    // sum of x and y, which reaches 498, so it wraps at 256 and gives a hard edge among the smooth
    // shades.
    return test::BitmapImage(300, 200, [](int x, int y) { return RGB(x * 255 / 299, y * 255 / 199, (x + y) % 256); })
        .Picture;
}

// One change to default settings and the rule it should break, or nullopt when the settings are
// accepted. The change is a plain function pointer, so the lambdas in the table cannot capture
// anything.
struct ProblemCase {
    const char* what;
    void (*set)(BorderSettings&);
    std::optional<RefusalRule> problem;
};

// The word must be one in the list: BorderTargetNamed gives null for others, and the result is
// dereferenced here. For "cartridge" the result is itself null, since that target has no loader.
const LoaderTarget* Loader(std::string_view word) { return BorderTargetNamed(word)->loader; }

// Where a case could break more than one rule, the expected one also pins which is reported. The
// accepted cases stand beside refused ones that differ by a setting, so they show where a rule
// stops.
const ProblemCase kProblemCases[] = {
    {"the cartridge as the window makes it", [](BorderSettings&) {}, std::nullopt},
    {"a background without a conversion", [](BorderSettings& s) { s.background = RGB(1, 2, 3); },
     RefusalRule::BackgroundNeedsConversion},
    {"a background with a fit", [](BorderSettings& s) {
         // The same background as in the case above: the fit is what makes it a conversion, and so
         // makes the background allowed.
         s.background = RGB(1, 2, 3);
         s.fit = FitMode::Contain;
     },
     std::nullopt},
    {"two frames for a loader", [](BorderSettings& s) {
         s.frames = 2;
         s.target = Loader("twilight");
     },
     RefusalRule::TwoFramesForLoader},
    {"two frames with a dither", [](BorderSettings& s) {
         s.frames = 2;
         s.dither = DitherMode::Ordered;
     },
     RefusalRule::TwoFramesWithDither},
    {"two frames with no dither", [](BorderSettings& s) {
         // A dither set to None is not the same as one left unset, but neither conflicts with two
         // frames.
         s.frames = 2;
         s.dither = DitherMode::None;
     },
     std::nullopt},
    {"a crop without a conversion", [](BorderSettings& s) { s.crop = PictureArea{0, 0, 10, 10}; },
     RefusalRule::CropNeedsConversion},
    {"a crop of no width", [](BorderSettings& s) {
         s.fit = FitMode::Cover;
         s.crop = PictureArea{0, 0, 0, 10};
     },
     RefusalRule::CropEmpty},
    {"a crop of no height, dithered", [](BorderSettings& s) {
         // No fit is set here. The dither alone counts as a conversion, so the crop is allowed as
         // such and is refused for its height of 0.
         s.dither = DitherMode::Ordered;
         s.crop = PictureArea{5, 5, 10, 0};
     },
     RefusalRule::CropEmpty},
    {"a crop with two frames", [](BorderSettings& s) {
         // Two frames alone are a conversion too, so this crop needs neither a fit nor a dither.
         s.frames = 2;
         s.crop = PictureArea{5, 5, 10, 10};
     },
     std::nullopt},
    {"a preview scale without a preview", [](BorderSettings& s) { s.previewScale = 2; },
     RefusalRule::PreviewScaleNeedsPreview},
    {"games for the cartridge", [](BorderSettings& s) { s.games = {"a.gba"}; },
     RefusalRule::CardSettingsNeedLoader},
    {"one named output for many games", [](BorderSettings& s) {
         // One game is enough to be refused, since its border would be a second file beside the
         // one named output.
         s.target = Loader("gbarunner2");
         s.outputNamed = true;
         s.games = {"a.gba"};
     },
     RefusalRule::OneFileWithGamesOrCard},
    {"games for a loader without per-game borders", [](BorderSettings& s) {
         s.target = Loader("twilight");
         s.games = {"a.gba"};
     },
     RefusalRule::NoBorderPerGame},
    {"a theme without an SD card", [](BorderSettings& s) {
         // This loader does have themes, as its folder on the card shows, so what is lacking is
         // the card.
         s.target = Loader("akmenu");
         s.theme = "zelda";
     },
     RefusalRule::ThemeNeedsThemedLoader},
    {"a theme for a loader without themes", [](BorderSettings& s) {
         s.target = Loader("exploader");
         s.sdRoot = "card";
         s.theme = "zelda";
     },
     RefusalRule::ThemeNeedsThemedLoader},
};

TEST(BorderJob, EachRuleBetweenSettingsIsRefusedByItsRule)
{
    for (const ProblemCase& c : kProblemCases) {
        BorderSettings settings;
        c.set(settings);
        const std::optional<Refusal> problem = SettingsProblem(settings);
        // Only the rule is compared, not the other details a Refusal carries. The nullopt branch
        // lets an accepted case compare equal to an expected nullopt.
        EXPECT_EQ(problem ? std::optional(problem->rule) : std::nullopt, c.problem) << c.what;
    }
}

TEST(BorderJob, WithoutAConversionThePictureIsTakenAsTheWindowTakesIt)
{
    const TPicture picture = Gradient();
    // Default settings have neither a fit nor a dither and ask for one frame, so the picture goes
    // the way of CaptureBorderRaster and no screen picture is made.
    const BorderFrames made = RenderBorder(picture, BorderSettings{});
    ASSERT_EQ(made.frames.size(), 1u);
    EXPECT_EQ(made.frames[0], CaptureBorderRaster(picture));
    EXPECT_FALSE(made.screen) << "no fitted picture to measure against";

    // Both sides are messages caught from a refusal, so the wording can change without a change
    // here, as long as the two ways still agree.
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
    // Black is the background when none is set, as the last argument shows.
    EXPECT_EQ(*one.screen, FitGraphic(*picture.Graphic(), FitMode::Cover, RGB(0, 0, 0)));
    EXPECT_EQ(one.frames[0], DitherBorder(*one.screen, DitherMode::Diffusion));
    EXPECT_EQ(one.remap, PaletteRemap::Diffusion) << "palettes follow the dither";

    // The dither has to go before two frames are asked for, because SettingsProblem refuses the
    // two together. The fit stays as it was.
    settings.dither.reset();
    settings.frames = 2;
    settings.background = RGB(10, 20, 30);
    const BorderFrames two = RenderBorder(picture, settings);
    ASSERT_EQ(two.frames.size(), 2u);
    // Two frames are made together from one fitted picture by DitherTwoFrames, not by dithering
    // that picture twice.
    const TwoFrames expected = DitherTwoFrames(FitGraphic(*picture.Graphic(), FitMode::Cover, RGB(10, 20, 30)));
    EXPECT_EQ(two.frames[0], expected.first);
    EXPECT_EQ(two.frames[1], expected.second);
}

// A photo decoded only as large as its fit needs looks as the whole photo
// fitted does: within a level on average, and never far off anywhere.
TEST(BorderJob, APhotoDecodedForItsFitLooksAsTheWholePhotoFitted)
{
    // Smooth shading with fine detail over it, as a photo has: a pattern of
    // a few pixels' period, up to 11 levels either way.
    const Bytes photo = tools::MakeJpeg(2400, 1600, [](int x, int y) {
        // The remainder is 0 to 22, so the detail is -11 to 11. The clamp below keeps a channel
        // within 0 to 255 where the shading is near either end, so the detail cannot wrap from
        // black to white.
        const int detail = (x * 7 + y * 13) % 23 - 11;
        auto channel = [&](int v) { return static_cast<unsigned>(std::clamp(v + detail, 0, 255)); };
        return RGB(channel(x * 255 / 2399), channel(y * 255 / 1599), channel(128 + (x - y) / 40));
    }, {.quality = 90});
    TPicture whole;
    whole.LoadFromBytesByContent("photo.jpg", photo);
    for (const FitMode fit : {FitMode::Contain, FitMode::Cover, FitMode::Stretch}) {
        SCOPED_TRACE(static_cast<int>(fit));
        BorderSettings settings;
        settings.fit = fit;
        // The size is worked out from the settings alone, before a picture is loaded, so that the
        // decoder can be told of it.
        const std::optional<ShownSize> shown = ShownSizeFor(settings);
        ASSERT_TRUE(shown);
        TPicture shrunk;
        shrunk.LoadFromBytesByContent("photo.jpg", photo, shown);
        // Without this the test would also pass if the photo were decoded whole both times. Here
        // the shrunk width must be below 1200.
        EXPECT_LT(shrunk.Width(), whole.Width() / 2) << "decoded smaller";
        // The 0 is black, the background RenderBorder uses when none is set. Contain leaves bars
        // of it, since 2400 x 1600 is 3:2 and the screen is 4:3, so the two pictures must agree on
        // it.
        const ScreenPicture expected = FitGraphic(*whole.Graphic(), fit, 0);
        const ScreenPicture fitted = *RenderBorder(shrunk, settings).screen;
        double total = 0;
        int worst = 0;
        for (std::size_t i = 0; i < fitted.size(); ++i) {
            // A pixel holds its three channels in 8 bits each, at shifts 0, 8 and 16. They are
            // compared one by one, as a difference between whole pixel values would weigh the
            // channels unequally.
            for (int shift : {0, 8, 16}) {
                const int d = std::abs(static_cast<int>((fitted[i] >> shift) & 0xFF) -
                                       static_cast<int>((expected[i] >> shift) & 0xFF));
                total += d;
                worst = std::max(worst, d);
            }
        }
        // The sum runs over three channels of each pixel, hence the 3.0. The average catches a
        // shift of the whole picture, and the bound on the worst channel catches a single bad spot
        // that the average would hide.
        EXPECT_LE(total / (3.0 * static_cast<double>(fitted.size())), 1.0);
        EXPECT_LE(worst, 12);
    }
    BorderSettings own;
    own.fit = FitMode::Pixel;
    EXPECT_FALSE(ShownSizeFor(own)) << "pixel art keeps its own pixels";
    own.fit.reset();
    own.dither = DitherMode::Diffusion;
    EXPECT_FALSE(ShownSizeFor(own)) << "without a fit the top-left pixels show at their own size";
    own.fit = FitMode::Cover;
    // This crop covers the whole photo and still rules out a smaller decode: the test is whether a
    // crop is set, not how much it takes away.
    own.crop = PictureArea{0, 0, 2400, 1600};
    EXPECT_FALSE(ShownSizeFor(own)) << "a crop is counted in the picture's own pixels";
}

// A JPEG file with an EXIF block in an APP1 segment saying `orientation`.
Bytes WithOrientation(Bytes jpeg, std::uint8_t orientation)
{
    // Little-endian TIFF header, a directory of one entry: Orientation
    // (0x0112), one SHORT.
    const Bytes block = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, orientation, 0, 0, 0, 0, 0, 0, 0};
    // A JPEG segment's length counts its own two bytes but not the marker: 2, then 6 for "Exif"
    // and two zeros, then the 26 of the block, which makes 34. That fits the low byte, so the high
    // byte can stay 0. A block of more than 247 bytes would need both.
    Bytes segment = {0xFF, 0xE1, 0, static_cast<std::uint8_t>(2 + 6 + block.size()), 'E', 'x', 'i', 'f', 0, 0};
    segment.insert(segment.end(), block.begin(), block.end());
    // The first two bytes of a JPEG are its start marker, which has to stay in front, so the
    // segment goes in right after it.
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

// A photo turned a quarter by EXIF is measured against the screen as it is
// shown: its stored width is then the shown height.
TEST(BorderJob, APhotoTurnedAQuarterIsDecodedForItsShownShape)
{
    // Four times as wide as high, so that taking the stored shape for the shown one would give a
    // clearly different size. x / 16 stays within 0 to 249.
    const Bytes stored = tools::MakeJpeg(4000, 1000, [](int x, int) { return RGB(x / 16, 100, 100); });
    BorderSettings settings;
    settings.fit = FitMode::Contain;
    TPicture upright, asStored;
    upright.LoadFromBytesByContent("portrait.jpg", WithOrientation(stored, 6), ShownSizeFor(settings));
    asStored.LoadFromBytesByContent("landscape.jpg", stored, ShownSizeFor(settings));
    // Shown 1000 x 4000, contained 48 x 192: 1/8 still leaves 125 x 500.
    EXPECT_EQ(upright.Width(), 125);
    // 1/8 gives 125 x 500 here, more than twice the 48 x 192 it is fitted to.
    EXPECT_EQ(upright.Height(), 500);
    // Shown 4000 x 1000, contained 256 x 64: 2/8 is the least, 1000 x 250.
    EXPECT_EQ(asStored.Width(), 1000);
    // 1/8 would give 500 x 125, which is less than twice 256 x 64.
    EXPECT_EQ(asStored.Height(), 250);
}

// A crop is fitted as a copy of that part would be, for every fit: a part
// larger than the screen (shrunk), and one smaller (grown, where the cubic
// reaches past the part's edges and must repeat them, not read the
// picture's pixels beyond).
TEST(BorderJob, ACropIsFittedAsACopyOfThatPartWouldBe)
{
    // The colour depends on the position alone, so a part can be drawn on its own by adding the
    // crop's corner to x and y, with no pixels copied out of the larger picture.
    const auto colour = [](int x, int y) { return RGB(x * 255 / 299, y * 255 / 199, (x * 7 + y * 13) % 256); };
    const TPicture picture = test::BitmapImage(300, 200, colour).Picture;
    // The first part ends exactly at the picture's right and bottom edges (37 + 263 = 300, 21 +
    // 179 = 200). The second has other pixels of the picture on all four sides, which shows up a
    // read past its edges.
    for (const PictureArea crop : {PictureArea{37, 21, 263, 179}, PictureArea{101, 3, 40, 31}}) {
        const TPicture part = test::BitmapImage(crop.width, crop.height, [&](int x, int y) {
                                  return colour(crop.x + x, crop.y + y);
                              }).Picture;
        for (const FitChoice& fit : FitChoices()) {
            BorderSettings settings;
            settings.fit = fit.value;
            // The dither makes the settings a conversion. Diffusion also carries a pixel's error
            // on to its neighbours, so a small difference in the fitted picture can spread through
            // the frame.
            settings.dither = DitherMode::Diffusion;
            // Rendered before the crop is set, since the crop is counted in the larger picture's
            // pixels and not in those of the part.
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
    // Inside includes touching the edge: the last pixel, 299,199 of 1 x 1, is accepted, while 1 +
    // 300 = 301 is one too many. In the last case x + width is more than a 32-bit int holds, so
    // the bounds check must not rely on that sum in an int.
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
            // Combinations the rules refuse, such as two frames for a loader, have no file to
            // compare. The cartridge is compared with one frame and with two.
            if (SettingsProblem(settings))
                continue;
            std::vector<std::filesystem::path> written;
            JobReport report;
            report.wrote = [&](const std::filesystem::path& file) { written.push_back(file); };
            RunBorderJob(settings, picture, report);
            // Exactly one file is reported, under the output name from the settings.
            EXPECT_EQ(written, std::vector<std::filesystem::path>{settings.files.Output}) << target.word;
            const BorderFile inMemory = MakeBorderFile(target, RenderBorder(picture, settings),
                                                       test::TwoFrameTemplate(), test::kFixtureLoader);
            EXPECT_EQ(test::ReadFile(settings.files.Output), inMemory.bytes) << target.word << ", " << frames;
            if (target.loader) {
                // The page renders once for each screen, for no target on
                // the DS's, and makes any file of that screen.
                BorderSettings untargeted = settings;
                // On the DS's screen a render without a target must give the same file. A loader
                // for another screen keeps its target, since the target decides the size the
                // picture is fitted to.
                if (*target.loader->screen == kDsScreen)
                    untargeted.target = nullptr;
                const BorderFile fromPage = MakeBorderFile(target, RenderBorder(picture, untargeted),
                                                           test::TwoFrameTemplate(), test::kFixtureLoader);
                EXPECT_EQ(fromPage.bytes, inMemory.bytes) << target.word;
            }
            // The name made in memory is the target's default, whatever output name the settings
            // hold.
            EXPECT_EQ(inMemory.name, target.loader ? target.loader->defaultFile : kOutputFileName);
        }
    }
}

// The window reads its data files before it takes the picture, so a
// missing template is reported even for a picture it cannot take.
TEST(BorderJob, TheCartridgeTheWindowsWayReportsDataFilesBeforeThePicture)
{
    // Both the template and the picture are bad here, so the message shows which of them is
    // reached first.
    test::TempFolder folder;
    BorderSettings settings;
    settings.files = {"missing.dat", "test.bin", "border.ds.gba", {}};
    const std::string message =
        MessageOf<Exception>([&] { RunBorderJob(settings, test::NonBitmapImage().Picture); });
    EXPECT_TRUE(test::StartsWith(message, "Cannot open file missing.dat")) << message;
    EXPECT_FALSE(std::filesystem::exists("border.ds.gba"));

    // With a preview asked for, the same settings fail on the picture instead, although the
    // template is still missing.
    settings.preview = "preview.png";
    EXPECT_EQ(MessageOf<EInvalidOperation>([&] { RunBorderJob(settings, test::NonBitmapImage().Picture); }),
              MessageOf<EInvalidOperation>([] { CaptureBorderRaster(test::NonBitmapImage().Picture); }))
        << "a preview takes the picture first, before any file opens";
    // Neither refusal leaves a border or a preview behind, not even an empty or half-written file.
    EXPECT_EQ(test::FolderEntries("."), std::vector<std::string>{});
}

TEST(BorderJob, TwoFramesAreMadeOnlyIntoTheCartridge)
{
    BorderFrames two;
    // The frames are left empty: the refusal depends on how many there are, not on their pixels.
    two.frames.resize(2);
    std::optional<Refusal> refused;
    // Caught by hand, because the Refusal inside the exception is needed afterwards to compare its
    // rule.
    try {
        MakeBorderFile(*BorderTargetNamed("gbarunner2"), two, test::MakeRasterTemplate(), test::kFixtureLoader);
    } catch (const ERefused& error) {
        refused = error.refusal();
    }
    BorderSettings settings;
    settings.frames = 2;
    settings.target = Loader("gbarunner2");
    ASSERT_TRUE(refused) << "two frames are refused for a loader's file by the rule the settings break";
    EXPECT_EQ(refused->rule, SettingsProblem(settings)->rule);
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
    // The cost grows with the area painted, and Stretch makes each of these rectangles cover the
    // whole screen instead of one pixel.
    for (int i = 0; i < 20000; ++i)
        writer.Record(43, {0, 0, 1, 1});  // a rectangle
    const tools::Bytes flood = writer.Finish();
    BorderSettings settings;
    settings.fit = FitMode::Stretch;
    TPicture byContent;
    byContent.LoadFromBytesByContent("shapes.emf", flood);
    // Loading succeeds, and the error comes from drawing in RenderBorder. The picture therefore
    // has to remember the name it was loaded under, so that the message can begin with it.
    EXPECT_EQ(test::MessageOf<EInvalidGraphic>([&] { RenderBorder(byContent, settings); }),
              "shapes.emf: Metafile is not valid");
    // Loaded the window's way, the window's words.
    TPicture byName;
    // Here the first argument is only the kind of picture, "emf", so there is no file name to put
    // in front of the message.
    byName.LoadFromBytes("emf", flood);
    EXPECT_EQ(test::MessageOf<EInvalidGraphic>([&] { RenderBorder(byName, settings); }), "Metafile is not valid");
}

}  // namespace
}  // namespace tamarell
