/*
 * Holds the tables of choices for a border, and the sentences made from them, to what they should
 * say: fits, dithers, frame counts, backgrounds and targets. The first two tests walk the tables
 * and look their words up again, so a new row is covered there without a change. The others
 * compare with fixed text, which has to change together with a table or its wording. The placement
 * test goes from a target's word to its BorderTarget, and from that to the TargetPlacement it
 * checks.
 */
#include "job/BorderChoices.h"

#include <gtest/gtest.h>

#include <set>

namespace tamarell {
namespace {

// Every list: each word names its own value, words are unique, and nothing
// else (another case, a near miss) names anything.
template <typename Row, typename Lookup>
void ExpectWordsRoundTrip(std::span<const Row> rows, Lookup lookup)
{
    std::set<std::string_view> words;
    for (const Row& row : rows) {
        // insert gives false as its second value when the word is already in the set, so a
        // repeated word is reported at its later row.
        EXPECT_TRUE(words.insert(row.word).second) << "a second row has the word " << row.word;
        EXPECT_FALSE(row.label.empty()) << row.word << " has no label for the page";
        EXPECT_EQ(lookup(row.word), row.value) << row.word;
        std::string upper(row.word);
        upper[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[0])));
        // A word that starts with a digit, such as the frame counts "1" and "2", is unchanged by
        // toupper and still names its value, so it has no other case to refuse.
        if (upper != row.word) {
            EXPECT_EQ(lookup(upper), std::nullopt) << upper;
        }
    }
    EXPECT_EQ(lookup(""), std::nullopt);
    EXPECT_EQ(lookup("floyd"), std::nullopt);
}

TEST(BorderChoices, EveryWordNamesItsOwnChoice)
{
    ExpectWordsRoundTrip(FitChoices(), FitModeNamed);
    ExpectWordsRoundTrip(DitherChoices(), DitherModeNamed);
    ExpectWordsRoundTrip(FramesChoices(), FramesNamed);
}

TEST(BorderChoices, TargetsAreTheCartridgeThenEveryLoader)
{
    const std::vector<BorderTarget>& targets = BorderTargets();
    // Stops the test on a wrong count, because the loop below reads targets[i + 1] for each
    // loader.
    ASSERT_EQ(targets.size(), LoaderTargets().size() + 1);
    EXPECT_EQ(targets[0].word, kCartridgeWord);
    EXPECT_EQ(targets[0].loader, nullptr);
    for (std::size_t i = 0; i < LoaderTargets().size(); ++i) {
        const LoaderTarget& loader = LoaderTargets()[i];
        // Addresses are compared, not contents: a target must point at the very entry in
        // LoaderTargets(), not at a copy of it.
        EXPECT_EQ(targets[i + 1].loader, &loader);
        EXPECT_EQ(BorderTargetNamed(loader.name), &targets[i + 1]);
        EXPECT_FALSE(loader.label.empty()) << loader.name;
    }
    EXPECT_EQ(BorderTargetNamed("Cartridge"), nullptr);
}

TEST(BorderChoices, ListsAreWordedAsHelpAndErrorsSayThem)
{
    EXPECT_EQ(ListOfWords(FitChoices()), "none, contain, cover, stretch or pixel");
    EXPECT_EQ(ListOfWords(FitChoices(), true), "none (as is, top-left), contain, cover, stretch or pixel (whole-number scale)");
    EXPECT_EQ(ListOfWords(DitherChoices(), true), "none (truncate), ordered or diffusion");
    EXPECT_EQ(ListOfWords(FramesChoices()), "1 or 2");
    EXPECT_EQ(ListOfWords(std::span(BorderTargets()), true),
              "cartridge (default), twilight, gbarunner2, gbarunner3, exploader, akmenu or open_agb_firm");
    // A list of one word has neither a comma nor an "or".
    EXPECT_EQ(ListOfWords(FitChoices().first(1)), "none");
}

TEST(BorderChoices, BackgroundIsSixHexadecimalDigitsAfterAHash)
{
    EXPECT_EQ(BackgroundNamed("#3366cc"), RGB(0x33, 0x66, 0xCC));
    EXPECT_EQ(BackgroundNamed("#FFa0B1"), RGB(0xFF, 0xA0, 0xB1));
    EXPECT_EQ(BackgroundNamed("#000000"), RGB(0, 0, 0));
    // Several of these have the right length of seven characters, so a check of length alone would
    // let them through. The space, the plus sign and the "0x" are forms that common number parsers
    // accept, so every character after the hash has to be checked as a digit.
    for (const std::string_view refused : {"", "#", "3366cc", "#3366c", "#3366ccc", "#3366cg", "#33 6cc", "#+36ccc",
                                           "#0x36cc", "##3366c"})
        EXPECT_EQ(BackgroundNamed(refused), std::nullopt) << refused;
}

// Where each target's file goes, as the page says it: a loader's file in
// its folder on the card (a theme's folder named as such), in the third of
// the five steps; the cartridge flashed, in the window's words.
TEST(BorderChoices, PlacementSaysWhereEachFileGoes)
{
    struct Expected {
        std::string_view word, file, folder, perGame;
    };
    const Expected rows[] = {
        {"cartridge", "border.ds.gba", "", ""},
        {"twilight", "default.png", "/_nds/TWiLightMenu/gbaborders/", ""},
        {"gbarunner2", "default.bin", "/_gba/frames/", "/_gba/frames/<game code>.bin"},
        {"gbarunner3", "border.bmp", "/_gba/", "/_gba/borders/<game code>.bmp"},
        {"exploader", "gbaframe.bmp", "/", "/GBA_SIGN/<ROM name>.bmp"},
        {"akmenu", "gbaframe.bmp", "/_nds/akmenunext/ui/<your theme>/", ""},
        {"open_agb_firm", "border.bgr", "/3ds/open_agb_firm/", ""},
    };
    // A target added to the table without a row here fails at this count, before the loop.
    ASSERT_EQ(std::size(rows), BorderTargets().size());
    for (const Expected& row : rows) {
        SCOPED_TRACE(row.word);
        const TargetPlacement placement = PlacementOf(*BorderTargetNamed(row.word));
        EXPECT_EQ(placement.file, row.file);
        EXPECT_EQ(placement.folder, row.folder);
        ASSERT_EQ(placement.steps.size(), 5U);
        EXPECT_EQ(placement.steps[2], "3. " + placement.putIt);
        EXPECT_NE(placement.putIt.find("\"" + std::string(row.file) + "\""), std::string::npos) << placement.putIt;
        if (!row.folder.empty()) {
            const std::string where = row.folder == "/" ? "the top folder (/)" : std::string(row.folder);
            EXPECT_NE(placement.putIt.find(" to " + where + " on the SD card"), std::string::npos) << placement.putIt;
        }
        // An empty text is found in any string, so the search on the next line proves nothing for
        // a row without a per-game path. This comparison covers those rows.
        EXPECT_EQ(placement.perGame.empty(), row.perGame.empty()) << placement.perGame;
        EXPECT_NE(placement.perGame.find(row.perGame), std::string::npos) << placement.perGame;
    }
    // Out of the box open_agb_firm scales the game over the whole screen.
    EXPECT_EQ(PlacementOf(*BorderTargetNamed("open_agb_firm")).putIt,
              "Copy \"border.bgr\" to /3ds/open_agb_firm/ on the SD card, and set scaler=none in [video] of "
              "config.ini");
    EXPECT_EQ(PlacementOf(BorderTargets()[0]).steps[4],
              "5. During the GBA boot screen quickly insert your original GBA game cartrdige");
}

}  // namespace
}  // namespace tamarell
