// The loaders' settings on an SD card, read as each loader reads them, and
// the command line on fake cards laid out as each loader leaves them.
#include "card/CardSettings.h"
#include "card/OpenAgbFirmSettings.h"
#include "files/Exception.h"
#include "targets/GameCode.h"
#include "targets/LoaderTargets.h"
#include "tests/support/CliRun.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Messages.h"
#include "tests/support/TempFolder.h"
#include "raster/Resample.h"
#include "targets/OpenAgbFirmBorder.h"
#include "tools/BmpWriter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/resource.h>

namespace tamarell {
namespace {

// Callers pass paths several folders deep in a temporary folder that starts empty, so the parent
// folders have to be made along with the file. The string_view carries its own length, so text
// with zero bytes in it reaches the disk whole.
void WriteText(const std::filesystem::path& file, std::string_view text) { test::WriteFileAndFolders(file, text); }

// ExpLoaderSignDir works on the text alone, so no card or folder is needed here. A tab ends the
// key, a leading / makes the value count, and whatever fails either test leaves /GBA_SIGN in
// force.
TEST(CardSettings, ExpLoaderReadsSignDirItsOwnWay)
{
    // A null signDir marks the row whose expected value is too long to write out; the loop builds
    // it.
    struct Case {
        const char* what;
        std::string text;
        const char* signDir;
    };
    // Two rows sit on the limits. The long value is '/' and 70 letters, 71 bytes, of which 63
    // stay. The late SignDir follows exactly 4096 newlines, so its first byte is already the first
    // one outside the part that is read. The quote rows show why quotes matter: without them "/My
    // Borders" ends at the space and gives "/My".
    const Case cases[] = {
        {"no file contents", "", "/GBA_SIGN"},
        {"a tab after the key", "SignDir\t/Borders\n", "/Borders"},
        {"tabs and spaces after the tab", "SignDir\t \t/Borders\r\n", "/Borders"},
        {"a space is part of the key, so the line is another key", "SignDir /Borders\n", "/GBA_SIGN"},
        {"'=' is part of the key too", "SignDir=/Borders\n", "/GBA_SIGN"},
        {"quotes keep spaces", "SignDir\t\"/My Borders\"\n", "/My Borders"},
        {"an unclosed quote runs to the end", "SignDir\t\"/Open", "/Open"},
        {"without quotes the value ends at a space", "SignDir\t/My Borders\n", "/My"},
        {"a value not starting with / keeps the default", "SignDir\tBorders\n", "/GBA_SIGN"},
        {"an empty value keeps the default", "SignDir\t\n", "/GBA_SIGN"},
        {"the last SignDir wins", "SignDir\t/A\nSaveDir\t/S\nSignDir\t/B\n", "/B"},
        {"# and ! lines are comments", "#SignDir\t/A\n!SignDir\t/B\nSignDir\t/C\n", "/C"},
        {"a comment line's key is not read", "# x\nSignDir\t/C\n", "/C"},
        {"63 bytes of the value are kept", "SignDir\t/" + std::string(70, 'a') + "\n", nullptr},
        {"past the 4096 bytes read, nothing counts", std::string(4096, '\n') + "SignDir\t/Late\n", "/GBA_SIGN"},
        {"keys are case-sensitive", "signdir\t/Lower\n", "/GBA_SIGN"},
    };
    for (const Case& c : cases) {
        // The slash counts towards the 63 bytes kept, so 62 letters follow it.
        const std::string expected = c.signDir ? c.signDir : "/" + std::string(62, 'a');
        EXPECT_EQ(ExpLoaderSignDir(c.text), expected) << c.what;
    }
}

// Three outcomes are kept apart: a value, no such setting (nullopt, so a caller can fall back to
// its default), and a file that cannot be understood, which throws so that a damaged file is not
// mistaken for one without the setting.
TEST(CardSettings, IniValuesAndWhatIsRefused)
{
    // Spaces around '=' are dropped while the one inside "a b.png" stays, since file names may
    // hold spaces.
    EXPECT_EQ(IniValue("[SRLOADER]\nGBA_BORDER = a b.png\n", "SRLOADER", "GBA_BORDER", "s.ini"), "a b.png");
    // The key is there, but under [OTHER]; a key counts only in the section asked for.
    EXPECT_EQ(IniValue("[OTHER]\nGBA_BORDER=x.png\n", "SRLOADER", "GBA_BORDER", "s.ini"), std::nullopt);
    // The comment line before the section is skipped, and the \r of a Windows line ending does not
    // become part of "zelda".
    EXPECT_EQ(IniValue("; comment\n[system]\nuiName=zelda\r\n", "system", "uiName", "g.ini"), "zelda");
    EXPECT_EQ(test::MessageOf<Exception>([] { IniValue("[system]\nuiName zelda\n", "system", "uiName", "g.ini"); }),
              "The settings file g.ini cannot be read: line 2 is neither [section] nor key=value");

    test::TempFolder folder;
    // A missing file is no error: a loader that has not saved its settings yet is an ordinary
    // case, and the caller goes on with the defaults.
    EXPECT_EQ(ReadSettingsText("missing.ini", "."), std::nullopt);
    // The length 7 has to be given: "[a]" is 3 bytes, the zero byte 1 and "b=c" 3. Built from the
    // bare literal, the string would end at the zero byte and the file would be plain text.
    WriteText("binary.ini", std::string("[a]\0b=c", 7));
    EXPECT_EQ(test::MessageOf<EFileError>([] { ReadSettingsText("binary.ini", "."); }),
              "The settings file binary.ini is not a text file");
    // One byte over the limit is the smallest size that must be refused.
    WriteText("huge.ini", std::string(kMaxSettingsFileBytes + 1, 'x'));
    const std::string huge = test::MessageOf<EFileError>([] { ReadSettingsText("huge.ini", "."); });
    EXPECT_NE(huge.find("too large"), std::string::npos) << huge;
}

// Every target has its card rules, one row each and in the targets' order
// (FindLoadersOnCard reports in that order), and every row is a target's.
TEST(CardRules, OneRowForEveryTarget)
{
    const std::span<const CardRules> rows = LoaderCardRules();
    // This one has to stop the test when it fails, because the loop below uses the rows' index on
    // the targets too.
    ASSERT_EQ(rows.size(), LoaderTargets().size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const LoaderTarget& target = LoaderTargets()[i];
        SCOPED_TRACE(target.name);
        EXPECT_EQ(rows[i].loader, target.id);
        // The addresses are compared, not the contents: CardRulesOf must hand out the row in this
        // very table, not a copy or a neighbour that happens to look alike.
        EXPECT_EQ(&CardRulesOf(target), &rows[i]);
        // Evidence is what a search of the card goes by, so a row without it would describe a
        // loader that can be named but not found.
        EXPECT_FALSE(rows[i].evidence.empty()) << "a loader no card can show";
    }
}

// A ROM header as far as the game code and a little beyond.
Bytes Rom(std::string_view code)
{
    // All bytes but the code are zero. 0xC0 is 192 bytes, enough for the code to be read; a
    // 16-byte file is refused as too short in the per-game test below. The code is copied without
    // a terminator and must fit between kGameCodeOffset and the end, as copy checks no bounds.
    Bytes rom(0xC0, 0);
    std::copy(code.begin(), code.end(), rom.begin() + kGameCodeOffset);
    return rom;
}

// Fake cards: the settings each loader leaves, and where the border goes.
TEST(CardSettings, EachLoaderWritesWhereItsSettingsLook)
{
    // A row has either a written path or a message, and the loop takes a null written as the sign
    // that the run must be refused.
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, std::string>> card;  // file and text
        const char* arguments;
        const char* written;  // below the card, or nullptr when refused
        const char* message;  // in the refusal
    };
    // The rows follow how a place is settled. TWiLight's setting changes the file name only, so
    // sunset.png still goes into gbaborders and '../../evil.png' is refused. SignDir moves
    // ExpLoader's borders per game but not its default gbaframe.bmp. AKMenu-Next's theme comes
    // from --theme if given, else from uiName, and must be a folder under ui on the card.
    const Case cases[] = {
        {"TWiLight without settings: default.png", {}, "--target twilight",
         "_nds/TWiLightMenu/gbaborders/default.png", nullptr},
        {"TWiLight's GBA_BORDER",
         {{"_nds/TWiLightMenu/settings.ini", "[SRLOADER]\nTHEME = 1\nGBA_BORDER = sunset.png\n"}},
         "--target twilight", "_nds/TWiLightMenu/gbaborders/sunset.png", nullptr},
        {"TWiLight's GBA_BORDER in another section is not its setting",
         {{"_nds/TWiLightMenu/settings.ini", "[OTHER]\nGBA_BORDER = x.png\n"}}, "--target twilight",
         "_nds/TWiLightMenu/gbaborders/default.png", nullptr},
        {"TWiLight's GBA_BORDER leaving its folder",
         {{"_nds/TWiLightMenu/settings.ini", "[SRLOADER]\nGBA_BORDER = ../../evil.png\n"}}, "--target twilight",
         nullptr, "GBA_BORDER in card/_nds/TWiLightMenu/settings.ini is '../../evil.png', not the name of a file"},
        {"TWiLight's settings malformed",
         {{"_nds/TWiLightMenu/settings.ini", "[SRLOADER\nGBA_BORDER = x.png\n"}}, "--target twilight", nullptr,
         "cannot be read: line 1"},
        {"ExpLoader per game without settings: /GBA_SIGN", {}, "--target exploader --game 'My Game.gba'",
         "GBA_SIGN/My Game.bmp", nullptr},
        {"ExpLoader's SignDir", {{"GBA_ExpLoader.ini", "# settings\nSaveDir\t/S\nSignDir\t\"/Art/Borders\"\n"}},
         "--target exploader --game 'My Game.gba'", "Art/Borders/My Game.bmp", nullptr},
        {"ExpLoader's default border stays at the root", {{"GBA_ExpLoader.ini", "SignDir\t/Art\n"}},
         "--target exploader", "gbaframe.bmp", nullptr},
        {"ExpLoader's SignDir leaving the card", {{"GBA_ExpLoader.ini", "SignDir\t/../../out\n"}},
         "--target exploader --game 'My Game.gba'", nullptr, "which leaves the card's folders"},
        {"AKMenu-Next's uiName",
         {{"_nds/akmenunext/globalsettings.ini", "[system]\nuiName = zelda\n"},
          {"_nds/akmenunext/ui/zelda/uisettings.ini", ""},
          {"_nds/akmenunext/ui/mario/uisettings.ini", ""}},
         "--target akmenu", "_nds/akmenunext/ui/zelda/gbaframe.bmp", nullptr},
        {"--theme wins over uiName",
         {{"_nds/akmenunext/globalsettings.ini", "[system]\nuiName = zelda\n"},
          {"_nds/akmenunext/ui/zelda/uisettings.ini", ""},
          {"_nds/akmenunext/ui/mario/uisettings.ini", ""}},
         "--target akmenu --theme mario", "_nds/akmenunext/ui/mario/gbaframe.bmp", nullptr},
        {"a theme that is not on the card",
         {{"_nds/akmenunext/globalsettings.ini", "[system]\nuiName = gone\n"},
          {"_nds/akmenunext/ui/zelda/uisettings.ini", ""},
          {"_nds/akmenunext/ui/mario/uisettings.ini", ""}},
         "--target akmenu", nullptr,
         "The theme 'gone' (uiName in card/_nds/akmenunext/globalsettings.ini) is not on the card; the themes on "
         "the card are mario, zelda"},
        {"no theme named anywhere", {{"_nds/akmenunext/ui/zelda/uisettings.ini", ""}}, "--target akmenu", nullptr,
         "the card's settings name no theme"},
        {"AKMenu-Next's settings binary", {{"_nds/akmenunext/globalsettings.ini", std::string("\0\1\2", 3)}},
         "--target akmenu", nullptr, "is not a text file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder folder;
        // The ROM lies beside the card folder, not in it, so it does not show up in the listing
        // compared below.
        test::WriteFile("My Game.gba", Rom("AXVE"));
        std::vector<std::string> before;
        for (const auto& [file, text] : c.card) {
            WriteText(std::filesystem::path("card") / file, text);
            before.push_back(file);
        }
        // Rows without settings have not made the folder yet, and a --sd-root that does not exist
        // is refused before the loader's rules come into play.
        std::filesystem::create_directories("card");
        // Rows list their files in any order, zelda before mario for one, while the listing they
        // are compared with is sorted.
        std::sort(before.begin(), before.end());
        const test::CliResult run = test::RunCli(std::string(c.arguments) + " --sd-root card");
        std::vector<std::string> after = test::FilesUnder("card");
        // A refused run must leave the card as it was, so the listing is compared as well as the
        // message. The message is looked for as a part of the output, since rows give only the
        // telling piece.
        if (!c.written) {
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
            EXPECT_EQ(after, before) << "nothing is written";
            continue;
        }
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // Exactly one file may be added. Comparing whole listings also catches a border written to
        // the default place next to the one the settings name.
        before.push_back(c.written);
        std::sort(before.begin(), before.end());
        EXPECT_EQ(after, before);
        // The settings files are read, never changed.
        for (const auto& [file, text] : c.card) {
            const Bytes now = test::ReadFile(std::filesystem::path("card") / file);
            EXPECT_EQ(std::string(now.begin(), now.end()), text) << file;
        }
    }
}

// A fake 3DS card with open_agb_firm: its config.ini and the games' own
// settings, read as it reads them (the first 1,023 bytes, inih's rules,
// scaler in [video]) and never changed.
TEST(CardSettings, OpenAgbFirmShowsABorderOnlyWithScalerNone)
{
    const std::string config = "card/3ds/open_agb_firm/config.ini";
    // The name is the ROM's with its last four characters replaced: "My Game.gba" gives "My
    // Game.ini".
    const std::string own = "card/3ds/open_agb_firm/saves/My Game.ini";
    // The advice most verdicts begin with. It names the file to change, so rows where the game's
    // own file decides spell it out with that path instead.
    const std::string off = "set scaler=none in [video] of " + config;
    // The file open_agb_firm writes when it first starts.
    const std::string firstStart = "[general]\nbacklight=64\nuseSavesFolder=true\n\n[video]\nscaler=matrix\n"
                                   "colorProfile=none\n\n[audio]\nvolume=127\n";
    // The line is 2 + 1100 + 1 = 1103 bytes, longer than the 1,023 that are read, so whatever
    // follows it is out of reach wherever the line starts.
    const std::string padding = "; " + std::string(1100, '-') + "\n";
    // verdict has three uses to keep apart: nullopt means the border shows, a text says what to
    // change, and with refusal set it is not looked at, because the call must throw.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> card;  // file below the card and text
        const char* rom;                                        // the game, below the card, or nullptr
        std::optional<std::string> verdict;
        const char* refusal = nullptr;  // EFileError's message instead
    };
    // The two edge rows add up as follows. "[video]\n" is 8 bytes, 1003 semicolons and a newline
    // are 1004, and "scaler=none" is 11: 1023 in all, so the word is whole. One more semicolon
    // cuts it to "non", which is no known word. The binary row's length of 20 is 7 for "[video]",
    // 1 for the zero byte, 11 for the setting and 1 for the newline.
    const Case cases[] = {
        {"no config.ini yet: it makes one with scaler=matrix", {}, nullptr,
         off + " (open_agb_firm makes that file with scaler=matrix when it first starts)"},
        {"as it writes it first", {{config, firstStart}}, nullptr, off},
        {"scaler=none", {{config, "[video]\nscaler=none\n"}}, nullptr, std::nullopt},
        {"the old number 0, which current releases do not read", {{config, "[video]\nscaler=0\n"}}, nullptr,
         off + " (scaler=0 shows the border only in releases before December 2024)"},
        {"a word after the old number", {{config, "[video]\nscaler=0\nscaler=none\n"}}, nullptr, std::nullopt},
        {"the old number 1 (bilinear)", {{config, "[video]\nscaler=1\n"}}, nullptr, off},
        {"bilinear", {{config, "[video]\r\nscaler = bilinear\r\n"}}, nullptr, off},
        {"spaces around the value are inih's to drop", {{config, "[video]\nscaler =  none \n"}}, nullptr, std::nullopt},
        {"words are compared exactly", {{config, "[video]\nscaler=None\n"}}, nullptr, off},
        {"an unknown word leaves the value before it", {{config, "[video]\nscaler=none\nscaler=tiny\n"}}, nullptr,
         std::nullopt},
        {"the last known word wins", {{config, "[video]\nscaler=none\nscaler=matrix\n"}}, nullptr, off},
        {"no [video] at all", {{config, "[general]\nbacklight=64\nscaler=none\n"}}, nullptr, off},
        {"a comment is no setting", {{config, "[video]\n;scaler=none\n"}}, nullptr, off},
        {"lines inih cannot take are skipped", {{config, "junk\n[video]\nscaler=none\n"}}, nullptr, std::nullopt},
        {"the scaler line past byte 1,023", {{config, "[video]\n" + padding + "scaler=none\n"}}, nullptr,
         "set scaler=none in [video] within the first 1023 bytes of " + config +
             ", all that open_agb_firm reads (its scaler line lies past them)"},
        // "[video]\n", a comment line, then "scaler=none" ending at byte
        // 1,023, or at 1,024 and cut to "scaler=non".
        {"the scaler line ends at byte 1,023", {{config, "[video]\n" + std::string(1003, ';') + "\nscaler=none\n"}},
         nullptr, std::nullopt},
        {"the scaler line ends at byte 1,024", {{config, "[video]\n" + std::string(1004, ';') + "\nscaler=none\n"}},
         nullptr,
         "set scaler=none in [video] within the first 1023 bytes of " + config +
             ", all that open_agb_firm reads (its scaler line lies past them)"},
        {"a huge file is read only as far as open_agb_firm reads",
         {{config, "[video]\nscaler=none\n" + std::string(kMaxSettingsFileBytes * 4, '\n')}}, nullptr, std::nullopt},
        {"binary past the part read does not count", {{config, "[video]\nscaler=none\n" + padding + std::string(4, '\0')}},
         nullptr, std::nullopt},
        {"binary", {{config, std::string("[video]\0scaler=none\n", 20)}}, nullptr, std::nullopt,
         "The settings file card/3ds/open_agb_firm/config.ini is not a text file"},
        {"without a game its own settings are not read",
         {{config, firstStart}, {own, "[video]\nscaler=none\n"}}, nullptr, off},
        {"a game's own settings turn it on", {{config, firstStart}, {own, "[video]\nscaler=none\n"}},
         "roms/My Game.gba", std::nullopt},
        {"a game's own settings turn it off", {{config, "[video]\nscaler=none\n"}, {own, "[video]\nscaler=matrix\n"}},
         "roms/My Game.gba", "set scaler=none in [video] of " + own},
        {"a game's own settings without a section count for nothing",
         {{config, firstStart}, {own, "scaler=none\n"}}, "roms/My Game.gba", off},
        {"a game's own settings that leave scaler alone", {{config, "[video]\nscaler=none\n"}, {own, "[game]\nsaveSlot=1\n"}},
         "roms/My Game.gba", std::nullopt},
        {"useSavesFolder=false: beside the ROM",
         {{config, "[general]\nuseSavesFolder=false\n[video]\nscaler=matrix\n"},
          {"card/roms/My Game.ini", "[video]\nscaler=none\n"},
          {own, "[video]\nscaler=matrix\n"}},
         "roms/My Game.gba", std::nullopt},
        {"useSavesFolder=false: the saves folder is not read",
         {{config, "[general]\nuseSavesFolder=false\n[video]\nscaler=matrix\n"}, {own, "[video]\nscaler=none\n"}},
         "roms/My Game.gba", off},
        {"the last 4 characters are replaced, whatever they are",
         {{config, firstStart}, {"card/3ds/open_agb_firm/saves/Other.ini", "[video]\nscaler=none\n"}},
         "Other.agb", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder folder;
        std::filesystem::create_directories("card");
        // These paths already begin with card/, so they are written as they stand, without joining
        // them to the card's folder.
        for (const auto& [file, text] : c.card)
            WriteText(file, text);
        const std::vector<std::string> before = test::FilesUnder("card");
        std::optional<GameSettingsKey> game;
        // No row puts a ROM on the card: the path alone decides where the game's own settings are
        // looked for, under the saves folder or, with useSavesFolder=false, next to the ROM.
        // Without a game only config.ini counts.
        if (c.rom)
            game = GameSettingsKey{"AXVE", 0, std::filesystem::path("card") / c.rom};
        if (c.refusal) {
            // The text has to match in full, because it must name the settings file that stopped
            // the reading.
            EXPECT_EQ(test::MessageOf<EFileError>([&] { OpenAgbFirmBorderTurnedOff("card", game); }), c.refusal);
        } else {
            // Comparing the optionals checks both at once: that a border is reported as on or off,
            // and the exact advice when it is off.
            EXPECT_EQ(OpenAgbFirmBorderTurnedOff("card", game), c.verdict);
        }
        // Asking whether a border shows is a question only, so even a card without a config.ini
        // must not be given one.
        EXPECT_EQ(test::FilesUnder("card"), before) << "nothing is written";
        for (const auto& [file, text] : c.card) {
            const Bytes now = test::ReadFile(file);
            EXPECT_EQ(std::string(now.begin(), now.end()), text) << file;
        }
    }

    // A config.ini that is a folder, or a link off the card, is refused.
    const auto refusal = [] {
        // MessageWithReason adds the reason in brackets, which is what tells the folder from the
        // link below. If nothing is thrown, kNoError comes back, so the comparison fails with a
        // readable text.
        try {
            OpenAgbFirmBorderTurnedOff("card", std::nullopt);
        } catch (const EFileError& error) {
            return error.MessageWithReason();
        }
        return std::string(test::kNoError);
    };
    test::TempFolder folder;
    // This makes a folder named config.ini, not just the folders leading to it.
    std::filesystem::create_directories(config);
    EXPECT_EQ(refusal(), "Cannot open file " + config + " (it is a folder)");
    // remove takes an empty folder as well as a file. The name must be free before the link can
    // take it, and the folder above it stays.
    std::filesystem::remove(config);
    WriteText("outside/config.ini", "[video]\nscaler=none\n");
    // A link's target is resolved from the folder the link is in, so the three steps up from
    // card/3ds/open_agb_firm end beside card. The file there says scaler=none: if the link were
    // followed, the call would report a border that shows and throw nothing.
    std::filesystem::create_symlink("../../../outside/config.ini", config);
    // The second "card" is the path of the card's folder as it was passed in.
    EXPECT_EQ(refusal(), "Cannot open file " + config + " (a link leads it outside the card card)");
}

// A card as the five loaders leave it, each with its settings file.
void WriteFiveLoaderCard(std::string_view gbarunner2Ini, std::string_view gbarunner3Json)
{
    WriteText("card/_nds/TWiLightMenu/settings.ini", "[SRLOADER]\nGBA_BORDER = mine.png\n");
    WriteText("card/_gba/gbarunner2.ini", gbarunner2Ini);
    WriteText("card/_gba/gbarunner3.json", gbarunner3Json);
    WriteText("card/GBA_ExpLoader.ini", "SignDir\t/GBA_SIGN\n");
    WriteText("card/_nds/akmenunext/globalsettings.ini", "[system]\nuiName = zelda\n");
    WriteText("card/_nds/akmenunext/ui/zelda/uisettings.ini", "");
}

// With --sd-root and no --target, the loaders come from what is on the card. One of them having
// its borders off does not hold up its file: it is written all the same, and the line says which
// setting to change.
TEST(CardSearch, EveryLoaderOnTheCardGetsItsBorderAndALine)
{
    test::TempFolder folder;
    // frame=true alone is not enough for GBARunner2: with centerMask=false its border stays off,
    // and the report must name that key and not frame.
    WriteFiveLoaderCard("[emulation]\nframe=true\ncenterMask=false\n",
                        R"({"displaySettings": {"borderImage": "none"}})");
    // An older border in one place only, so that the report has to say "replaced the one there"
    // for GBARunner3 and "new" for the others.
    WriteText("card/_gba/border.bmp", "BM, an older border");
    const std::vector<std::string> settings = test::FilesUnder("card");
    const test::CliResult run = test::RunCli("--sd-root card");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The report is compared whole, which fixes the order of the loaders too: it is that of the
    // targets, not of the folders on the card.
    EXPECT_EQ(run.out,
              "TWiLight Menu++ (found by _nds/TWiLightMenu/): wrote card/_nds/TWiLightMenu/gbaborders/mine.png (new); "
              "it shows it\n"
              "GBARunner2 (found by _gba/gbarunner2.ini): wrote card/_gba/frames/default.bin (new); borders are off "
              "in its settings: set centerMask=true in [emulation] of card/_gba/gbarunner2.ini\n"
              "GBARunner3 (found by _gba/gbarunner3.json): wrote card/_gba/border.bmp (replaced the one there); "
              "borders are off in its settings: set \"borderImage\": \"game\" in \"displaySettings\" of "
              "card/_gba/gbarunner3.json\n"
              "GBA ExpLoader (found by GBA_ExpLoader.ini): wrote card/gbaframe.bmp (new); it shows it\n"
              "AKMenu-Next (found by _nds/akmenunext/): wrote card/_nds/akmenunext/ui/zelda/gbaframe.bmp (new); it "
              "shows it\n");
    std::vector<std::string> expected = settings;
    // Four files for five loaders: GBARunner3's border.bmp was on the card before the run and is
    // in the listing already.
    expected.insert(expected.end(), {"_nds/TWiLightMenu/gbaborders/mine.png", "_gba/frames/default.bin",
                                     "gbaframe.bmp", "_nds/akmenunext/ui/zelda/gbaframe.bmp"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(test::FilesUnder("card"), expected);
    // check answers nullopt when it has nothing to object to. This shows that the file is one the
    // loader takes, and not merely that one of that name exists.
    EXPECT_EQ(FindLoaderTarget("twilight")->check(test::ReadFile("card/_nds/TWiLightMenu/gbaborders/mine.png"),
                                                  LibraryDecoders()),
              std::nullopt);
}

TEST(CardSearch, WhatIsFoundAndWhatIsRefused)
{
    // Exit code 1 is a run refused for what the card holds, 2 a command line refused for its own
    // options.
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, std::string>> card;
        const char* arguments;
        int exitCode;
        const char* inReport;  // in the output, or in the error when refused
    };
    // Two rows put TWiLight Menu++, which has nothing wrong with it, on a card with a loader that
    // must be refused. Nothing may be written for either: each loader's settings have to be
    // settled before the first file is made, or the card would be left half done. In the
    // GBARunner2 row its program is the only evidence, and with no settings file its border counts
    // as shown.
    const Case cases[] = {
        {"a card without loaders", {{"notes.txt", "x"}}, "--sd-root card", 1,
         "No loader was found on the card card (looked for TWiLight Menu++ (_nds/TWiLightMenu/); GBARunner2"},
        {"GBARunner2 by its program alone", {{"GBARunner2_arm7dldi_ds.nds", "x"}}, "--sd-root card", 0,
         "GBARunner2 (found by GBARunner2_arm7dldi_ds.nds): wrote card/_gba/frames/default.bin (new); it shows it"},
        {"GBARunner3's settings malformed, nothing written",
         {{"_gba/gbarunner3.json", "{\"displaySettings\": "}, {"_nds/TWiLightMenu/settings.ini", ""}},
         "--sd-root card", 1, "card/_gba/gbarunner3.json cannot be read: it is not a JSON object"},
        {"a theme that is not on the card stops every loader",
         {{"_nds/akmenunext/globalsettings.ini", "[system]\nuiName=gone\n"}, {"_nds/TWiLightMenu/x", ""}},
         "--sd-root card", 1, "The theme 'gone'"},
        {"a list of targets", {}, "--target gbarunner2,exploader --sd-root card", 0,
         "GBA ExpLoader (named by --target): wrote card/gbaframe.bmp (new); it shows it"},
        {"a list writing one name twice here", {}, "--target akmenu,exploader", 2,
         "two targets write gbaframe.bmp in this folder"},
        {"the cartridge is not in a list", {}, "--target cartridge,twilight", 2, "names loaders only"},
        {"--theme with --game", {}, "--sd-root card --game a.gba --theme zelda", 2,
         "option --theme is for AKMenu-Next, which keeps no border per game"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder folder;
        // Rows with nothing on the card still need its folder, both as a --sd-root that exists and
        // for the listings.
        std::filesystem::create_directories("card");
        for (const auto& [file, text] : c.card)
            WriteText(std::filesystem::path("card") / file, text);
        const std::vector<std::string> before = test::FilesUnder("card");
        const test::CliResult run = test::RunCli(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        // A successful run adds files, so the check that the card is unchanged is for refused runs
        // only.
        if (c.exitCode == 0) {
            EXPECT_NE(run.out.find(c.inReport), std::string::npos) << run.out;
            continue;
        }
        EXPECT_NE(run.err.find(c.inReport), std::string::npos) << run.err;
        EXPECT_EQ(test::FilesUnder("card"), before) << "nothing is written";
    }
}

// A card that goes into a 3DS with open_agb_firm and into a DS with
// TWiLight Menu++: both borders, each as its screen shows it, and for
// open_agb_firm whether its settings show borders, as it reads them.
TEST(CardSearch, ACardForADsAndA3dsGetsBothBordersAndSaysWhetherScalerNoneIsSet)
{
    // Below the card this time, as the loop and the lines about TWiLight join the paths to card/
    // themselves.
    const std::string config = "3ds/open_agb_firm/config.ini";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> card;
        const char* line;  // open_agb_firm's, after "wrote ... (new); "
    };
    // The long comment line is ';' and 1100 letters, more than the 1,023 bytes read, so the scaler
    // after it is not seen. The last row has no config.ini at all: a file in the saves folder is
    // enough to show that the loader is there.
    const Case cases[] = {
        {"scaler=none", {{config, "[general]\nbacklight=64\n[video]\nscaler=none\n"}},
         "it shows it (scaler=none in [video] of config.ini is set)"},
        {"an old release's number", {{config, "[video]\nscaler=0\n"}},
         "borders are off in its settings: set scaler=none in [video] of card/3ds/open_agb_firm/config.ini "
         "(scaler=0 shows the border only in releases before December 2024)"},
        {"scaled", {{config, "[video]\nscaler=matrix\n"}},
         "borders are off in its settings: set scaler=none in [video] of card/3ds/open_agb_firm/config.ini"},
        {"no [video]", {{config, "[general]\nbacklight=64\n"}},
         "borders are off in its settings: set scaler=none in [video] of card/3ds/open_agb_firm/config.ini"},
        {"its scaler line past the 1,023 bytes it reads",
         {{config, "[video]\n;" + std::string(1100, 'x') + "\nscaler=none\n"}},
         "its scaler line lies past them"},
        {"not started yet: only its folder", {{"3ds/open_agb_firm/saves/.keep", ""}},
         "open_agb_firm makes that file with scaler=matrix when it first starts"},
    };
    // One function gives the colours of both the picture in memory and photo.bmp, so the border
    // worked out here can be compared byte for byte with the one the command line writes.
    const auto colour = [](int x, int y) { return RGB(x % 256, y % 256, (x + y) / 5 % 256); };
    const TImage photo = test::BitmapImage(640, 400, colour);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder folder;
        WriteText("card/_nds/TWiLightMenu/settings.ini", "");
        for (const auto& [file, text] : c.card)
            WriteText(std::filesystem::path("card") / file, text);
        test::WriteFile("photo.bmp", tools::MakeBmp24(640, 400, colour));
        const test::CliResult run = test::RunCli("--sd-root card --fit cover --dither diffusion photo.bmp");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("TWiLight Menu++ (found by _nds/TWiLightMenu/): wrote "
                               "card/_nds/TWiLightMenu/gbaborders/default.png (new); it shows it\n"),
                  std::string::npos)
            << run.out;
        const std::string oaf =
            "open_agb_firm (found by 3ds/open_agb_firm/): wrote card/3ds/open_agb_firm/border.bgr (new); ";
        // The later searches start at this point. open_agb_firm's line comes after TWiLight's, so
        // words found from here on cannot be TWiLight's.
        const std::size_t at = run.out.find(oaf);
        ASSERT_NE(at, std::string::npos) << run.out;
        EXPECT_NE(run.out.find(c.line, at), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("the 3DS top screen shows 8 bits a channel, so --dither leaves its file as it is", at),
                  std::string::npos)
            << run.out;
        // Each screen's file from the picture fitted to that screen; the
        // settings are left as they were.
        const Bytes bgr = test::ReadFile("card/3ds/open_agb_firm/border.bgr");
        // The picture is fitted here without any dithering. That the file still comes out equal,
        // though the run was given --dither diffusion, proves that the option left it alone. It
        // also shows that the fit was made for the 3DS screen from the photo itself, not from the
        // border already fitted to the DS.
        const ScreenImage fitted = FitGraphicToScreen(*photo.Picture.Graphic(), kTopScreen3ds, FitMode::Cover, RGB(0, 0, 0));
        EXPECT_EQ(bgr, EncodeOpenAgbFirmBorder(fitted.pixels));
        for (const auto& [file, text] : c.card) {
            const Bytes kept = test::ReadFile(std::filesystem::path("card") / file);
            EXPECT_EQ(std::string(kept.begin(), kept.end()), text) << file;
        }
    }
}

// One crop for targets of two shapes: it is the part for the first
// target's screen, and the other takes the part with its centre and height
// in its own shape, as if that part had been given for it alone.
TEST(CardSearch, ACropForTheFirstScreenKeepsItsCentreAndHeightOnTheOther)
{
    // Without --sd-root the borders go into the current folder under their plain names,
    // default.png and border.bgr.
    test::TempFolder folder;
    test::WriteFile("photo.bmp", tools::MakeBmp24(640, 480, [](int x, int y) { return RGB(x % 256, y % 256, x / 3); }));
    const test::CliResult both = test::RunCli("--target twilight,open_agb_firm --fit cover --crop 100,60,320,240 photo.bmp");
    ASSERT_EQ(both.exitCode, 0) << both.err;
    // 320 x 240 about (260, 180) becomes 400 x 240 about the same centre.
    EXPECT_NE(both.out.find("open_agb_firm (named by --target): wrote border.bgr; it shows it; the crop, for its "
                            "screen's shape: 60,60,400,240\n"),
              std::string::npos)
        << both.out;
    // Both files are kept in memory because the reversed run below writes the same two names again
    // in this folder.
    const Bytes png = test::ReadFile("default.png"), bgr = test::ReadFile("border.bgr");
    std::filesystem::create_directory("alone");
    // Each loader alone is given the crop in its own screen's shape, so nothing has to be
    // converted. Equal bytes then mean that the shared run used exactly that part of the photo.
    ASSERT_EQ(test::RunCli("--target twilight --fit cover --crop 100,60,320,240 -o alone/default.png photo.bmp").exitCode, 0);
    ASSERT_EQ(test::RunCli("--target open_agb_firm --fit cover --crop 60,60,400,240 -o alone/border.bgr photo.bmp").exitCode, 0);
    EXPECT_EQ(png, test::ReadFile("alone/default.png"));
    EXPECT_EQ(bgr, test::ReadFile("alone/border.bgr"));
    // Named the other way round, the crop is the 3DS's and the DS takes its part.
    const test::CliResult reversed = test::RunCli("--target open_agb_firm,twilight --fit cover --crop 60,60,400,240 photo.bmp");
    ASSERT_EQ(reversed.exitCode, 0) << reversed.err;
    // The conversion the other way: 400 wide from 60 has its centre at 260, and 320 about that
    // starts at 260 - 160 = 100. Top and height stay at 60 and 240.
    EXPECT_NE(reversed.out.find("the crop, for its screen's shape: 100,60,320,240"), std::string::npos) << reversed.out;
    // Since 60,60,400,240 and 100,60,320,240 turn into each other without rounding, the DS border
    // must be the same whichever loader is named first.
    EXPECT_EQ(test::ReadFile("default.png"), png);
}

TEST(CardSearch, PerGameForEveryLoaderThatKeepsThem)
{
    test::TempFolder folder;
    // Settings without any content still serve as evidence, so GBARunner2 and GBARunner3 are found
    // and go by their defaults.
    WriteFiveLoaderCard("", "{}");
    // Both names of the game are used: the code in the header names the files of GBARunner2 and
    // GBARunner3, the ROM's file name that of ExpLoader.
    test::WriteFile("My Game.gba", Rom("AXVE"));
    const std::vector<std::string> before = test::FilesUnder("card");
    const test::CliResult run = test::RunCli("--sd-root card --game 'My Game.gba'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // A loader found on the card but without borders per game is reported, not refused, so the
    // rest still get theirs.
    EXPECT_NE(run.out.find("TWiLight Menu++ (found by _nds/TWiLightMenu/): keeps no border per game; nothing written"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("GBA ExpLoader (found by GBA_ExpLoader.ini): wrote card/GBA_SIGN/My Game.bmp; it shows it"),
              std::string::npos)
        << run.out;
    std::vector<std::string> expected = before;
    // Three files from five loaders: TWiLight Menu++ and AKMenu-Next keep no border per game.
    expected.insert(expected.end(), {"_gba/frames/AXVE.bin", "_gba/borders/AXVE.bmp", "GBA_SIGN/My Game.bmp"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(test::FilesUnder("card"), expected);

    // A ROM that cannot be read stops the run before anything is written.
    test::WriteFile("short.gba", Bytes(16, 'A'));
    // The card is the one the first run filled, so an unchanged listing is compared with that
    // run's result and not with the card as it started.
    const test::CliResult refused = test::RunCli("--sd-root card --game short.gba");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("short.gba is too short"), std::string::npos) << refused.err;
    EXPECT_EQ(test::FilesUnder("card"), expected);
}

}  // namespace
}  // namespace tamarell

namespace tamarell {
namespace {

// A card's folder that is missing or not a folder is a typo or a card that
// is not mounted: refused, and nothing is made.
TEST(CardRoot, MustBeAFolderThatExists)
{
    // The message is the whole error output, newline included, so a second complaint after the
    // first would fail the test.
    struct Case {
        const char* arguments;
        const char* message;
    };
    // A search of the card, one target and a list of targets must all end in the same refusal. For
    // missing/deeper the path is named as it was given, although its first folder is missing
    // already.
    const Case cases[] = {
        {"--target gbarunner2 --sd-root missing/deeper",
         "Cannot use the SD card's folder missing/deeper (No such file or directory)\n"},
        {"--sd-root missing", "Cannot use the SD card's folder missing (No such file or directory)\n"},
        {"--target gbarunner2,exploader --sd-root missing",
         "Cannot use the SD card's folder missing (No such file or directory)\n"},
        {"--target akmenu --theme zelda --sd-root notes.txt",
         "Cannot use the SD card's folder notes.txt (it is not a folder)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        test::TempFolder folder;
        // It is the last row's --sd-root, a file where a folder is expected, and in all rows the
        // one entry that may be there afterwards.
        WriteText("notes.txt", "x");
        const test::CliResult run = test::RunCli(c.arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, c.message);
        // The entries of the folder are compared because FilesUnder leaves out empty folders, and
        // a folder named missing, made and left empty, is just what must not appear.
        EXPECT_EQ(test::FolderEntries("."), std::vector<std::string>{"notes.txt"});
    }
}

// A link planted on the card, as the file, as one of the loader's folders
// or as its settings file, must not lead a run to a file outside the card;
// one that stays on the card is followed.
TEST(CardRoot, LinksLeadingOffTheCardAreRefused)
{
    struct Case {
        const char* what;
        const char* link;
        const char* to;
        const char* arguments;
    };
    // The relative targets count from the folder that holds the link: card/_gba/border.bmp needs
    // two steps up to reach outside, card/_gba only one, and the settings file in
    // card/_nds/TWiLightMenu three.
    const Case cases[] = {
        {"the border file", "card/_gba/border.bmp", "../../outside/victim.bmp", "--target gbarunner3"},
        {"the loader's folder", "card/_gba", "../outside", "--target gbarunner3"},
        {"the per-game folder", "card/_gba/borders", "../../outside", "--target gbarunner3 --game a.gba"},
        {"an absolute link", "card/_gba/frames/default.bin", "", "--target gbarunner2"},
        // Nor is a settings file read off the card.
        {"the loader's settings file", "card/_nds/TWiLightMenu/settings.ini", "../../../outside/victim.bmp",
         "--target twilight"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder folder;
        test::WriteFile("a.gba", Rom("BPEE"));
        WriteText("outside/victim.bmp", "keep");
        // Only the folders above the link are made. In the row where card/_gba is itself the link,
        // that name must still be free.
        std::filesystem::create_directories(std::filesystem::path(c.link).parent_path());
        // The absolute path depends on the temporary folder, which is new for each row, so it is
        // worked out here and not in the table.
        const std::filesystem::path to =
            *c.to ? std::filesystem::path(c.to) : std::filesystem::absolute("outside/victim.bmp");
        std::filesystem::create_symlink(to, c.link);
        const test::CliResult run = test::RunCli(std::string(c.arguments) + " --sd-root card");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("(a link leads it outside the card card)"), std::string::npos) << run.err;
        // This catches a folder link that was followed, which would put a new file beside
        // victim.bmp; the bytes checked next catch a file link that was followed, which would
        // overwrite it.
        EXPECT_EQ(test::FilesUnder("outside"), std::vector<std::string>{"victim.bmp"});
        EXPECT_EQ(test::ReadFile("outside/victim.bmp"), (Bytes{'k', 'e', 'e', 'p'}));
    }

    test::TempFolder folder;
    WriteText("card/_gba/mine.bmp", "BM, an older border");
    // The target is in the link's own folder, so it resolves to card/_gba/mine.bmp, still on the
    // card.
    std::filesystem::create_symlink("mine.bmp", "card/_gba/border.bmp");
    const test::CliResult run = test::RunCli("--target gbarunner3 --sd-root card");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The border must be written through the link. Putting a new file in the link's place would
    // also give the loader its border, but would leave mine.bmp old and undo the card owner's
    // arrangement.
    EXPECT_TRUE(std::filesystem::is_symlink("card/_gba/border.bmp"));
    // mine.bmp held just a short text before the run, so passing the loader's own check means the
    // new border reached it.
    EXPECT_EQ(FindLoaderTarget("gbarunner3")->check(test::ReadFile("card/_gba/mine.bmp"),
                                                    LibraryDecoders()), std::nullopt);
}

// A run that fails part way takes back the folders it made that are still
// empty, and says which files it wrote in full.
TEST(CardRoot, AFailedRunTakesBackItsFoldersAndNamesWhatIsComplete)
{
    // Files past this size cannot be written: a GBARunner2 tile file (13,312
    // bytes) fits, GBARunner3's bitmap does not.
    constexpr unsigned long kFileSizeLimit = 20000;
    test::TempFolder folder;
    test::WriteFile("a.gba", Rom("BPEE"));
    // The card's folder has to be there before the run. It is therefore not one of the folders the
    // run made, and stays when those are taken back.
    std::filesystem::create_directories("card");
    // A border per game needs both _gba and borders below it, so there are two nested folders to
    // take back, the inner one first.
    test::CliResult run = test::RunCliLimited("--target gbarunner3 --sd-root card --game a.gba", RLIMIT_FSIZE,
                                              kFileSizeLimit);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "Cannot write file card/_gba/borders/BPEE.bmp (File too large)\n");
    EXPECT_TRUE(std::filesystem::is_empty("card")) << "the folders made for the file are gone";

    // The order of the list matters: GBARunner2's 13,312 bytes are under the limit of 20,000 and
    // are complete before GBARunner3's file fails.
    run = test::RunCliLimited("--target gbarunner2,gbarunner3 --sd-root card", RLIMIT_FSIZE, kFileSizeLimit);
    EXPECT_EQ(run.exitCode, 1);
    // The file that failed comes first with its reason, then those that were finished, so the user
    // knows what on the card can be used.
    EXPECT_EQ(run.err, "Cannot write file card/_gba/border.bmp (File too large) (written before it, complete: "
                       "card/_gba/frames/default.bin)\n");
    // The finished border is kept, and with it _gba and frames, which are no longer empty. The
    // part of border.bmp that was written before the limit must be gone.
    EXPECT_EQ(test::FilesUnder("card"), std::vector<std::string>{"_gba/frames/default.bin"});
}

}  // namespace
}  // namespace tamarell
