// Where the command line puts a loader's border: the loader's own name, per
// game from a ROM's header, and its folder on an SD card.
#include "files/Exception.h"
#include "targets/ExpLoaderBorder.h"
#include "targets/GameCode.h"
#include "targets/LoaderTargets.h"
#include "tests/support/CliRun.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Messages.h"
#include "tests/support/TempFolder.h"
#include "tests/targets/TargetFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace tamarell {
namespace {

// A ROM header as far as the game code and a little beyond.
Bytes Rom(std::string_view code, std::size_t size = 0xC0)
{
    Bytes rom(size, 0);
    // The second condition lets a header end inside the code: with 175 bytes only offsets 172 to
    // 174 are left, so "BPEE" loses its last letter instead of being written past the end.
    for (std::size_t i = 0; i < code.size() && kGameCodeOffset + i < size; ++i)
        rom[kGameCodeOffset + i] = static_cast<std::uint8_t>(code[i]);
    return rom;
}

TEST(GameCode, ReadFromTheHeaderOrRefused)
{
    struct Case {
        Bytes rom;
        const char* code;     // nullptr when refused
        const char* message;  // part of the refusal
    };
    // The code's four bytes start at 0xAC and end at 0xB0, so 176 bytes are the least that hold it
    // and 175 are refused. The code with a zero byte needs its length given, as a plain literal
    // would end at the zero. The one with 0xC9 is split in two literals because a following E
    // would be read as another hex digit.
    const Case cases[] = {
        {Rom("BPEE"), "BPEE", nullptr},
        {Rom("A2B9", kMinRomBytes), "A2B9", nullptr},
        {Rom("BPEE", kMinRomBytes - 1), nullptr, "game.gba is too short to be a GBA game (175 bytes)"},
        {Bytes{}, nullptr, "(0 bytes)"},
        {Rom(std::string_view("BP\0E", 4)), nullptr,
         "game.gba has no game code at 0xAC: \"BP?E\" (42 50 00 45) holds the control character 0x00"},
        {Rom("../."), nullptr, "\"../.\" (2E 2E 2F 2E) holds '/', which FAT cannot store in a name"},
        {Rom("B:EE"), nullptr, "holds ':', which FAT cannot store in a name"},
        {Rom(".BPE"), nullptr, "\".BPE\" (2E 42 50 45) starts with '.', which hides the file from the loaders"},
        {Rom("BPE."), nullptr, "ends with a dot, which FAT drops from a name"},
        {Rom("B EE"), nullptr, "\"B EE\" (42 20 45 45) holds a space"},
        {Rom("BP\xC9" "E"), nullptr, "\"BP?E\" (42 50 C9 45) holds bytes past ASCII"},
    };
    for (const Case& c : cases) {
        test::TempFolder folder;
        test::WriteFile("game.gba", c.rom);
        if (c.code) {
            EXPECT_EQ(ReadGameCode("game.gba"), c.code);
            continue;
        }
        // If nothing is raised, the message is kNoError, which contains none of the expected
        // parts, so a code wrongly accepted fails here too.
        const std::string message = test::MessageOf<Exception>([] { ReadGameCode("game.gba"); });
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

TEST(LoaderPlaces, DefaultNamesPerGameNamesAndSdFolders)
{
    struct Case {
        const char* arguments;
        std::vector<const char*> written;
    };
    // No case names a picture. Per-game names come from the code in the ROM's header, BPEE for
    // a.gba and AXVE for the other, except for exploader, which uses the ROM's file name: 'My
    // Game.gba' gives 'My Game.bmp'.
    const Case cases[] = {
        {"--target twilight", {"default.png"}},
        {"--target gbarunner2", {"default.bin"}},
        {"--target gbarunner3", {"border.bmp"}},
        {"--target exploader", {"gbaframe.bmp"}},
        {"--target akmenu", {"gbaframe.bmp"}},
        {"--target akmenu -o mine.bmp", {"mine.bmp"}},
        {"--target gbarunner2 --game a.gba --game 'My Game.gba'", {"BPEE.bin", "AXVE.bin"}},
        {"--target twilight --sd-root sd", {"sd/_nds/TWiLightMenu/gbaborders/default.png"}},
        {"--target gbarunner2 --sd-root sd", {"sd/_gba/frames/default.bin"}},
        {"--target gbarunner2 --sd-root sd --game a.gba", {"sd/_gba/frames/BPEE.bin"}},
        {"--target gbarunner3 --sd-root sd", {"sd/_gba/border.bmp"}},
        {"--target gbarunner3 --sd-root sd --game a.gba --game 'My Game.gba'",
         {"sd/_gba/borders/BPEE.bmp", "sd/_gba/borders/AXVE.bmp"}},
        {"--target exploader --sd-root sd", {"sd/gbaframe.bmp"}},
        {"--target exploader --sd-root sd --game 'My Game.gba'", {"sd/GBA_SIGN/My Game.bmp"}},
        {"--target akmenu --sd-root sd --theme zelda", {"sd/_nds/akmenunext/ui/zelda/gbaframe.bmp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        test::TempFolder folder;
        test::WriteFile("a.gba", Rom("BPEE"));
        test::WriteFile("My Game.gba", Rom("AXVE"));
        // Made for every case, not just the one with a theme; the count below takes regular files
        // only, so empty folders do not disturb it.
        std::filesystem::create_directories("sd/_nds/akmenunext/ui/zelda");
        const test::CliResult run = test::RunCli(c.arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // The exact total, together with the check that each expected name exists, proves that
        // nothing else was written. A case with two games must end with 4 files; RunCli has
        // already removed its own capture files.
        std::size_t files = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator("."))
            files += entry.is_regular_file() ? 1 : 0;
        EXPECT_EQ(files, c.written.size() + 2);  // and the two ROMs
        for (const char* name : c.written) {
            const std::string extension = std::filesystem::path(name).extension().string();
            const LoaderTarget* target = nullptr;
            // The loader is read back from the arguments, and only at position 0, so each case has
            // to begin with --target and a known name.
            for (const LoaderTarget& t : LoaderTargets()) {
                if (std::string_view(c.arguments).find(std::string("--target ") + std::string(t.name)) == 0)
                    target = &t;
            }
            ASSERT_NE(target, nullptr);
            ASSERT_TRUE(std::filesystem::exists(name)) << name;
            // No value from the check means the loader accepts the file; otherwise the failure
            // prints what was returned.
            EXPECT_EQ(target->check(test::ReadFile(name), LibraryDecoders()), std::nullopt) << name;
        }
    }
}

TEST(LoaderPlaces, RefusedBeforeAnythingIsWritten)
{
    struct Case {
        const char* arguments;
        int exitCode;
        const char* message;
    };
    // Exit code 2 marks a command line refused for its own words, 1 a refusal that depends on the
    // ROM named. In the case with a.gba before short.gba the first game is good, yet its border
    // must not appear either: all games have to pass before the first write.
    const Case cases[] = {
        {"--target twilight --game a.gba", 2, "TWiLight Menu++ keeps no border per game"},
        {"--target akmenu --game a.gba", 2, "AKMenu-Next keeps no border per game"},
        {"--target akmenu --theme ../x --sd-root sd", 2, "theme must be a folder name"},
        {"--game a.gba", 2, "need a loader's --target"},
        {"--target gbarunner3 --game a.gba -o x.bmp", 2, "--output names one file"},
        {"--target wiiu", 2, "unknown target 'wiiu'"},
        {"--check a.bmp picture.bmp", 2, "--check takes a file alone"},
        {"--target gbarunner3 --sd-root sd --game a.gba --game short.gba", 1,
         "short.gba is too short to be a GBA game (16 bytes)"},
        {"--target gbarunner2 --game nothing.gba", 1,
         "Cannot read the game nothing.gba (No such file or directory)"},
        {"--target akmenu --theme 'a:b' --sd-root sd", 2,
         "theme must be a folder name on the card: 'a:b' holds ':', which FAT cannot store in a name"},
        {"--target akmenu --theme '.zelda' --sd-root sd", 2, "'.zelda' starts with '.', which hides the file"},
        {"--target akmenu --theme 'zel\nda' --sd-root sd", 2, "'zel?da' holds the control character 0x0A"},
        // GBA ExpLoader names a game's border after the ROM's file.
        {"--target exploader --sd-root sd --game .hidden.gba", 1,
         "The game .hidden.gba cannot name its border on a card: '.hidden' starts with '.'"},
        {"--target exploader --sd-root sd --game 'a:b.gba'", 1,
         "The game a:b.gba cannot name its border on a card: 'a:b' holds ':'"},
    };
    // Serves both as the files to create and as the listing expected afterwards, so a new ROM is
    // added in this one place.
    const std::vector<std::string> roms = {".hidden.gba", "a.gba", "a:b.gba", "short.gba"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        test::TempFolder folder;
        for (const std::string& rom : roms)
            test::WriteFile(rom, Rom("BPEE"));
        // Replaces the full header the loop has just written with 16 bytes, too few to reach the
        // game code.
        test::WriteFile("short.gba", Bytes(16, 'A'));
        std::filesystem::create_directories("sd/_nds/akmenunext/ui/zelda");
        const test::CliResult run = test::RunCli(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        std::vector<std::string> expected = roms;
        expected.push_back("sd");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(test::FolderEntries("."), expected);
        // Still holding just the theme's parent shows that the refused run did not even create a
        // loader's folder, such as _gba or GBA_SIGN.
        EXPECT_EQ(test::FolderEntries("sd"), std::vector<std::string>{"_nds"});
    }
}

}  // namespace
}  // namespace tamarell

namespace tamarell {
namespace {

// Each game's file is written and closed before the next opens: a run of
// many games needs no more descriptors than a run of one.
TEST(LoaderPlaces, ManyGamesUnderALowLimitOfOpenFiles)
{
    // Five times as many games as descriptors allowed, so a run that kept each game's files open
    // would hit the limit long before the end.
    constexpr int kGames = 120;
    constexpr unsigned long kOpenFiles = 24;
    test::TempFolder folder;
    std::filesystem::create_directory("sd");
    std::string arguments = "--target gbarunner3 --sd-root sd";
    for (int i = 0; i < kGames; ++i) {
        // Room for four characters and the closing zero: G000 to G119. Beyond 1,000 games snprintf
        // would cut G1000 to G100, and two games would share one border file.
        char code[5];
        std::snprintf(code, sizeof code, "G%03d", i);
        test::WriteFile(std::string(code) + ".gba", Rom(code));
        arguments += " --game " + std::string(code) + ".gba";
    }
    // The limit is back to its old value when this returns, so the checks below open files without
    // it.
    const test::CliResult run = test::RunCliLimited(arguments, RLIMIT_NOFILE, kOpenFiles);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The codes are all different, so there must be one border for each game; a repeated code
    // would lower the count.
    EXPECT_EQ(test::FolderEntries("sd/_gba/borders").size(), static_cast<std::size_t>(kGames));
    // G119 is the last game, the one most exposed to running out of descriptors. The name is tied
    // to kGames and has to change with it.
    EXPECT_EQ(FindLoaderTarget("gbarunner3")->check(test::ReadFile("sd/_gba/borders/G119.bmp"),
                                                    LibraryDecoders()), std::nullopt);
}

// The preview's name is checked with the border files', before either is
// written.
TEST(LoaderPlaces, APreviewThatCannotBeWrittenStopsTheRunFirst)
{
    test::TempFolder folder;
    // A folder of that name blocks the preview whatever rights the tests run with, where a
    // read-only file would not stop a privileged user.
    std::filesystem::create_directory("preview.png");
    const test::CliResult run = test::RunCli("--target gbarunner2 --preview preview.png");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "Cannot replace file preview.png (it is a folder)\n");
    // The border would have gone to default.bin; its absence shows that the preview's name was
    // judged before the border was written.
    EXPECT_EQ(test::FolderEntries("."), std::vector<std::string>{"preview.png"});
}

TEST(LoaderPlaces, NeverReplacesThePictureNorTheBorderByThePreview)
{
    test::TempFolder folder;
    // The picture is itself a valid exploader border, so the run can be refused only for its
    // names, not for an unreadable input.
    const Bytes picture = EncodeTrueColourBitmapBorder(test::FewColourRaster());
    test::WriteFile("p.bmp", picture);
    test::CliResult run = test::RunCli("--target exploader -o p.bmp p.bmp");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("the same file as the picture"), std::string::npos) << run.err;
    // No --output is given: border.bmp is the name gbarunner3 uses by default, so the clash has to
    // be found against the derived name as well as a typed one.
    run = test::RunCli("--target gbarunner3 --preview border.bmp p.bmp");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("The preview cannot be written to the border file"), std::string::npos) << run.err;
    // Compared byte for byte after both runs, since a file rewritten under the same name would
    // still pass the listing below.
    EXPECT_EQ(test::ReadFile("p.bmp"), picture);
    EXPECT_EQ(test::FolderEntries("."), std::vector<std::string>{"p.bmp"});
}

}  // namespace
}  // namespace tamarell
