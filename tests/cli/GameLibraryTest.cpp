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

namespace tamarell {
namespace {

// A ROM header with its game code and software version.
Bytes Rom(std::string_view code, std::uint8_t version = 0)
{
    Bytes rom(0xC0, 0);
    std::copy(code.begin(), code.end(), rom.begin() + kGameCodeOffset);
    rom[0xBC] = version;
    return rom;
}

void WriteText(const std::filesystem::path& file, std::string_view text)
{
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

void WriteBytes(const std::filesystem::path& file, const Bytes& bytes)
{
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path());
    test::WriteFile(file, bytes);
}

Bytes Png(std::uint32_t rgb) { return tools::MakePng(64, 48, [rgb](int, int) { return 0xFF000000u | rgb; }); }
Bytes Bmp(int red) { return tools::MakeBmp24(64, 48, [red](int x, int) { return RGB(red, x, 0); }); }

// A card with GBARunner2, GBARunner3, GBA ExpLoader (SignDir moved) and
// TWiLight Menu++, whose ROMs are where people keep them.
void WriteLibraryCard()
{
    WriteText("card/_nds/TWiLightMenu/settings.ini", "");
    WriteText("card/_gba/gbarunner2.ini", "[emulation]\nframe=true\n");
    WriteText("card/_gba/gbarunner3.json", "{}");
    WriteText("card/GBA_ExpLoader.ini", "SignDir\t\"/GBA/frames\"\n");
    WriteBytes("card/roms/gba/Pokemon Emerald.gba", Rom("BPEE"));
    WriteBytes("card/Zelda.GBA", Rom("AZLE"));
    WriteBytes("card/roms/gba/Unmatched.gba", Rom("AXXE"));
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
    const std::vector<std::string> before = test::FilesUnder("card");
    const Bytes emerald = test::ReadFile("card/roms/gba/Pokemon Emerald.gba");
    const test::CliResult run = test::RunCli("--sd-root card --game-art art");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "") << "no progress line when standard error is not a terminal";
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
    std::vector<std::string> expected = before;
    expected.insert(expected.end(), {"_gba/frames/AZLE.bin", "_gba/borders/AZLE.bmp", "GBA/frames/Zelda.bmp",
                                     "_gba/frames/BPEE.bin", "_gba/borders/BPEE.bmp",
                                     "GBA/frames/Pokemon Emerald.bmp"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(test::FilesUnder("card"), expected);
    EXPECT_EQ(test::ReadFile("card/roms/gba/Pokemon Emerald.gba"), emerald) << "ROMs are never touched";
    // Each file is that loader's, and each game's is made from its own picture.
    EXPECT_EQ(FindLoaderTarget("gbarunner2")->check(test::ReadFile("card/_gba/frames/BPEE.bin"),
                                                    LibraryDecoders()), std::nullopt);
    EXPECT_EQ(FindLoaderTarget("gbarunner3")->check(test::ReadFile("card/_gba/borders/AZLE.bmp"),
                                                    LibraryDecoders()), std::nullopt);
    EXPECT_EQ(FindLoaderTarget("exploader")->check(test::ReadFile("card/GBA/frames/Zelda.bmp"),
                                                   LibraryDecoders()), std::nullopt);
    EXPECT_NE(test::ReadFile("card/_gba/borders/AZLE.bmp"), test::ReadFile("card/_gba/borders/BPEE.bmp"));

    // The same as one game at a time with --game.
    test::TempFolder one;
    WriteText("card/_gba/gbarunner2.ini", "");
    WriteBytes("card/Zelda.gba", Rom("AZLE"));
    ASSERT_EQ(test::RunCli("--target gbarunner2 --sd-root card --game card/Zelda.gba " +
                           (folder.Path() / "art/zelda.bmp").string())
                  .exitCode,
              0);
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
    WriteBytes("card/Emerald.gba", Rom("BPEE"));
    WriteBytes("card/backup/Emerald.gba", Rom("BPEE"));
    WriteBytes("art/BPEE.png", Png(0x102030));
    const test::CliResult run = test::RunCli("--sd-root card --game-art art --target gbarunner2");
    ASSERT_EQ(run.exitCode, 0) << run.err;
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
        {"a broken picture stops the run",
         {{"card/A.gba", Rom("AAAE")}, {"card/B.gba", Rom("BBBE")}, {"art/AAAE.png", Bytes{'x'}}, {"art/BBBE.png", Png(2)}},
         "--sd-root card --game-art art", 1, "the borders of the 0 games before it are complete, 0 files"},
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

    // A game's settings file it cannot read is refused before anything is written.
    test::TempFolder folder;
    WriteText("card/_gba/gbarunner3.json", "{}");
    WriteText("card/_gba/configs/BPEE00.json", "{\"displaySettings\": ");
    WriteBytes("card/Emerald.gba", Rom("BPEE"));
    WriteBytes("art/BPEE.png", Png(0x405060));
    const test::CliResult run = test::RunCli("--sd-root card --game-art art");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("card/_gba/configs/BPEE00.json cannot be read"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists("card/_gba/borders"));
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
        const std::string code = "A" + std::string(1, static_cast<char>('A' + i / 26)) +
                                 std::string(1, static_cast<char>('A' + i % 26)) + "E";
        WriteBytes("card/roms/" + code + ".gba", Rom(code));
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
    for (const std::string& file : test::FilesUnder("card"))
        EXPECT_EQ(file.find(".tamarell-"), std::string::npos) << file;
}

// Games are encoded ahead of the batch being written: a picture that fails
// in the second batch (21 games of three files make the first) stops the
// run there, the first batch's files complete and none of the second's.
TEST(GameLibrary, ABrokenPictureInALaterBatchLeavesTheEarlierBatchesComplete)
{
    test::TempFolder folder;
    const std::vector<std::string> codes = WriteGamesCard(40);
    WriteBytes("art/" + codes[25] + ".png", Bytes{'x'});
    const test::CliResult run = test::RunCli("--sd-root card --game-art art");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("(while writing the borders of card/roms/" + codes[25] +
                           ".gba; the borders of the 21 games before its batch are complete, 63 files)"),
              std::string::npos)
        << run.err;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        SCOPED_TRACE(codes[i]);
        EXPECT_EQ(std::filesystem::exists("card/_gba/frames/" + codes[i] + ".bin"), i < 21);
        EXPECT_EQ(std::filesystem::exists("card/_gba/borders/" + codes[i] + ".bmp"), i < 21);
        EXPECT_EQ(std::filesystem::exists("card/GBA_SIGN/" + codes[i] + ".bmp"), i < 21);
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
    std::filesystem::create_directory_symlink("../../outside", "card/_gba/frames");
    const std::vector<std::string> before = test::FilesUnder("card");
    const test::CliResult run = test::RunCli("--sd-root card --game-art art");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("a link leads it outside the card card"), std::string::npos) << run.err;
    EXPECT_EQ(test::FilesUnder("card"), before);
    EXPECT_TRUE(std::filesystem::is_empty("outside"));

    const test::CliResult missing = test::RunCli("--sd-root no-card --game-art art");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("Cannot use the SD card's folder no-card"), std::string::npos) << missing.err;
    EXPECT_FALSE(std::filesystem::exists("no-card"));
}

}  // namespace
}  // namespace tamarell
