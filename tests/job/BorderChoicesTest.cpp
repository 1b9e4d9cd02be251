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
        EXPECT_TRUE(words.insert(row.word).second) << "a second row has the word " << row.word;
        EXPECT_FALSE(row.label.empty()) << row.word << " has no label for the page";
        EXPECT_EQ(lookup(row.word), row.value) << row.word;
        std::string upper(row.word);
        upper[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[0])));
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
    ASSERT_EQ(targets.size(), LoaderTargets().size() + 1);
    EXPECT_EQ(targets[0].word, kCartridgeWord);
    EXPECT_EQ(targets[0].loader, nullptr);
    for (std::size_t i = 0; i < LoaderTargets().size(); ++i) {
        const LoaderTarget& loader = LoaderTargets()[i];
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
              "cartridge (default), twilight, gbarunner2, gbarunner3, exploader or akmenu");
    EXPECT_EQ(ListOfWords(FitChoices().first(1)), "none");
}

}  // namespace
}  // namespace tamarell
