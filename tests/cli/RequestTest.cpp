// Every command line that asks for a loader's border is one request and
// takes one path: each picture kind gives the same bytes whichever
// destination the command line names, a card's settings that turn borders
// off are reported on each, and every failing picture is named on each.
#include "card/CardSettings.h"
#include "targets/GameCode.h"
#include "targets/LoaderTargets.h"
#include "tests/support/CliRun.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempFolder.h"
#include "tools/BmpWriter.h"
#include "tools/PictureWriters.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace tamarell {
namespace {

// The cases name files deep in folders that no other step creates, such as
// card/_gba/gbarunner2.ini, so the write has to make the parent folders too.
void WriteText(const std::filesystem::path& file, std::string_view text) { test::WriteFileAndFolders(file, text); }

void WriteBytes(const std::filesystem::path& file, const Bytes& bytes) { test::WriteFileAndFolders(file, bytes); }

// Gives 192 zero bytes with the game code copied in at kGameCodeOffset. The copy checks no bounds,
// so the code must fit between that offset and the end.
Bytes Rom(std::string_view code)
{
    Bytes rom(0xC0, 0);
    std::copy(code.begin(), code.end(), rom.begin() + kGameCodeOffset);
    return rom;
}

// The scales reach 255 at the last column and row of a 640 x 480 photo: 639 * 255 / 639 and 479 *
// 255 / 479. The third channel steps by 7 per column and 3 per row and wraps at 256, so
// neighbouring pixels differ and a different decoding or scaling shows in the bytes.
std::uint32_t Rgba(int x, int y) { return 0xFF000000u | RGB(x * 255 / 639, y * 255 / 479, (x * 7 + y * 3) % 256); }
// The same picture without the top byte, so that the JPEG kinds start from the colours the other
// kinds start from.
TColor Colour(int x, int y) { return Rgba(x, y) & 0xFFFFFF; }

// A photo larger than the screen on both sides, so that a path decoding it
// at its full size where another decodes it reduced gives other bytes.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// `make` is a plain function pointer, so the lambdas in the table below can capture nothing; they
// reach the size and the colours through names at namespace scope.
struct PictureKind {
    const char* file;  // as it is named, in the art folder by the game's code
    Bytes (*make)();
};

// The last two rows separate a picture's name from its contents: PNG bytes under a .jpg name, and
// a JPEG whose name gives no hint of its kind.
const PictureKind kKinds[] = {
    {"photo.jpg", [] { return tools::MakeJpeg(kWidth, kHeight, Colour, {.quality = 90}); }},
    {"photo.png", [] { return tools::MakePng(kWidth, kHeight, Rgba); }},
    {"photo.webp", [] { return tools::MakeWebp(kWidth, kHeight, Rgba); }},
    {"photo.heic", [] { return tools::MakeHeif(kWidth, kHeight, Rgba, {.avif = false}); }},
    {"photo.avif", [] { return tools::MakeHeif(kWidth, kHeight, Rgba, {.avif = true}); }},
    {"png-named.jpg", [] { return tools::MakePng(kWidth, kHeight, Rgba); }},
    {"no-extension", [] { return tools::MakeJpeg(kWidth, kHeight, Colour, {.quality = 90}); }},
};

// A card with GBARunner2 and TWiLight Menu++ and one game.
void WriteCard(std::string_view gbarunner2Ini = "[emulation]\nframe=true\n")
{
    // The default text turns borders on. The case about borders turned off passes frame=false
    // instead, and the rest of the card stays the same.
    WriteText("card/_gba/gbarunner2.ini", gbarunner2Ini);
    // The empty file is there for its presence: the "found on a card" destination names no target
    // and still expects TWiLight Menu++'s border.
    WriteText("card/_nds/TWiLightMenu/settings.ini", "");
    // BPEE ties the card together: the art folder's pictures are named by it, and OnCard is given
    // it to find the border of this game.
    WriteBytes("card/Game.gba", Rom("BPEE"));
}

// Takes the expected place from the program's own loader table instead of spelling it out. The
// result of the lookup is dereferenced unchecked, so `loader` must be a word of that table.
// Without `game` it is the path of the loader's general border.
std::filesystem::path OnCard(std::string_view loader, const std::optional<std::string>& game = std::nullopt)
{
    return LoaderFilePath(*FindLoaderTarget(loader), game, std::filesystem::path("card"), {});
}

// Where each destination puts GBARunner2's and TWiLight Menu++'s files.
struct Destination {
    // Goes into the trace, so that a failure tells which destination it came from.
    const char* what;
    const char* arguments;  // PICTURE stands for the picture's name
    std::filesystem::path gbarunner2;
    std::optional<std::filesystem::path> twilight;
};

// Order matters to the comparison: the first row sets the reference for GBARunner2's file, and the
// second, the first with a TWiLight Menu++ path, sets that loader's. The two rows about a game
// expect no TWiLight Menu++ file, as it keeps no border per game. All paths are relative, so they
// can be built before the folder of a round exists.
std::vector<Destination> Destinations()
{
    return {
        {"one target", "--target gbarunner2 PICTURE", FindLoaderTarget("gbarunner2")->defaultFile, std::nullopt},
        {"several", "--target twilight,gbarunner2 PICTURE", FindLoaderTarget("gbarunner2")->defaultFile,
         std::filesystem::path(FindLoaderTarget("twilight")->defaultFile)},
        {"one target on a card", "--target gbarunner2 --sd-root card PICTURE", OnCard("gbarunner2"), std::nullopt},
        {"found on a card", "--sd-root card PICTURE", OnCard("gbarunner2"), OnCard("twilight")},
        {"a game on a card", "--sd-root card --game card/Game.gba PICTURE", OnCard("gbarunner2", "BPEE"),
         std::nullopt},
        {"the card's library", "--sd-root card --game-art art", OnCard("gbarunner2", "BPEE"), std::nullopt},
    };
}

std::string WithPicture(std::string arguments, const std::string& picture)
{
    // Replaces the first PICTURE only; 7 is the length of that word. Arguments without it, as in
    // the --game-art row, come back unchanged, because there the picture is found in the art
    // folder.
    const std::size_t at = arguments.find("PICTURE");
    if (at != std::string::npos)
        arguments.replace(at, 7, picture);
    return arguments;
}

TEST(OneRequest, EachPictureKindGivesTheSameBytesWhateverTheDestination)
{
    for (const PictureKind& kind : kKinds) {
        // Encoded once for each kind, so every destination reads identical input and a difference
        // in the output can only arise in the run.
        const Bytes picture = kind.make();
        // Declared inside the loop over the kinds, as different kinds may rightly give different
        // borders; only destinations of one kind are compared.
        std::optional<Bytes> gbarunner2;
        std::optional<Bytes> twilight;
        for (const Destination& destination : Destinations()) {
            SCOPED_TRACE(std::string(kind.file) + ", " + destination.what);
            // The art folder matches by extension: a picture without one has no place there.
            const bool library = std::string(destination.arguments).find("--game-art") != std::string::npos;
            if (library && std::filesystem::path(kind.file).extension().empty())
                continue;
            // A new folder for each destination, so that a border left by an earlier run cannot be
            // read as the result of this one.
            test::TempFolder folder;
            WriteCard();
            WriteBytes(kind.file, picture);
            // The art folder's copy has the game's code for a name and keeps the extension:
            // photo.webp becomes art/BPEE.webp. It is written for every destination, though only
            // the --game-art one names the folder.
            WriteBytes("art/BPEE" + std::filesystem::path(kind.file).extension().string(), picture);
            const test::CliResult run = test::RunCli("--fit cover " + WithPicture(destination.arguments, kind.file));
            ASSERT_EQ(run.exitCode, 0) << run.err;
            const Bytes made = test::ReadFile(destination.gbarunner2);
            // The first destination is then compared with itself, which passes; the check begins
            // to count from the second.
            if (!gbarunner2)
                gbarunner2 = made;
            // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both files' bytes on a
            // failure.
            EXPECT_TRUE(made == *gbarunner2) << "GBARunner2's file differs from the first destination's";
            if (destination.twilight) {
                const Bytes other = test::ReadFile(*destination.twilight);
                if (!twilight)
                    twilight = other;
                EXPECT_TRUE(other == *twilight) << "TWiLight Menu++'s file differs from the first destination's";
            }
        }
    }
}

// The 3DS's larger screen needs a photo decoded larger than the DS's does
// (libjpeg's scale of 1/4 against 1/8 for a photo 4,800 wide): a DS
// loader's file must not change because open_agb_firm is also on the card.
TEST(OneRequest, ADsBorderIsTheSameWithOrWithoutThe3dsInTheRun)
{
    // At 1/4 this photo decodes to 1200 x 900 and at 1/8 to 600 x 450, so sharing one decoded
    // picture between the two screens would alter the smaller one's border.
    constexpr int kPhotoWidth = 4800, kPhotoHeight = 3600;
    const Bytes photo = tools::MakeJpeg(kPhotoWidth, kPhotoHeight, Colour, {.quality = 90});
    // Makes one run in a folder of its own and returns the files' bytes, read while that folder's
    // object is still in scope.
    const auto borders = [&photo](bool with3ds) {
        test::TempFolder folder;
        WriteText("card/_nds/TWiLightMenu/settings.ini", "");
        if (with3ds)
            WriteText("card/3ds/open_agb_firm/config.ini", "[video]\nscaler=none\n");
        WriteBytes("photo.jpg", photo);
        const test::CliResult run = test::RunCli("--fit cover --sd-root card photo.jpg");
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile
        // in a lambda that returns one.
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::optional<Bytes> topScreen;
        if (with3ds)
            topScreen = test::ReadFile(OnCard("open_agb_firm"));
        return std::pair(test::ReadFile(OnCard("twilight")), topScreen);
    };
    // `none` is the empty optional of a run without open_agb_firm, and is not looked at.
    const auto [dsAlone, none] = borders(false);
    const auto [dsBeside3ds, topScreen] = borders(true);
    EXPECT_TRUE(dsAlone == dsBeside3ds) << "TWiLight Menu++'s file changed when open_agb_firm joined the run";
    // And the 3DS's own file is the one a run for it alone makes.
    test::TempFolder folder;
    // This card holds no TWiLight Menu++, so open_agb_firm is the only loader whose screen can
    // decide how the photo is decoded.
    WriteText("card/3ds/open_agb_firm/config.ini", "[video]\nscaler=none\n");
    WriteBytes("photo.jpg", photo);
    ASSERT_EQ(test::RunCli("--fit cover --target open_agb_firm --sd-root card photo.jpg").exitCode, 0);
    // `topScreen` is tested first, so that an empty optional is never dereferenced.
    EXPECT_TRUE(topScreen && test::ReadFile(OnCard("open_agb_firm")) == *topScreen)
        << "open_agb_firm's file differs from the one made for it alone";
}

TEST(OneRequest, BordersTurnedOffOnTheCardAreReportedOnEveryPath)
{
    // The paths cover loaders found on the card and loaders named, each for the general border,
    // for one game and for the art folder, and one run with two targets.
    const char* const paths[] = {
        "--sd-root card picture.png",
        "--target gbarunner2 --sd-root card picture.png",
        "--target twilight,gbarunner2 --sd-root card picture.png",
        "--sd-root card --game card/Game.gba picture.png",
        "--target gbarunner2 --sd-root card --game card/Game.gba picture.png",
        "--sd-root card --game-art art",
        "--target gbarunner2 --sd-root card --game-art art",
    };
    for (const char* arguments : paths) {
        SCOPED_TRACE(arguments);
        test::TempFolder folder;
        WriteCard("[emulation]\nframe=false\n");
        const Bytes png = tools::MakePng(64, 48, [](int x, int y) { return 0xFF000000u | RGB(x * 4, y * 5, 0); });
        WriteBytes("picture.png", png);
        WriteBytes("art/BPEE.png", png);
        // The expected advice comes from the same function the program offers, so this case checks
        // that each path reports it and not how it is worded. The ASSERT below must come before
        // `*off` is used.
        const std::optional<std::string> off = BorderTurnedOff("card", *FindLoaderTarget("gbarunner2"));
        ASSERT_TRUE(off) << "the card's settings turn GBARunner2's borders off";
        const test::CliResult run = test::RunCli(arguments);
        // Borders being off is a remark and no failure: the run still has to succeed.
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string line = "borders are off in its settings: " + *off;
        // Cuts out GBARunner2's own line, so that the advice standing in another loader's line
        // would not pass. If no newline follows, find gives npos and substr takes the rest of the
        // output.
        const std::size_t at = run.out.find("GBARunner2 (");
        ASSERT_NE(at, std::string::npos) << run.out;
        const std::string gbarunner2 = run.out.substr(at, run.out.find('\n', at) - at);
        EXPECT_NE(gbarunner2.find(line), std::string::npos) << "GBARunner2's line says what to change: " << run.out;
    }
}

TEST(OneRequest, APictureThatFailsIsNamedOnEveryPath)
{
    const char* const paths[] = {
        "--fit cover PICTURE",
        "--target gbarunner2 PICTURE",
        "--target twilight,gbarunner2 PICTURE",
        "--target gbarunner2 --sd-root card PICTURE",
        "--sd-root card PICTURE",
        "--sd-root card --game-art art",
    };
    // `file` is the name on the command line; the art folder gets the same bytes under the game's
    // code.
    struct Failing {
        const char* file;
        std::optional<std::string> bytes;  // nothing: the file is missing
    };
    // Three ways to fail: a file that begins like a JPEG and then breaks off, contents that match
    // no kind whatever the extension says, and no file at all.
    const Failing failing[] = {
        {"broken.jpg", std::string("\xFF\xD8\xFF\xE0 not a whole JPEG")},
        {"unknown.heic", std::string("not a picture of any kind")},
        {"BPEE.png", std::nullopt},
    };
    for (const Failing& picture : failing) {
        for (const char* arguments : paths) {
            const bool library = std::string(arguments).find("--game-art") != std::string::npos;
            if (library && !picture.bytes)
                continue;  // a missing picture is no picture of the art folder's
            SCOPED_TRACE(std::string(picture.file) + ", " + arguments);
            test::TempFolder folder;
            WriteText("kestrin.dat", "");
            WriteCard();
            if (picture.bytes) {
                WriteText(picture.file, *picture.bytes);
                WriteText(std::string("art/BPEE") + std::filesystem::path(picture.file).extension().string(),
                          *picture.bytes);
            }
            // Taken after the last fixture is written and before the run, so that a difference
            // afterwards is the run's doing.
            const std::vector<std::string> before = test::FilesUnder(".");
            const test::CliResult run = test::RunCli(WithPicture(arguments, picture.file));
            // The name to look for is the one the run met: for broken.jpg that is BPEE.jpg in the
            // art folder and broken.jpg elsewhere.
            const std::string named =
                library ? std::string("BPEE") + std::filesystem::path(picture.file).extension().string()
                        : std::string(picture.file);
            if (library) {
                // A library leaves the game alone, saying why, and goes on.
                EXPECT_EQ(run.exitCode, 0) << run.err;
                EXPECT_NE(run.out.find(": left alone, because art/" + named), std::string::npos) << run.out;
            } else {
                // Only the picture's name is looked for, as the wording around it differs with the
                // failure.
                EXPECT_EQ(run.exitCode, 1);
                EXPECT_NE(run.err.find(named), std::string::npos) << run.err;
            }
            EXPECT_EQ(test::FilesUnder("."), before) << "nothing is written";
        }
    }
}

// The command line words each rule the request breaks with its own options.
TEST(OneRequest, EachRefusalIsWordedWithTheCommandLinesOptions)
{
    // In the rows below, exit code 2 goes with options that are wrong in themselves or together.
    // Code 1 goes with requests that are well formed but find no place for a border: no theme, no
    // loader on the card, or no loader that keeps borders per game.
    struct Case {
        const char* arguments;
        int exitCode;
        const char* error;
    };
    // `error` is matched as a part of the output, so a row may stop early, as the one ending in
    // "(looked for " does.
    const Case cases[] = {
        {"--background '#102030' p.bmp", 2, "option --background needs --fit, --dither or --frames 2"},
        {"--crop 0,0,10,10 p.bmp", 2, "option --crop needs --fit, --dither or --frames 2"},
        {"--fit cover --crop 0,0,0,10 p.bmp", 2, "option --crop needs a width and a height of at least one pixel"},
        {"--preview-scale 2 p.bmp", 2, "option --preview-scale needs --preview"},
        {"--frames 2 --dither ordered p.bmp", 2,
         "option --frames 2 dithers its two frames together; leave out --dither"},
        {"--frames 2 --target twilight p.bmp", 2,
         "option --frames 2 is for the cartridge: a loader's border file holds one frame"},
        {"--frames 2 --sd-root card p.bmp", 2,
         "option --frames 2 is for the cartridge: a loader's border file holds one frame"},
        {"--theme zelda p.bmp", 2, "options --game, --sd-root and --theme need a loader's --target"},
        {"--target gbarunner2 -o x.bin --sd-root card p.bmp", 2,
         "option --output names one file: use it without --game and --sd-root"},
        {"--target twilight --game card/Game.gba p.bmp", 2,
         "TWiLight Menu++ keeps no border per game: --target twilight takes no --game"},
        {"--target akmenu --theme zelda p.bmp", 2, "option --theme needs --sd-root with --target akmenu"},
        {"--target twilight,gbarunner2 --sd-root card --theme zelda p.bmp", 2,
         "option --theme needs --sd-root with --target akmenu"},
        {"--target twilight,gbarunner2 -o x p.bmp", 2, "option --output names one file: give one --target"},
        {"--sd-root card --preview p.png p.bmp", 2, "option --preview shows one loader's border: give one --target"},
        {"--target akmenu,exploader p.bmp", 2,
         "two targets write gbaframe.bmp in this folder: use --sd-root, or one --target at a time"},
        {"--sd-root card --game card/Game.gba --theme zelda p.bmp", 2,
         "option --theme is for AKMenu-Next, which keeps no border per game: leave out --game"},
        {"--game-art art", 2, "option --game-art needs --sd-root: the games are the card's"},
        {"--sd-root card --game-art art --game card/Game.gba", 2,
         "option --game-art finds the card's games itself: leave out --game"},
        {"--sd-root card --game-art art --preview p.png", 2,
         "option --game-art writes every game's borders: leave out --preview and --output"},
        {"--sd-root card --game-art art --theme zelda", 2,
         "option --theme is for AKMenu-Next, which keeps no border per game: leave out --theme"},
        {"--target akmenu --sd-root card p.bmp", 1,
         "AKMenu-Next keeps its border in its theme's folder, and the card's settings name no theme (uiName in "
         "card/_nds/akmenunext/globalsettings.ini): give --theme NAME; there are no themes in "
         "card/_nds/akmenunext/ui"},
        {"--target akmenu --sd-root card --theme gone p.bmp", 1,
         "The theme 'gone' (--theme) is not on the card; there are no themes in card/_nds/akmenunext/ui"},
        {"--sd-root empty p.bmp", 1, "No loader was found on the card empty (looked for "},
        {"--target twilight --sd-root card --game-art art", 1,
         "None of the loaders keeps a border per game, so no game's picture has a place: TWiLight Menu++ (named by "
         "--target): keeps no border per game; nothing written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        test::TempFolder folder;
        // This card has no akmenunext folder, which is why the theme rows expect the message to
        // say that there are no themes.
        WriteCard();
        // `empty` is a card without loaders, and `art` exists without pictures, so that a missing
        // folder cannot be what a row is refused for.
        std::filesystem::create_directories("empty");
        std::filesystem::create_directories("art");
        // A readable picture, so that the refusal comes from the options or the card and not from
        // p.bmp.
        WriteBytes("p.bmp", tools::MakeBmp24(8, 8, [](int, int) { return RGB(0, 0, 0); }));
        const std::vector<std::string> before = test::FilesUnder(".");
        const test::CliResult run = test::RunCli(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        // A refusal must come before any output: even a row whose first target could be written
        // leaves the folder as it was.
        EXPECT_EQ(test::FilesUnder("."), before) << "nothing is written";
    }
}

}  // namespace
}  // namespace tamarell
