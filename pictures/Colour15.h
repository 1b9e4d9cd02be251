// The colour word of the GBA and DS, and the ways its 5-bit levels become
// 8-bit ones: each reader of the word has its own, and mixing them up moves
// a colour by a few levels without anyone noticing.
#pragma once

#include <cstdint>

namespace tamarell {

// Red in bits 0-4, green in 5-9, blue in 10-14. Bit 15 is no colour: the
// border raster sets it on every pixel, palettes leave it clear.
inline constexpr int kLevelBits = 5;
inline constexpr unsigned kMaxLevel = (1u << kLevelBits) - 1;  // 31
inline constexpr std::uint16_t kColourBits = 0x7FFF;
inline constexpr std::uint16_t kOpaqueBit = 0x8000;

// Channel `channel` (0 red, 1 green, 2 blue) of a colour word, 0 to 31.
constexpr unsigned LevelOf(std::uint16_t word, int channel)
{
    return word >> (kLevelBits * channel) & kMaxLevel;
}

// One colour word taken apart. Each level is 0 to 31; Word() keeps only the
// low five bits of each.
struct Colour15 {
    unsigned red = 0;
    unsigned green = 0;
    unsigned blue = 0;

    // Bit 15 plays no part.
    static constexpr Colour15 OfWord(std::uint16_t word)
    {
        return {LevelOf(word, 0), LevelOf(word, 1), LevelOf(word, 2)};
    }
    // Bit 15 clear, as a palette holds it.
    constexpr std::uint16_t Word() const
    {
        return static_cast<std::uint16_t>((blue & kMaxLevel) << (2 * kLevelBits) |
                                          (green & kMaxLevel) << kLevelBits | (red & kMaxLevel));
    }
    // Bit 15 set, as the border raster holds it.
    constexpr std::uint16_t OpaqueWord() const { return static_cast<std::uint16_t>(kOpaqueBit | Word()); }

    friend constexpr bool operator==(const Colour15&, const Colour15&) = default;
};

// ---- From 5 bits to 8 ----------------------------------------------------------

// What the screen shows for level v, in 8 bits: v * 255 / 31, rounded. The
// preview, the quality measure, dithering and palette choice all judge
// colours by it.
constexpr unsigned ShownLevel(unsigned v) { return (v * 255 + 15) / 31; }

// What an 8-bit file stores for level v so that the loader reading it gets v
// back: every loader that reads 8-bit channels drops (or carries) exactly the
// low three bits.
constexpr std::uint8_t StoredLevel(unsigned v) { return static_cast<std::uint8_t>(v << 3); }

// What the tile file decoder draws for level v: the five bits repeated into
// the low three, so that 0 and 31 become 0 and 255.
constexpr unsigned ExpandedLevel(unsigned v) { return v << 3 | v >> 2; }

// ---- From 8 bits to 5 ----------------------------------------------------------

// An 8-bit channel value c cut to 5 bits by dropping its low three bits, as
// the window converts colours.
constexpr unsigned TruncatedLevel(unsigned c) { return c >> 3; }

// The two levels whose shown levels enclose an 8-bit channel value c:
// ShownLevel(low) <= c <= ShownLevel(high), high - low <= 1, and low == high
// exactly when c is itself a shown level. The truncated level is always one
// of them or next to them: low >= TruncatedLevel(c) - 1,
// high <= TruncatedLevel(c) + 1.
struct LevelPair {
    unsigned low;
    unsigned high;
};
constexpr LevelPair EnclosingLevels(unsigned c)
{
    unsigned low = c * kMaxLevel / 255;  // floor: ShownLevel(low) <= c holds for it or the value below
    while (low > 0 && ShownLevel(low) > c)
        --low;
    while (low < kMaxLevel && ShownLevel(low + 1) <= c)
        ++low;
    return {low, ShownLevel(low) == c ? low : low + 1};
}

// The level whose shown level is nearest to an 8-bit channel value c (the
// lower one where two are as near).
constexpr unsigned NearestLevel(unsigned c)
{
    const LevelPair pair = EnclosingLevels(c);
    return c - ShownLevel(pair.low) <= ShownLevel(pair.high) - c ? pair.low : pair.high;
}

}  // namespace tamarell
