/*
 * Checks which files on a card count as games, first on a real folder tree and then by the bare
 * rules. One test fills a temporary card, notes the paths that should be listed and compares them
 * with what FindGameRoms returns. The other asks the folder and name rules directly, up to the
 * same depth limit.
 */
#include "card/GameLibrary.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace tamarell {
namespace {

// The games a card holds, and the rule the web page walks its copy of a
// card by, which must be the one FindGameRoms walks the card by.
TEST(FindGameRoms, ListsTheGamesWhereTheRuleLooks)
{
    test::TempFolder card;
    std::string deep = "d1";
    // Makes a chain one folder deeper than the limit. Were kMaxRomFolderDepth 3, deep would be
    // d1/d2/d3/d4 and lastLooked d1/d2/d3, so their files stand on either side of it.
    for (int depth = 2; depth <= kMaxRomFolderDepth + 1; ++depth)
        deep += "/d" + std::to_string(depth);
    const std::string lastLooked = deep.substr(0, deep.rfind('/'));
    struct File {
        std::string path;
        bool listed;
    };
    const File files[] = {
        {"Metroid.gba", true},
        {"ZELDA.GBA", true},
        {"roms/gba/Emerald.Gba", true},
        {"notes.txt", false},
        {"Metroid.gba.txt", false},
        {".Trashes/Old.gba", false},
        {"_nds/Other.gba", false},
        {"roms/_backup/Copy.gba", false},
        {lastLooked + "/Deepest.gba", true},
        {deep + "/TooDeep.gba", false},
    };
    std::vector<std::filesystem::path> expected;
    for (const File& file : files) {
        const std::filesystem::path path = card.Path() / file.path;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "rom";
        if (file.listed)
            expected.push_back(path);
    }
    // A folder named like a ROM is no ROM.
    std::filesystem::create_directories(card.Path() / "Folder.gba");
    // Vectors compare element by element, so FindGameRoms must return its paths sorted.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FindGameRoms(card.Path()), expected);
}

TEST(FindGameRoms, RuleForAWalkOfItsOwn)
{
    EXPECT_TRUE(IsFolderSearchedForGames("roms", 0));
    EXPECT_TRUE(IsFolderSearchedForGames("my_games", 0));
    // The depth counts the folders above this one: 0 is directly on the card, so
    // kMaxRomFolderDepth - 1 is the last depth searched.
    EXPECT_TRUE(IsFolderSearchedForGames("gba", kMaxRomFolderDepth - 1));
    EXPECT_FALSE(IsFolderSearchedForGames("gba", kMaxRomFolderDepth));
    EXPECT_FALSE(IsFolderSearchedForGames(".Trashes", 0));
    EXPECT_FALSE(IsFolderSearchedForGames("_nds", 0));
    EXPECT_TRUE(IsGameRomName("Metroid.gba"));
    EXPECT_TRUE(IsGameRomName("ZELDA.GbA"));
    EXPECT_FALSE(IsGameRomName("Metroid.gb"));
    EXPECT_FALSE(IsGameRomName("gba"));
    EXPECT_FALSE(IsGameRomName("Metroid.gba.zip"));
}

}  // namespace
}  // namespace tamarell
