// A border request's one validation, held to the whole request (each loader
// named checked for itself, the loaders a card will show by the rules any
// loader keeps), and what the page asks of the core beside it.
#include "job/BorderRequest.h"

#include <gtest/gtest.h>

#include <ostream>

namespace tamarell {

// A refusal as a failed expectation shows it.
void PrintTo(const Refusal& refusal, std::ostream* os)
{
    *os << "rule " << static_cast<int>(refusal.rule) << " (" << (refusal.target ? refusal.target->name : "") << ", "
        << refusal.name << ", " << refusal.path << ")";
}

namespace {

// The word must be in the list of targets, since the result of the lookup is dereferenced here
// unchecked.
const LoaderTarget* Loader(std::string_view word) { return BorderTargetNamed(word)->loader; }

// The whole Refusal is expected, with the loader and the file name it carries, so a case fails
// when the right rule is given for the wrong loader.
struct RequestCase {
    const char* what;
    void (*set)(BorderRequest&);
    std::optional<Refusal> problem;
};

// Each case starts from a default request. A Refusal written with the rule alone expects the other
// details to be empty, which means the request as a whole is refused and not one loader in it.
const RequestCase kRequestCases[] = {
    {"the cartridge", [](BorderRequest&) {}, std::nullopt},
    {"a theme for the cartridge", [](BorderRequest& r) { r.settings.theme = "zelda"; },
     Refusal{RefusalRule::CardSettingsNeedLoader}},

    // Several loaders: each is held to its own rules, and they to each other.
    {"a theme for a list that holds a loader with themes, on a card", [](BorderRequest& r) {
         // One loader with themes is enough for the list: gbarunner2 has none, and it does not
         // cause a refusal.
         r.loaders = {Loader("akmenu"), Loader("gbarunner2")};
         r.settings.sdRoot = "card";
         r.settings.theme = "zelda";
     },
     std::nullopt},
    {"a theme for a list without a loader that has themes", [](BorderRequest& r) {
         // The refusal names no loader, since the fault lies with the list: a single loader with
         // themes in it would have made the theme allowed.
         r.loaders = {Loader("twilight"), Loader("gbarunner2")};
         r.settings.sdRoot = "card";
         r.settings.theme = "zelda";
     },
     Refusal{RefusalRule::ThemeNeedsThemedLoader}},
    {"games for a list with a loader that keeps none, not on a card", [](BorderRequest& r) {
         // Games differ from a theme here, as every loader in the list must keep borders per game.
         // The first one does, so the refusal names the second.
         r.loaders = {Loader("gbarunner2"), Loader("twilight")};
         r.settings.games = {"a.gba"};
     },
     Refusal{RefusalRule::NoBorderPerGame, Loader("twilight")}},
    {"two loaders of one file name beside each other", [](BorderRequest& r) {
         // Both write gbaframe.bmp by default, and without a card the files would land beside each
         // other. The refusal names the later loader of the two, and the file name they share.
         r.loaders = {Loader("akmenu"), Loader("exploader")};
     },
     Refusal{RefusalRule::SameFileTwice, Loader("exploader"), std::string(Loader("exploader")->defaultFile)}},
    {"the same two loaders on a card", [](BorderRequest& r) {
         // On a card their folders differ, the theme's folder for akmenu and the top folder for
         // exploader, so the shared name does no harm.
         r.loaders = {Loader("akmenu"), Loader("exploader")};
         r.settings.sdRoot = "card";
     },
     std::nullopt},
    {"a preview of several loaders", [](BorderRequest& r) {
         r.loaders = {Loader("twilight"), Loader("gbarunner2")};
         r.settings.preview = "p.png";
     },
     Refusal{RefusalRule::PreviewNeedsOneLoader}},
    {"one output file for several loaders", [](BorderRequest& r) {
         r.loaders = {Loader("twilight"), Loader("gbarunner2")};
         r.settings.outputNamed = true;
     },
     Refusal{RefusalRule::OneFileNeedsOneLoader}},

    // The loaders found on a card: whichever they are.
    {"two frames for the loaders a card shows", [](BorderRequest& r) {
         // No loader is named, so which ones will be written is not known yet. Two frames can be
         // refused all the same, because a loader takes one.
         r.settings.sdRoot = "card";
         r.settings.frames = 2;
     },
     Refusal{RefusalRule::TwoFramesForLoader}},
    {"games and a theme for the loaders a card shows", [](BorderRequest& r) {
         // A theme alone is accepted in the next case, so it is the games beside it that cause
         // this refusal.
         r.settings.sdRoot = "card";
         r.settings.games = {"a.gba"};
         r.settings.theme = "zelda";
     },
     Refusal{RefusalRule::ThemeWithGames}},
    {"a theme for the loaders a card shows", [](BorderRequest& r) {
         // Accepted although no loader is known yet: whether one on the card has themes cannot be
         // told from the request.
         r.settings.sdRoot = "card";
         r.settings.theme = "zelda";
     },
     std::nullopt},
    {"a preview of the loaders a card shows", [](BorderRequest& r) {
         // A card may show several loaders, so a preview is refused here just as it is for a list
         // of several.
         r.settings.sdRoot = "card";
         r.settings.preview = "p.png";
     },
     Refusal{RefusalRule::PreviewNeedsOneLoader}},

    // A library.
    {"a library without a card", [](BorderRequest& r) { r.gameArt = "art"; }, Refusal{RefusalRule::LibraryNeedsCard}},
    {"a library with games named", [](BorderRequest& r) {
         // The card is set in this case and those below it, so that LibraryNeedsCard is out of the
         // way and the later rule is the one reported.
         r.gameArt = "art";
         r.settings.sdRoot = "card";
         r.settings.games = {"a.gba"};
     },
     Refusal{RefusalRule::LibraryFindsGames}},
    {"a library with a preview", [](BorderRequest& r) {
         r.gameArt = "art";
         r.settings.sdRoot = "card";
         r.settings.preview = "p.png";
     },
     Refusal{RefusalRule::LibraryWritesEveryFile}},
    {"a library with a theme", [](BorderRequest& r) {
         r.gameArt = "art";
         r.settings.sdRoot = "card";
         r.settings.theme = "zelda";
     },
     Refusal{RefusalRule::LibraryWithTheme}},
    {"a library with a dither", [](BorderRequest& r) {
         // A dither is a setting of the picture and not of where files go, so a library accepts
         // it.
         r.gameArt = "art";
         r.settings.sdRoot = "card";
         r.settings.dither = DitherMode::Ordered;
     },
     std::nullopt},
    {"a library of two frames", [](BorderRequest& r) {
         // A library makes files for loaders, so the rule is the same one that refuses two frames
         // for a loader.
         r.gameArt = "art";
         r.settings.sdRoot = "card";
         r.settings.frames = 2;
     },
     Refusal{RefusalRule::TwoFramesForLoader}},
};

TEST(BorderRequest, EveryRuleIsCheckedAgainstTheWholeRequest)
{
    for (const RequestCase& c : kRequestCases) {
        BorderRequest request;
        c.set(request);
        // An accepted request compares as nullopt. On a failure, PrintTo above shows the rule's
        // number and the details, which tells two refusals by the same rule apart.
        EXPECT_EQ(RequestProblem(request), c.problem) << c.what;
    }
}

TEST(BorderRequest, TheDestinationIsWhatTheRequestNames)
{
    // One request is built up step by step, so each line also shows which setting outweighs those
    // before it: a card wins over named loaders, and a library wins over the card.
    BorderRequest request;
    EXPECT_EQ(DestinationOf(request), Destination::Cartridge);
    request.loaders = {Loader("twilight")};
    EXPECT_EQ(DestinationOf(request), Destination::LoaderFiles);
    request.settings.sdRoot = "card";
    EXPECT_EQ(DestinationOf(request), Destination::Card);
    request.loaders.clear();
    EXPECT_EQ(DestinationOf(request), Destination::Card) << "the loaders found on the card";
    request.gameArt = "art";
    EXPECT_EQ(DestinationOf(request), Destination::Library);
}

TEST(BorderRequest, ItsCommandLineGivesWhatIsNotTheDefault)
{
    struct Case {
        const char* what;
        void (*set)(BorderRequest&);
        std::vector<std::string> words;
    };
    // The words are separate arguments, not one line of text, so "night sky" stays a single word
    // without quotes. Several loaders become one word joined by commas. The order of the options
    // is part of what is compared, with the picture last.
    const Case cases[] = {
        {"the sample frame as the window takes it", [](BorderRequest&) {}, {}},
        {"a loader, fitted and cropped", [](BorderRequest& r) {
             r.loaders = {Loader("gbarunner2")};
             r.settings.fit = FitMode::Cover;
             // Written as x, y, width and height, the same order as in PictureArea.
             r.settings.crop = PictureArea{10, 20, 300, 225};
             r.settings.dither = DitherMode::Diffusion;
             r.settings.picture = "photo.jpg";
         },
         {"--target", "gbarunner2", "--fit", "cover", "--crop", "10,20,300,225", "--dither", "diffusion",
          "photo.jpg"}},
        {"two frames, whose dither goes without saying, on a background", [](BorderRequest& r) {
             r.settings.fit = FitMode::Contain;
             // Two frames imply this dither, so it is left out of the words although it is set.
             r.settings.dither = DitherMode::None;
             r.settings.frames = 2;
             // Written back in lower case with two digits to a channel, in the form
             // BackgroundNamed reads.
             r.settings.background = RGB(0x12, 0xAB, 0xF0);
             // A name that begins with a dash would be read as an option, so "--" is put before
             // it. The other cases have no such name and no "--".
             r.settings.picture = "-dash.png";
         },
         {"--fit", "contain", "--frames", "2", "--background", "#12abf0", "--", "-dash.png"}},
        {"several loaders", [](BorderRequest& r) { r.loaders = {Loader("twilight"), Loader("exploader")}; },
         {"--target", "twilight,exploader"}},
        {"loaders on a card with a theme, the picture turned and mirrored", [](BorderRequest& r) {
             r.loaders = {Loader("twilight"), Loader("akmenu")};
             r.settings.sdRoot = "SD_CARD";
             r.settings.theme = "night sky";
             r.settings.fit = FitMode::Cover;
             // The turn is counted in quarters: 3 x 90 gives the 270 after --rotate. The mirroring
             // is a word of its own, without a value.
             r.settings.turn = PictureTurn{3, true};
             r.settings.picture = "photo.jpg";
         },
         {"--target", "twilight,akmenu", "--sd-root", "SD_CARD", "--theme", "night sky", "--fit", "cover", "--rotate",
          "270", "--mirror", "photo.jpg"}},
    };
    for (const Case& c : cases) {
        BorderRequest request;
        c.set(request);
        EXPECT_EQ(CommandLineWords(request), c.words) << c.what;
    }
}

TEST(BorderRequest, TwoFramesAreForTheCartridgeUndithered)
{
    EXPECT_FALSE(FramesFixTargetAndDither(1));
    EXPECT_TRUE(FramesFixTargetAndDither(2));
}

// A photo (larger than the screen) is covered and diffused; a smaller
// picture is centred by whole pixels, its colours kept.
TEST(BorderRequest, APictureLargerThanTheScreenIsCoveredAndDiffusedByDefault)
{
    struct Case {
        int width, height;
        FitMode fit;
        DitherMode dither;
    };
    // 256 x 192 is the DS's screen, and a picture of exactly that size still counts as small.
    // Going over in one direction is enough: 257 x 10 and 10 x 193 are both larger, though the
    // other side is tiny.
    const Case cases[] = {
        {256, 192, FitMode::Pixel, DitherMode::None},
        {100, 50, FitMode::Pixel, DitherMode::None},
        {257, 10, FitMode::Cover, DitherMode::Diffusion},
        {10, 193, FitMode::Cover, DitherMode::Diffusion},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DefaultFit(c.width, c.height), c.fit) << c.width << " x " << c.height;
        EXPECT_EQ(DefaultDither(c.width, c.height), c.dither) << c.width << " x " << c.height;
    }
}

TEST(BorderRequest, TheVisiblePartOfEachFit)
{
    struct Case {
        FitMode fit;
        int width, height;
        VisiblePart part;
        // Rows that leave this out are measured on the DS's screen.
        const Screen* screen = &kDsScreen;
    };
    // Cover keeps the largest middle part with the screen's shape: at 4:3, 480 high gives 640
    // wide, and (1000 - 640) / 2 = 180 is cut from the left. At 5:3 the same picture keeps 800 and
    // loses 100. Pixel centres by its own pixels, so 600 wide on 256 starts at (600 - 256) / 2 =
    // 172. With None and Pixel, a side shorter than the screen is kept whole, as the height of 100
    // shows.
    const Case cases[] = {
        {FitMode::Contain, 640, 480, {0, 0, 640, 480}},
        {FitMode::Stretch, 100, 900, {0, 0, 100, 900}},
        {FitMode::Cover, 1000, 480, {180, 0, 640, 480}},     // wider than the screen: its middle
        {FitMode::Cover, 512, 768, {0, 192, 512, 384}},      // taller: its middle band
        {FitMode::None, 640, 100, {0, 0, 256, 100}},         // the top-left screenful
        {FitMode::Pixel, 100, 50, {0, 0, 100, 50}},          // doubled, all of it shows
        {FitMode::Pixel, 600, 100, {172, 0, 256, 100}},      // at its own size, the middle
        // The 3DS top screen's 5:3.
        {FitMode::Cover, 1000, 480, {100, 0, 800, 480}, &kTopScreen3ds},
        {FitMode::Cover, 500, 900, {0, 300, 500, 300}, &kTopScreen3ds},
        {FitMode::None, 640, 100, {0, 0, 400, 100}, &kTopScreen3ds},
        {FitMode::Pixel, 600, 100, {100, 0, 400, 100}, &kTopScreen3ds},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VisiblePartOf(c.fit, c.width, c.height, *c.screen), c.part)
            << "fit " << static_cast<int>(c.fit) << ", " << c.width << " x " << c.height << " on " << c.screen->name;
}

}  // namespace
}  // namespace tamarell
