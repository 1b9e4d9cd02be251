// tamarell-cli --sd-root CARD --game-art ART on fake cards: every game with
// a picture gets its borders, the rest are listed and left alone, and a
// refusal writes nothing.
#include "targets/GameCode.h"
#include "targets/LoaderTargets.h"
#include "tests/support/CliRun.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempFolder.h"
#include "tools/BmpWriter.h"
#include "tools/PictureWriters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sys/resource.h>

namespace tamarell {
namespace {

// A ROM header with its game code and software version.
Bytes Rom(std::string_view code, std::uint8_t version = 0)
{
    // The header is 192 bytes, zero except for the code and the version. Runs on these ROMs are
    // expected to succeed, so the tool must not begin to demand a logo, a checksum or a program
    // behind the header.
    Bytes rom(0xC0, 0);
    // The copy is as long as `code` and has no bound of its own. The callers pass four characters;
    // a longer code would run on into the header fields behind it.
    std::copy(code.begin(), code.end(), rom.begin() + kGameCodeOffset);
    rom[0xBC] = version;
    return rom;
}

void WriteText(const std::filesystem::path& file, std::string_view text) { test::WriteFileAndFolders(file, text); }

void WriteBytes(const std::filesystem::path& file, const Bytes& bytes) { test::WriteFileAndFolders(file, bytes); }

Bytes TextBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }
Bytes Png(std::uint32_t rgb) { return tools::MakePng(64, 48, [rgb](int, int) { return 0xFF000000u | rgb; }); }
Bytes Bmp(int red) { return tools::MakeBmp24(64, 48, [red](int x, int) { return RGB(red, x, 0); }); }

// A card with GBARunner2, GBARunner3, GBA ExpLoader (SignDir moved) and
// TWiLight Menu++, whose ROMs are where people keep them.
void WriteLibraryCard()
{
    WriteText("card/_nds/TWiLightMenu/settings.ini", "");
    WriteText("card/_gba/gbarunner2.ini", "[emulation]\nframe=true\n");
    WriteText("card/_gba/gbarunner3.json", "{}");
    // With this line the borders go to card/GBA/frames. The tests that write the file empty expect
    // them in card/GBA_SIGN.
    WriteText("card/GBA_ExpLoader.ini", "SignDir\t\"/GBA/frames\"\n");
    // Matched by game code: no picture carries the ROM's name, but art/BPEE.png carries its code.
    WriteBytes("card/roms/gba/Pokemon Emerald.gba", Rom("BPEE"));
    // Matched by name, because no picture is called AZLE. Upper and lower case must not matter,
    // neither in Zelda against zelda nor in the extension .GBA.
    WriteBytes("card/Zelda.GBA", Rom("AZLE"));
    // Neither its code nor its name has a picture, so the report gives both names that were tried.
    WriteBytes("card/roms/gba/Unmatched.gba", Rom("AXXE"));
    // Sixteen bytes are too few to hold a game code, so the name alone can match. The file still
    // counts among the four games of the total.
    WriteBytes("card/roms/homebrew.gba", Bytes(16, 'A'));
    WriteBytes("card/_gba/not a game.gba", Rom("BPEE"));  // in a loader's folder: not looked at
    WriteBytes("art/BPEE.png", Png(0x3060C0));
    WriteBytes("art/zelda.bmp", Bmp(200));
    WriteText("art/notes.txt", "not a picture");
}

TEST(GameLibrary, EveryMatchedGameGetsEachLoadersBorderAndTheRestAreListed)
{
    test::TempFolder folder;
    WriteLibraryCard();
    // Taken before the run, so that the list afterwards must be exactly this one and the new
    // borders.
    const std::vector<std::string> before = test::FilesUnder("card");
    const Bytes emerald = test::ReadFile("card/roms/gba/Pokemon Emerald.gba");
    const test::CliResult run = test::RunCli("--sd-root card --game-art art");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "") << "no progress line when standard error is not a terminal";
    // Loaders come first, then the games in byte order of their paths: "card/Zelda.GBA" precedes
    // "card/roms" because Z sorts before r. The two GBARunner loaders name a border by game code
    // (AZLE), GBA ExpLoader by the ROM's file name (Zelda). Two matched games times three loaders
    // give the six files; TWiLight Menu++ adds none, and the ROM under _gba is not among the four.
    EXPECT_EQ(run.out,
              "TWiLight Menu++ (found by _nds/TWiLightMenu/): keeps no border per game; nothing written\n"
              "GBARunner2 (found by _gba/gbarunner2.ini): borders per game in card/_gba/frames; it shows them\n"
              "GBARunner3 (found by _gba/gbarunner3.json): borders per game in card/_gba/borders; it shows them\n"
              "GBA ExpLoader (found by GBA_ExpLoader.ini): borders per game in card/GBA/frames; it shows them\n"
              "card/Zelda.GBA (AZLE), by name art/zelda.bmp: wrote card/_gba/frames/AZLE.bin, "
              "card/_gba/borders/AZLE.bmp, card/GBA/frames/Zelda.bmp\n"
              "card/roms/gba/Pokemon Emerald.gba (BPEE), by game code art/BPEE.png: wrote card/_gba/frames/BPEE.bin, "
              "card/_gba/borders/BPEE.bmp, card/GBA/frames/Pokemon Emerald.bmp\n"
              "card/roms/gba/Unmatched.gba: left alone, no picture AXXE.* or Unmatched.* in art\n"
              "card/roms/homebrew.gba: left alone, no picture homebrew.* in art (card/roms/homebrew.gba is too short "
              "to be a GBA game (16 bytes))\n"
              "Borders for 2 of 4 games (6 files)\n");
    // Comparing whole lists also catches a leftover temporary file or a border in the wrong
    // folder, which a check for the six files alone would let through.
    std::vector<std::string> expected = before;
    expected.insert(expected.end(), {"_gba/frames/AZLE.bin", "_gba/borders/AZLE.bmp", "GBA/frames/Zelda.bmp",
                                     "_gba/frames/BPEE.bin", "_gba/borders/BPEE.bmp",
                                     "GBA/frames/Pokemon Emerald.bmp"});
    // The new names were appended at the end, while FilesUnder gives its list in sorted order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(test::FilesUnder("card"), expected);
    // The list above compares names only, so the ROM's content needs a check of its own.
    EXPECT_EQ(test::ReadFile("card/roms/gba/Pokemon Emerald.gba"), emerald) << "ROMs are never touched";
    // Each file is that loader's, and each game's is made from its own picture.
    EXPECT_EQ(FindLoaderTarget("gbarunner2")->check(test::ReadFile("card/_gba/frames/BPEE.bin"),
                                                    LibraryDecoders()), std::nullopt);
    EXPECT_EQ(FindLoaderTarget("gbarunner3")->check(test::ReadFile("card/_gba/borders/AZLE.bmp"),
                                                    LibraryDecoders()), std::nullopt);
    EXPECT_EQ(FindLoaderTarget("exploader")->check(test::ReadFile("card/GBA/frames/Zelda.bmp"),
                                                   LibraryDecoders()), std::nullopt);
    // Both files are the same loader's kind, so only the pictures can make them differ. This fails
    // if one picture were used for both games.
    EXPECT_NE(test::ReadFile("card/_gba/borders/AZLE.bmp"), test::ReadFile("card/_gba/borders/BPEE.bmp"));

    // The same as one game at a time with --game.
    test::TempFolder one;
    // From here "card" means the one in the second folder. The first folder still exists, because
    // `folder` is alive, and is reached through folder.Path().
    WriteText("card/_gba/gbarunner2.ini", "");
    WriteBytes("card/Zelda.gba", Rom("AZLE"));
    // The picture is the very file the library run used. The ROM ends in .gba here and in .GBA
    // there, which leaves GBARunner2's file name alone, since that comes from the game code.
    ASSERT_EQ(test::RunCli("--target gbarunner2 --sd-root card --game card/Zelda.gba " +
                           (folder.Path() / "art/zelda.bmp").string())
                  .exitCode,
              0);
    // Compared byte for byte: both ways of running must encode a picture identically.
    EXPECT_EQ(test::ReadFile("card/_gba/frames/AZLE.bin"), test::ReadFile(folder.Path() / "card/_gba/frames/AZLE.bin"));
}

// open_agb_firm keeps one border for every game: a library and --game say
// so, with whether its settings show it, and name the games whose own ini
// (in its saves folder, or beside the ROM when useSavesFolder=false)
// decides otherwise.
TEST(GameLibrary, OpenAgbFirmKeepsOneBorderAndNamesTheGamesWhoseOwnSettingsDiffer)
{
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> settings;
        const char* arguments;
        const char* line;
    };
    const Case cases[] = {
        {"a library, one game's ini turns the border off",
         {{"card/3ds/open_agb_firm/config.ini", "[video]\nscaler=none\n"},
          {"card/3ds/open_agb_firm/saves/Zelda.ini", "[video]\nscaler=bilinear\n"}},
         "--sd-root card --game-art art",
         "open_agb_firm (found by 3ds/open_agb_firm/): keeps no border per game; nothing written; it shows it "
         "(scaler=none in [video] of config.ini is set); card/Zelda.GBA does not show it: set scaler=none in "
         "[video] of card/3ds/open_agb_firm/saves/Zelda.ini\n"},
        {"--game, its ini beside the ROM turns it on",
         {{"card/3ds/open_agb_firm/config.ini", "[general]\nuseSavesFolder=false\n[video]\nscaler=matrix\n"},
          {"card/roms/gba/Pokemon Emerald.ini", "[video]\nscaler=none\n"}},
         "--sd-root card --game 'card/roms/gba/Pokemon Emerald.gba' --game card/Zelda.GBA",
         "open_agb_firm (found by 3ds/open_agb_firm/): keeps no border per game; nothing written; borders are off "
         "in its settings: set scaler=none in [video] of card/3ds/open_agb_firm/config.ini; "
         "card/roms/gba/Pokemon Emerald.gba shows it, as its own settings say\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder folder;
        WriteLibraryCard();
        for (const auto& [file, text] : c.settings)
            WriteText(file, text);
        const test::CliResult run = test::RunCli(c.arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find(c.line), std::string::npos) << run.out;
        EXPECT_FALSE(std::filesystem::exists("card/3ds/open_agb_firm/border.bgr"));
    }
}

TEST(GameLibrary, TwoCopiesOfAGameWithOnePictureWriteItOnce)
{
    test::TempFolder folder;
    WriteText("card/_gba/gbarunner2.ini", "");
    // Both copies have the code BPEE, so both lead to the picture BPEE.png and to the one file
    // BPEE.bin. That is allowed because the picture is the same; two different pictures for one
    // file are refused in the next test.
    WriteBytes("card/Emerald.gba", Rom("BPEE"));
    WriteBytes("card/backup/Emerald.gba", Rom("BPEE"));
    WriteBytes("art/BPEE.png", Png(0x102030));
    const test::CliResult run = test::RunCli("--sd-root card --game-art art --target gbarunner2");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Games and files are counted apart: both copies count as served though one file was written.
    EXPECT_NE(run.out.find("Borders for 2 of 2 games (1 files)"), std::string::npos) << run.out;
    EXPECT_EQ(test::FilesUnder("card"),
              (std::vector<std::string>{"Emerald.gba", "_gba/frames/BPEE.bin", "_gba/gbarunner2.ini",
                                        "backup/Emerald.gba"}));
}

TEST(GameLibrary, RefusalsWriteNothing)
{
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, Bytes>> files;  // under the test's folder
        const char* arguments;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {"two games of one code from different pictures",
         {{"card/A.gba", Rom("BPEE")}, {"card/B.gba", Rom("BPEE")}, {"art/A.png", Png(1)}, {"art/B.png", Png(2)}},
         "--sd-root card --game-art art", 1,
         "card/A.gba and card/B.gba would both write card/_gba/frames/BPEE.bin, from the pictures art/A.png and "
         "art/B.png; nothing was written"},
        {"one ROM name in two folders for the loader that names by ROM",
         {{"card/x/Game.gba", Rom("AAAE")}, {"card/y/game.gba", Rom("BBBE")}, {"art/AAAE.png", Png(1)},
          {"art/BBBE.png", Png(2)}},
         "--sd-root card --game-art art --target exploader", 1, "would both write card/GBA_SIGN/"},
        {"a picture in two kinds", {{"card/A.gba", Rom("BPEE")}, {"art/BPEE.png", Png(1)}, {"art/bpee.bmp", Bmp(1)}},
         "--sd-root card --game-art art", 1,
         "Several pictures are named for card/A.gba: art/BPEE.png and art/bpee.bmp; keep one"},
        {"a ROM without a game code that has a picture", {{"card/Short.gba", Bytes(20, 0)}, {"art/Short.png", Png(1)}},
         "--sd-root card --game-art art", 1, "card/Short.gba is too short to be a GBA game (20 bytes); the picture"},
        {"a file where a folder goes", {{"card/A.gba", Rom("BPEE")}, {"art/BPEE.png", Png(1)}, {"card/_gba/frames", {}}},
         "--sd-root card --game-art art", 1, "card/_gba/frames is a file, not a folder"},
        {"only loaders without per-game borders", {{"card/_nds/TWiLightMenu/x", {}}, {"card/A.gba", Rom("BPEE")}},
         "--sd-root card --game-art art --target twilight", 1, "None of the loaders keeps a border per game"},
        {"no such folder of art", {{"card/A.gba", Rom("BPEE")}}, "--sd-root card --game-art nowhere", 1,
         "Cannot read the folder of pictures nowhere"},
        {"without --sd-root", {}, "--target gbarunner2 --game-art art", 2, "option --game-art needs --sd-root"},
        {"with a picture", {}, "--sd-root card --game-art art p.png", 2, "give no picture"},
        {"with --game", {}, "--sd-root card --game-art art --game A.gba", 2, "leave out --game"},
        {"with --preview", {}, "--sd-root card --game-art art --preview p.png", 2, "leave out --preview"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder folder;
        WriteText("card/_gba/gbarunner2.ini", "");
        std::filesystem::create_directories("art");
        for (const auto& [file, bytes] : c.files)
            WriteBytes(file, bytes);
        const std::vector<std::string> before = test::FilesUnder(".");
        const test::CliResult run = test::RunCli(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(test::FilesUnder("."), before);
    }
}

// GBARunner3 reads _gba/configs/<code><version in hex>.json over its global
// settings: the report says for each game whether its border shows.
TEST(GameLibrary, GbaRunner3SaysForEachGameWhetherItsSettingsShowItsBorder)
{
    struct Case {
        const char* what;
        std::string global;
        std::vector<std::pair<const char*, std::string>> configs;
        const char* gameLine;    // what the game's line ends with
        const char* loaderLine;  // what GBARunner3's line ends with
    };
    const std::string off = R"({"displaySettings": {"borderImage": "None"}})";
    const std::string on = R"({"displaySettings": {"borderImage": "game"}})";
    const Case cases[] = {
        {"no settings", "{}", {}, "card/_gba/borders/BPEE.bmp", "it shows them"},
        {"the game's own settings turn it off (any case)", "{}", {{"BPEE1A.json", off}},
         "; GBARunner3 does not show it: set \"borderImage\": \"game\" in \"displaySettings\" of "
         "card/_gba/configs/BPEE1A.json",
         "it shows them"},
        {"the game's own settings turn it back on", off, {{"BPEE1A.json", on}},
         "; GBARunner3 shows it, as its settings for this game say",
         "borders are off in its settings: set \"borderImage\": \"game\" in \"displaySettings\" of "
         "card/_gba/gbarunner3.json"},
        {"another version's settings are not this game's", "{}", {{"BPEE00.json", off}},
         "card/_gba/borders/BPEE.bmp", "it shows them"},
        {"\"default\" shows the border of every game instead", R"({"displaySettings": {"borderImage": "default"}})",
         {},
         "; GBARunner3 does not show it: set \"borderImage\": \"game\" in \"displaySettings\" of "
         "card/_gba/gbarunner3.json",
         "it shows them"},
        {"centring and mask off for this game", "{}",
         {{"BPEE1A.json", R"({"displaySettings": {"enableCenterAndMask": false, "borderImage": 3}})"}},
         "; GBARunner3 does not show it: set \"enableCenterAndMask\": true in \"displaySettings\" of "
         "card/_gba/configs/BPEE1A.json",
         "it shows them"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder folder;
        WriteText("card/_gba/gbarunner3.json", c.global);
        for (const auto& [file, text] : c.configs)
            WriteText(std::filesystem::path("card/_gba/configs") / file, text);
        WriteBytes("card/Emerald.gba", Rom("BPEE", 0x1A));
        WriteBytes("art/BPEE.png", Png(0x405060));
        const test::CliResult run = test::RunCli("--sd-root card --game-art art");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string loader = run.out.substr(0, run.out.find('\n'));
        const std::size_t game = run.out.find("card/Emerald.gba");
        ASSERT_NE(game, std::string::npos) << run.out;
        const std::string gameLine = run.out.substr(game, run.out.find('\n', game) - game);
        EXPECT_TRUE(loader.ends_with(c.loaderLine)) << loader;
        EXPECT_TRUE(gameLine.ends_with(c.gameLine)) << gameLine;
    }

    // A game's settings file that is no JSON (cut short, a trailing comma)
    // counts for nothing, as GBARunner3 passes it over: the global settings
    // decide, for that game and the run goes on.
    for (const char* broken : {"{\"displaySettings\": ", "{\"displaySettings\": {\"borderImage\": \"game\"},}"}) {
        SCOPED_TRACE(broken);
        test::TempFolder folder;
        WriteText("card/_gba/gbarunner3.json", R"({"displaySettings": {"borderImage": "none"}})");
        WriteText("card/_gba/configs/BPEE00.json", broken);
        WriteBytes("card/Emerald.gba", Rom("BPEE"));
        WriteBytes("art/BPEE.png", Png(0x405060));
        const test::CliResult run = test::RunCli("--sd-root card --game-art art");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("card/Emerald.gba (BPEE), by game code art/BPEE.png: wrote card/_gba/borders/BPEE.bmp\n"),
                  std::string::npos)
            << "the game's line says what the global settings say: " << run.out;
        EXPECT_NE(run.out.find("borders are off in its settings: set \"borderImage\": \"game\""), std::string::npos)
            << run.out;
        EXPECT_TRUE(std::filesystem::exists("card/_gba/borders/BPEE.bmp"));
    }
}

// More files than one batch may hold open (each a temporary file a signal
// must be able to remove): every game still gets its borders.
// A card with the three loaders that keep borders per game and `games`
// ROMs, each with its picture; the game codes AAAE, AABE, ... sort as the
// games are numbered.
std::vector<std::string> WriteGamesCard(int games)
{
    WriteText("card/_gba/gbarunner2.ini", "[emulation]\nframe=true\n");
    WriteText("card/_gba/gbarunner3.json", "{}");
    WriteText("card/GBA_ExpLoader.ini", "");
    std::vector<std::string> codes;
    for (int i = 0; i < games; ++i) {
        // The number is written in two letters, base 26: 0 gives AAAE, 25 AAZE, 26 ABAE and 39
        // ABNE. Both letters are always present, so the codes sort like the numbers; that holds up
        // to 676 games, after which the first letter would pass Z.
        const std::string code = "A" + std::string(1, static_cast<char>('A' + i / 26)) +
                                 std::string(1, static_cast<char>('A' + i % 26)) + "E";
        WriteBytes("card/roms/" + code + ".gba", Rom(code));
        // Seven colours in turn, from 0x102030 to seven times that, 0x70E150, which still fits in
        // 24 bits. Games seven apart share a colour.
        WriteBytes("art/" + code + ".png", Png(0x102030u * static_cast<std::uint32_t>(i % 7 + 1)));
        codes.push_back(code);
    }
    return codes;
}

TEST(GameLibrary, ALibraryLargerThanOneBatchIsWrittenWhole)
{
    test::TempFolder folder;
    WriteGamesCard(40);  // 120 files for the three loaders with borders per game
    const test::CliResult run = test::RunCli("--sd-root card --game-art art");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Borders for 40 of 40 games (120 files)"), std::string::npos) << run.out;
    // Temporary files have ".tamarell-" in their names; after a finished run none may be left on
    // the card.
    for (const std::string& file : test::FilesUnder("card"))
        EXPECT_EQ(file.find(".tamarell-"), std::string::npos) << file;
}

// Every picture is read before the first file is written: one that cannot
// be (broken, cut short) leaves its game alone, saying why, as a game
// without a picture is, and every other game gets its borders, also past
// the first batch (21 games of three files make one).
TEST(GameLibrary, APictureThatCannotBeReadLeavesItsGameAloneAndTheRestAreWritten)
{
    test::TempFolder folder;
    const std::vector<std::string> codes = WriteGamesCard(40);
    WriteBytes("art/" + codes[25] + ".png", Bytes{'x'});
    Bytes cut = Png(0x102030);
    cut.resize(cut.size() - 20);
    WriteBytes("art/" + codes[3] + ".png", cut);
    const test::CliResult run = test::RunCli("--sd-root card --game-art art");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("card/roms/" + codes[25] + ".gba: left alone, because art/" + codes[25] + ".png: "),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("card/roms/" + codes[3] + ".gba: left alone, because art/" + codes[3] +
                           ".png: PNG image is incomplete"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Borders for 38 of 40 games (114 files)"), std::string::npos) << run.out;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        SCOPED_TRACE(codes[i]);
        const bool written = i != 3 && i != 25;
        EXPECT_EQ(std::filesystem::exists("card/_gba/frames/" + codes[i] + ".bin"), written);
        EXPECT_EQ(std::filesystem::exists("card/_gba/borders/" + codes[i] + ".bmp"), written);
        EXPECT_EQ(std::filesystem::exists("card/GBA_SIGN/" + codes[i] + ".bmp"), written);
    }
    for (const std::string& file : test::FilesUnder("card"))
        EXPECT_EQ(file.find(".tamarell-"), std::string::npos) << file;
}

// The library run keeps to the card as the other runs do: a link planted
// there that leads a border outside is refused before anything is written,
// and a card folder that does not exist is not made.
TEST(GameLibrary, ALinkLeadingOffTheCardIsRefusedAndNothingIsWritten)
{
    test::TempFolder folder;
    WriteLibraryCard();
    std::filesystem::create_directory("outside");
    // A link's relative target starts from the folder that holds the link, so from card/_gba it
    // leads to "outside" beside the card. The target exists and is a folder, which leaves its
    // place as the only ground for refusal.
    std::filesystem::create_directory_symlink("../../outside", "card/_gba/frames");
    const std::vector<std::string> before = test::FilesUnder("card");
    const test::CliResult run = test::RunCli("--sd-root card --game-art art");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("a link leads it outside the card card"), std::string::npos) << run.err;
    // The other two loaders' folders are not linked anywhere, yet they get nothing either: the
    // refusal covers the whole run.
    EXPECT_EQ(test::FilesUnder("card"), before);
    EXPECT_TRUE(std::filesystem::is_empty("outside"));

    const test::CliResult missing = test::RunCli("--sd-root no-card --game-art art");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("Cannot use the SD card's folder no-card"), std::string::npos) << missing.err;
    EXPECT_FALSE(std::filesystem::exists("no-card"));
}

// Nothing on the card but a border file is replaced: a link at a border's
// place that leads to a ROM, a loader's settings file or a picture, or a
// file there that is no border of its loader's kind, stops the run before
// anything is written, and the file is as it was.
TEST(GameLibrary, ABorderPlaceThatLeadsToAnotherFileIsRefusedBeforeAnythingIsWritten)
{
    struct Case {
        const char* what;
        const char* place;  // a link there, or the file itself when `to` is empty
        const char* to;
        const char* victim;
        const char* reason;
    };
    const Case cases[] = {
        {"a link to another game", "card/_gba/frames/BPEE.bin", "../../roms/other.gba", "card/roms/other.gba",
         "(it is the same file as the game card/roms/other.gba)"},
        {"a link to the loader's settings", "card/_gba/borders/BPEE.bmp", "../gbarunner3.json",
         "card/_gba/gbarunner3.json", "(it is the same file as the settings file card/_gba/gbarunner3.json)"},
        {"a link to a picture", "card/_gba/borders/BPEE.bmp", "../../art/AZLE.bmp", "card/art/AZLE.bmp",
         "(it is the same file as the picture card/art/AZLE.bmp)"},
        {"a link to a file the run does not read", "card/_gba/frames/AZLE.bin", "../../notes.txt", "card/notes.txt",
         "(it is not a GBARunner2 border file; move it away first if it may go)"},
        {"a file of another kind", "card/_gba/borders/AZLE.bmp", "", "card/_gba/borders/AZLE.bmp",
         "(it is not a GBARunner3 border file; move it away first if it may go)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder folder;
        WriteText("card/_gba/gbarunner2.ini", "");
        WriteText("card/_gba/gbarunner3.json", "{}");
        WriteBytes("card/roms/game.gba", Rom("BPEE"));
        WriteBytes("card/roms/other.gba", Rom("OTHR"));
        WriteBytes("card/roms/zelda.gba", Rom("AZLE"));
        WriteBytes("card/art/BPEE.png", Png(0x405060));
        WriteBytes("card/art/AZLE.bmp", Bmp(90));
        WriteText("card/notes.txt", "my notes");
        if (*c.to) {
            std::filesystem::create_directories(std::filesystem::path(c.place).parent_path());
            std::filesystem::create_symlink(c.to, c.place);
        } else {
            WriteText(c.place, "not a bitmap");
        }
        const Bytes victim = test::ReadFile(c.victim);
        const std::vector<std::string> before = test::FilesUnder("card");
        const test::CliResult run = test::RunCli("--sd-root card --game-art card/art");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_EQ(test::ReadFile(c.victim), victim);
        EXPECT_EQ(test::FilesUnder("card"), before) << "nothing is written";
    }
}

// Names are compared as the card compares them: exFAT and FAT fold case
// beyond ASCII, so two games whose names differ only so would write one
// file; the library's names obey the rules --game's do; and a file two
// games share is counted once.
TEST(GameLibrary, NamesAreComparedAsTheCardComparesThem)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, Bytes>> files;
        int exitCode;
        const char* said;
    };
    const Case cases[] = {
        {"names that differ in a letter's case past ASCII",
         {{"card/roms/x/\xC3\x89mile.gba", Rom("EMIL")}, {"card/roms/y/\xC3\xA9mile.gba", Rom("EMIM")},
          {"art/EMIL.png", Png(1)}, {"art/EMIM.bmp", Bmp(2)}},
         1, "would both write card/GBA_SIGN/"},
        {"a Greek name in two cases", {{"card/\xCE\xA3.gba", Rom("SIGA")}, {"card/b/\xCF\x83.gba", Rom("SIGB")},
          {"art/SIGA.png", Png(1)}, {"art/SIGB.png", Png(2)}},
         1, "would both write card/GBA_SIGN/"},
        {"a name FAT cannot store", {{"card/what?.gba", Rom("WHAT")}, {"art/what?.png", Png(1)}}, 1,
         "The game card/what?.gba cannot name its border on a card: 'what?' holds '?', which FAT cannot store in a "
         "name; nothing was written"},
        {"a name that is not UTF-8", {{"card/bad\xFF.gba", Rom("BADE")}, {"art/bad\xFF.png", Png(1)}}, 1,
         "is not UTF-8 text"},
        {"two loaders' files in one place",
         {{"card/BPEE.gba", Rom("BPEE")}, {"art/BPEE.png", Png(1)}, {"card/_gba/gbarunner3.json", TextBytes("{}")},
          {"card/GBA_ExpLoader.ini", TextBytes("SignDir\t/_gba/borders\n")}},
         1, "GBARunner3 and GBA ExpLoader would both write card/_gba/borders/BPEE.bmp (for card/BPEE.gba)"},
        {"game codes in two cases, one picture", {{"card/a.gba", Rom("abcd")}, {"card/b.gba", Rom("ABCD")},
          {"art/abcd.png", Png(1)}},
         0, "Borders for 2 of 2 games (3 files)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder folder;
        WriteText("card/GBA_ExpLoader.ini", "");
        WriteText("card/_gba/gbarunner2.ini", "");
        for (const auto& [file, bytes] : c.files)
            WriteBytes(file, bytes);
        const std::vector<std::string> before = test::FilesUnder("card");
        const test::CliResult run = test::RunCli("--sd-root card --game-art art");
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE((c.exitCode ? run.err : run.out).find(c.said), std::string::npos) << run.out << run.err;
        if (c.exitCode) {
            EXPECT_EQ(test::FilesUnder("card"), before) << "nothing is written";
        }
    }
}

// A run of any size works under a low limit of open files: a batch holds no
// more files than the limit leaves room for.
TEST(GameLibrary, ALowLimitOfOpenFilesIsKeptTo)
{
    test::TempFolder folder;
    WriteGamesCard(60);  // 180 files, far more than 64 descriptors
    const test::CliResult run = test::RunCliLimited("--sd-root card --game-art art", RLIMIT_NOFILE, 64);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Borders for 60 of 60 games (180 files)"), std::string::npos) << run.out;
}

// A temporary file that an earlier run left (ended by kill -9, or a card
// pulled out) is removed by the next run that writes in its folder, which
// says so; other hidden files stay.
TEST(GameLibrary, TemporariesAnEarlierRunLeftAreRemovedAndSaid)
{
    test::TempFolder folder;
    WriteText("card/_gba/gbarunner2.ini", "");
    WriteBytes("card/A.gba", Rom("AAAE"));
    WriteBytes("art/AAAE.png", Png(1));
    WriteText("card/_gba/frames/.tamarell-0a1b2c3d.tmp", "half a border");
    WriteText("card/_gba/frames/.tamarell-notours.tmp", "someone else's");
    WriteText("card/_gba/frames/.hidden", "");
    const test::CliResult run = test::RunCli("--sd-root card --game-art art --target gbarunner2");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("card/_gba/frames/.tamarell-0a1b2c3d.tmp: removed, a temporary file an earlier run left\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(test::FilesUnder("card/_gba/frames"),
              (std::vector<std::string>{".hidden", ".tamarell-notours.tmp", "AAAE.bin"}));
}

// The same rules hold for one border, --game and a card's loaders: a
// border's place that leads to a ROM or a settings file is refused, ROMs
// whose names the card takes for one write one file, and the preview's
// name is checked with the borders', before anything is written.
TEST(GameLibrary, OneTargetGamesAndPreviewsKeepTheCardsRulesToo)
{
    struct Case {
        const char* what;
        const char* link;  // a link planted, or nullptr
        const char* to;
        const char* arguments;
        int exitCode;
        const char* said;  // in standard error on a refusal, else in standard output
        const char* untouched;  // a file that must stay as it was
    };
    const Case cases[] = {
        {"--game, a link to another game", "card/_gba/frames/BPEE.bin", "../../roms/other.gba",
         "--target gbarunner2 --sd-root card --game card/roms/game.gba art/BPEE.png", 1,
         "Cannot replace file card/_gba/frames/BPEE.bin (it is not a GBARunner2 border file", "card/roms/other.gba"},
        {"the default border, a link to the settings", "card/_gba/frames/default.bin", "../gbarunner2.ini",
         "--target gbarunner2 --sd-root card art/BPEE.png", 1,
         "Cannot replace file card/_gba/frames/default.bin (it is not a GBARunner2 border file",
         "card/_gba/gbarunner2.ini"},
        {"every loader on the card, a link to a settings file", "card/_gba/border.bmp", "gbarunner3.json",
         "--sd-root card art/BPEE.png", 1, "Cannot replace file card/_gba/border.bmp (it is not a GBARunner3",
         "card/_gba/gbarunner3.json"},
        {"a preview in a folder that is not there", nullptr, nullptr,
         "--target gbarunner3 --sd-root card --preview nowhere/p.png art/BPEE.png", 1,
         "Cannot create file nowhere/p.png (No such file or directory)", "card/_gba/gbarunner3.json"},
        {"two ROMs whose names the card takes for one", nullptr, nullptr,
         "--target exploader --sd-root card --game 'card/x/\xC3\x89mile.gba' --game 'card/y/\xC3\xA9mile.gba' "
         "art/BPEE.png",
         0, "wrote card/GBA_SIGN/\xC3\x89mile.bmp; it shows it\n", "card/roms/game.gba"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder folder;
        WriteText("card/_gba/gbarunner2.ini", "[emulation]\nframe=true\n");
        WriteText("card/_gba/gbarunner3.json", "{}");
        WriteText("card/GBA_ExpLoader.ini", "");
        WriteBytes("card/roms/game.gba", Rom("BPEE"));
        WriteBytes("card/roms/other.gba", Rom("OTHR"));
        WriteBytes("card/x/\xC3\x89mile.gba", Rom("EMIL"));
        WriteBytes("card/y/\xC3\xA9mile.gba", Rom("EMIM"));
        WriteBytes("art/BPEE.png", Png(0x405060));
        if (c.link) {
            std::filesystem::create_directories(std::filesystem::path(c.link).parent_path());
            std::filesystem::create_symlink(c.to, c.link);
        }
        const Bytes untouched = test::ReadFile(c.untouched);
        const std::vector<std::string> before = test::FilesUnder("card");
        const test::CliResult run = test::RunCli(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE((c.exitCode ? run.err : run.out).find(c.said), std::string::npos) << run.out << run.err;
        EXPECT_EQ(test::ReadFile(c.untouched), untouched);
        if (c.exitCode) {
            EXPECT_EQ(test::FilesUnder("card"), before) << "nothing is written";
        } else {
            std::vector<std::string> expected = before;
            expected.push_back("GBA_SIGN/\xC3\x89mile.bmp");
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(test::FilesUnder("card"), expected) << "one file, as on the card";
        }
    }

    // Two loaders whose settings put their files in one place.
    test::TempFolder folder;
    WriteText("card/_gba/gbarunner3.json", "{}");
    WriteText("card/GBA_ExpLoader.ini", "SignDir\t/_gba/borders\n");
    WriteBytes("card/BPEE.gba", Rom("BPEE"));
    WriteBytes("art/BPEE.png", Png(0x405060));
    const std::vector<std::string> before = test::FilesUnder("card");
    const test::CliResult run =
        test::RunCli("--target gbarunner3,exploader --sd-root card --game card/BPEE.gba art/BPEE.png");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("GBARunner3 and GBA ExpLoader would both write card/_gba/borders/BPEE.bmp"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(test::FilesUnder("card"), before) << "nothing is written";
}

// The library's threads share one picture's memory: pictures that must be
// decoded whole (a gamma to convert) at the largest size accepted, each
// file a few hundred kilobytes, stay within about one picture's bound
// together, as one alone does.
TEST(GameLibrary, LargePicturesStayWithinOnePicturesMemoryWhateverTheRun)
{
    constexpr int kSide = 8192;  // kMaxPicturePixels: 256 MiB decoded
    const Bytes linearGamma = {0, 1, 0x86, 0xA0};  // gAMA 1.0: not sRGB, so decoded whole
    const Bytes file = tools::DeflatedPng(kSide, kSide, 6, 8, [](int y) { return Bytes(kSide * 4, static_cast<std::uint8_t>(y)); },
                                          tools::PngChunk("gAMA", linearGamma), 9);
    ASSERT_LT(file.size(), std::size_t{1} << 20);
    test::TempFolder folder;
    WriteText("card/_gba/gbarunner2.ini", "");
    const auto peakOf = [&](const std::vector<const char*>& codes) {
        std::filesystem::remove_all("card/roms");
        std::filesystem::remove_all("art");
        for (const char* code : codes) {
            WriteBytes(std::string("card/roms/") + code + ".gba", Rom(code));
            WriteBytes(std::string("art/") + code + ".png", file);
        }
        std::uint64_t peak = 0;
        const test::CliResult run =
            test::RunCliMeasured("--sd-root card --game-art art --target gbarunner2 --fit contain", peak);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("Borders for " + std::to_string(codes.size()) + " of"), std::string::npos) << run.out;
        return peak;
    };
    const std::uint64_t one = peakOf({"AAAE"});
    const std::uint64_t three = peakOf({"AAAE", "BBBE", "CCCE"});
    EXPECT_LT(three, one + (std::uint64_t{64} << 20)) << "the threads held more than one large picture at once";
#ifndef __SANITIZE_ADDRESS__  // whose shadow memory adds to every figure
    EXPECT_LT(three, std::uint64_t{320} << 20);
#endif
}

}  // namespace
}  // namespace tamarell
