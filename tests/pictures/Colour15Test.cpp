#include "pictures/Colour15.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tamarell {
namespace {

// Each reader of a 5-bit level has its own 8-bit value for it; 3 and 7 are
// where all three differ, so a reader given another's conversion is off.
struct LevelRow {
    unsigned level;
    unsigned shown;
    unsigned stored;
    unsigned expanded;
};
constexpr LevelRow kLevelRows[] = {
    {0, 0, 0, 0},       {1, 8, 8, 8},       {3, 25, 24, 24},    {4, 33, 32, 33},    {7, 58, 56, 57},
    {15, 123, 120, 123}, {16, 132, 128, 132}, {17, 140, 136, 140}, {30, 247, 240, 247}, {31, 255, 248, 255},
};

TEST(Colour15, EachReaderTurnsALevelIntoItsOwnEightBits)
{
    for (const LevelRow& row : kLevelRows) {
        EXPECT_EQ(ShownLevel(row.level), row.shown) << "level " << row.level;
        EXPECT_EQ(StoredLevel(row.level), row.stored) << "level " << row.level;
        EXPECT_EQ(ExpandedLevel(row.level), row.expanded) << "level " << row.level;
    }
}

TEST(Colour15, EveryLevelComesBackFromEachOfItsEightBitForms)
{
    for (unsigned v = 0; v <= kMaxLevel; ++v) {
        // A loader drops the low three bits of what the file stores.
        EXPECT_EQ(TruncatedLevel(StoredLevel(v)), v) << v;
        EXPECT_EQ(TruncatedLevel(ExpandedLevel(v)), v) << v;
        EXPECT_EQ(NearestLevel(ShownLevel(v)), v) << v;
    }
    EXPECT_EQ(TruncatedLevel(7), 0u);
    EXPECT_EQ(TruncatedLevel(8), 1u);
    EXPECT_EQ(TruncatedLevel(255), 31u);
}

TEST(Colour15, EnclosingLevelsBracketEveryByteWithinOneStepOfTruncation)
{
    for (unsigned c = 0; c < 256; ++c) {
        const LevelPair pair = EnclosingLevels(c);
        EXPECT_LE(ShownLevel(pair.low), c) << c;
        EXPECT_GE(ShownLevel(pair.high), c) << c;
        EXPECT_LE(pair.high - pair.low, 1u) << c;
        EXPECT_EQ(pair.low == pair.high, ShownLevel(pair.low) == c) << c;
        EXPECT_LE(std::abs(static_cast<int>(pair.low) - static_cast<int>(TruncatedLevel(c))), 1) << c;
        EXPECT_LE(std::abs(static_cast<int>(pair.high) - static_cast<int>(TruncatedLevel(c))), 1) << c;
        const unsigned nearest = NearestLevel(c);
        EXPECT_TRUE(nearest == pair.low || nearest == pair.high) << c;
    }
    // 29 lies 4 above ShownLevel(3) = 25 and 4 below ShownLevel(4) = 33:
    // the lower level wins a tie.
    EXPECT_EQ(NearestLevel(29), 3u);
    EXPECT_EQ(NearestLevel(30), 4u);
}

struct WordRow {
    std::uint16_t word;
    Colour15 colour;
};
constexpr WordRow kWordRows[] = {
    {0x001F, {31, 0, 0}}, {0x03E0, {0, 31, 0}}, {0x7C00, {0, 0, 31}}, {0x0C41, {1, 2, 3}}, {0x7FFF, {31, 31, 31}},
};

TEST(Colour15, RedIsLowestAndBlueHighestInTheWord)
{
    for (const WordRow& row : kWordRows) {
        EXPECT_EQ(Colour15::OfWord(row.word), row.colour) << std::hex << row.word;
        EXPECT_EQ(row.colour.Word(), row.word) << std::hex << row.word;
        EXPECT_EQ(row.colour.OpaqueWord(), row.word | 0x8000) << std::hex << row.word;
        EXPECT_EQ(LevelOf(row.word, 0), row.colour.red);
        EXPECT_EQ(LevelOf(row.word, 1), row.colour.green);
        EXPECT_EQ(LevelOf(row.word, 2), row.colour.blue);
    }
    // Bit 15 is no colour.
    EXPECT_EQ(Colour15::OfWord(0x8C41), (Colour15{1, 2, 3}));
    EXPECT_EQ(Colour15::OfWord(0x8000), Colour15{});
}

}  // namespace
}  // namespace tamarell
