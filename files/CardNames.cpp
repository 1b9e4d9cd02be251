/*
 * Turns names into keys under which two names that differ only in case come out equal. Each name
 * is decoded from UTF-8 one code point at a time, mapped through a sorted table of runs, and
 * encoded again; a path key does this for each part of the path. Bytes that do not decode travel
 * as negative numbers, so the key can keep them unchanged and the UTF-8 check can stop at the
 * first. There is no mutable shared state, and the functions may be called in any order.
 */
#include "files/CardNames.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace tamarell {
namespace {

// The standard up-case table as runs: every `stride`-th unit from `first`
// to `last` maps to itself plus `delta`. Read from the table mkfs.exfat
// writes (5,836 bytes compressed); tests/files/CardNamesTest.cpp holds this
// to a freshly made card's own table, unit by unit.
struct UpCaseRun {
    std::uint16_t first;
    // Inclusive: the lookup turns away only units above it.
    std::uint16_t last;
    // Signed, since a mapping may go either way: 0x00FF plus 121 is 0x0178, while 0x0061 minus 32
    // is 0x0041.
    int delta;
    // At least 1, since the lookup takes a remainder by it. With 2, a run covers alternating
    // units: from 0x0101, 0x0103 maps to 0x0102, and 0x0102 itself is left alone.
    int stride;
};

// Runs must stay in ascending order without overlap, because the lookup looks at one run only. Not
// every row maps a small letter to a capital: 0x1FCC goes down to 0x1FC3, which no run covers, so
// both end at the same unit.
constexpr UpCaseRun kUpCaseRuns[] = {
    {0x0061, 0x007A, -32, 1},
    {0x00E0, 0x00F6, -32, 1},
    {0x00F8, 0x00FE, -32, 1},
    {0x00FF, 0x00FF, 121, 1},
    {0x0101, 0x012F, -1, 2},
    {0x0133, 0x0137, -1, 2},
    {0x013A, 0x0148, -1, 2},
    {0x014B, 0x0177, -1, 2},
    {0x017A, 0x017E, -1, 2},
    {0x0180, 0x0180, 195, 1},
    {0x0183, 0x0185, -1, 2},
    {0x0188, 0x0188, -1, 1},
    {0x018C, 0x018C, -1, 1},
    {0x0192, 0x0192, -1, 1},
    {0x0195, 0x0195, 97, 1},
    {0x0199, 0x0199, -1, 1},
    {0x019A, 0x019A, 163, 1},
    {0x019E, 0x019E, 130, 1},
    {0x01A1, 0x01A5, -1, 2},
    {0x01A8, 0x01A8, -1, 1},
    {0x01AD, 0x01AD, -1, 1},
    {0x01B0, 0x01B0, -1, 1},
    {0x01B4, 0x01B6, -1, 2},
    {0x01B9, 0x01B9, -1, 1},
    {0x01BD, 0x01BD, -1, 1},
    {0x01BF, 0x01BF, 56, 1},
    {0x01C6, 0x01C6, -2, 1},
    {0x01C9, 0x01C9, -2, 1},
    {0x01CC, 0x01CC, -2, 1},
    {0x01CE, 0x01DC, -1, 2},
    {0x01DD, 0x01DD, -79, 1},
    {0x01DF, 0x01EF, -1, 2},
    {0x01F3, 0x01F3, -2, 1},
    {0x01F5, 0x01F5, -1, 1},
    {0x01F9, 0x021F, -1, 2},
    {0x0223, 0x0233, -1, 2},
    {0x023A, 0x023A, 10795, 1},
    {0x023C, 0x023C, -1, 1},
    {0x023E, 0x023E, 10792, 1},
    {0x0242, 0x0242, -1, 1},
    {0x0247, 0x024F, -1, 2},
    {0x0253, 0x0253, -210, 1},
    {0x0254, 0x0254, -206, 1},
    {0x0256, 0x0257, -205, 1},
    {0x0259, 0x0259, -202, 1},
    {0x025B, 0x025B, -203, 1},
    {0x0260, 0x0260, -205, 1},
    {0x0263, 0x0263, -207, 1},
    {0x0268, 0x0268, -209, 1},
    {0x0269, 0x0269, -211, 1},
    {0x026B, 0x026B, 10743, 1},
    {0x026F, 0x026F, -211, 1},
    {0x0272, 0x0272, -213, 1},
    {0x0275, 0x0275, -214, 1},
    {0x027D, 0x027D, 10727, 1},
    {0x0280, 0x0280, -218, 1},
    {0x0283, 0x0283, -218, 1},
    {0x0288, 0x0288, -218, 1},
    {0x0289, 0x0289, -69, 1},
    {0x028A, 0x028B, -217, 1},
    {0x028C, 0x028C, -71, 1},
    {0x0292, 0x0292, -219, 1},
    {0x037B, 0x037D, 130, 1},
    {0x03AC, 0x03AC, -38, 1},
    {0x03AD, 0x03AF, -37, 1},
    {0x03B1, 0x03C1, -32, 1},
    {0x03C2, 0x03C2, -31, 1},
    {0x03C3, 0x03CB, -32, 1},
    {0x03CC, 0x03CC, -64, 1},
    {0x03CD, 0x03CE, -63, 1},
    {0x03D9, 0x03EF, -1, 2},
    {0x03F2, 0x03F2, 7, 1},
    {0x03F8, 0x03F8, -1, 1},
    {0x03FB, 0x03FB, -1, 1},
    {0x0430, 0x044F, -32, 1},
    {0x0450, 0x045F, -80, 1},
    {0x0461, 0x0481, -1, 2},
    {0x048B, 0x04BF, -1, 2},
    {0x04C2, 0x04CE, -1, 2},
    {0x04CF, 0x04CF, -15, 1},
    {0x04D1, 0x0513, -1, 2},
    {0x0561, 0x0586, -48, 1},
    {0x1D7D, 0x1D7D, 3814, 1},
    {0x1E01, 0x1E95, -1, 2},
    {0x1EA1, 0x1EF9, -1, 2},
    {0x1F00, 0x1F07, 8, 1},
    {0x1F10, 0x1F15, 8, 1},
    {0x1F20, 0x1F27, 8, 1},
    {0x1F30, 0x1F37, 8, 1},
    {0x1F40, 0x1F45, 8, 1},
    {0x1F51, 0x1F57, 8, 2},
    {0x1F60, 0x1F67, 8, 1},
    {0x1F70, 0x1F71, 74, 1},
    {0x1F72, 0x1F75, 86, 1},
    {0x1F76, 0x1F77, 100, 1},
    {0x1F78, 0x1F79, 128, 1},
    {0x1F7A, 0x1F7B, 112, 1},
    {0x1F7C, 0x1F7D, 126, 1},
    {0x1F80, 0x1F87, 8, 1},
    {0x1F90, 0x1F97, 8, 1},
    {0x1FA0, 0x1FA7, 8, 1},
    {0x1FB0, 0x1FB1, 8, 1},
    {0x1FB3, 0x1FB3, 9, 1},
    {0x1FCC, 0x1FCC, -9, 1},
    {0x1FD0, 0x1FD1, 8, 1},
    {0x1FE0, 0x1FE1, 8, 1},
    {0x1FE5, 0x1FE5, 7, 1},
    {0x1FFC, 0x1FFC, -9, 1},
    {0x214E, 0x214E, -28, 1},
    {0x2170, 0x217F, -16, 1},
    {0x2184, 0x2184, -1, 1},
    {0x24D0, 0x24E9, -26, 1},
    {0x2C30, 0x2C5E, -48, 1},
    {0x2C61, 0x2C61, -1, 1},
    {0x2C68, 0x2C6C, -1, 2},
    {0x2C76, 0x2C76, -1, 1},
    {0x2C81, 0x2CE3, -1, 2},
    {0x2D00, 0x2D25, -7264, 1},
    {0xFF41, 0xFF5A, -32, 1},
};

// Each run must start after the one before it ends, which rules out overlaps as well as disorder.
// Evaluated at compile time, so a misplaced row stops the build.
constexpr bool RunsAreSorted()
{
    for (std::size_t i = 1; i < std::size(kUpCaseRuns); ++i) {
        if (kUpCaseRuns[i].first <= kUpCaseRuns[i - 1].last)
            return false;
    }
    return true;
}
static_assert(RunsAreSorted(), "the runs are looked up by their first unit");

// One code point of `text` from `at`, moving `at` past it; a byte that does
// not begin well-formed UTF-8 comes back as -1 - byte, alone.
long NextCodePoint(std::string_view text, std::size_t& at)
{
    // Read as unsigned, or bytes from 0x80 up could turn negative and miss the range tests below.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    int length = 0;
    long point = 0;
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    // 0xC0 and 0xC1 could begin only overlong forms, and 0xF5 and above only points past 0x10FFFF,
    // so they keep length 0 and fail below.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07;
    }
    // Tested before any following byte is read, so a sequence cut off by the end of the text is
    // not read past it.
    if (length == 0 || at + length > text.size()) {
        ++at;
        return -1 - lead;
    }
    for (int i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            // Only the lead byte is consumed, so the byte that broke the sequence is decoded
            // afresh: 0xC3 0x41 gives -196 and then 0x41.
            ++at;
            return -1 - lead;
        }
        // Each following byte adds six bits: 0xC3 0xA9 starts as 3 and becomes 3 * 64 + 0x29 =
        // 0xE9.
        point = point << 6 | (byte(at + i) & 0x3F);
    }
    // Overlong forms, surrogates and points past Unicode are no UTF-8.
    static constexpr long kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    // By length: 0xE0 0x80 0x80 decodes to 0, below the 0x800 that three bytes must reach, and is
    // refused.
    if (point < kLeast[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
        ++at;
        return -1 - lead;
    }
    at += static_cast<std::size_t>(length);
    return point;
}

// Expects a point from 0 to 0x10FFFF; the caller handles the negative results of NextCodePoint
// itself.
void AppendUtf8(std::string& out, long point)
{
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | point >> 6);
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | point >> 12);
        out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | point >> 18);
        out += static_cast<char>(0x80 | (point >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

}  // namespace

char16_t CardUpCase(char16_t unit)
{
    // Finds the first run that starts beyond the unit, so the run before it is the only one that
    // can hold it. For 0x007B that is 0x0061 to 0x007A, which ends too early, and the unit comes
    // back as it was.
    const auto after = std::upper_bound(std::begin(kUpCaseRuns), std::end(kUpCaseRuns), unit,
                                        [](char16_t u, const UpCaseRun& run) { return u < run.first; });
    // Units below 0x0061, such as digits and ASCII capitals, have no run before them.
    if (after == std::begin(kUpCaseRuns))
        return unit;
    const UpCaseRun& run = *std::prev(after);
    if (unit > run.last || (unit - run.first) % run.stride != 0)
        return unit;
    return static_cast<char16_t>(unit + run.delta);
}

std::string CardNameKey(std::string_view name)
{
    std::string key;
    // Only an estimate: a mapped character can take more bytes, as 0x023A (two) becomes 0x2C65
    // (three).
    key.reserve(name.size());
    for (std::size_t at = 0; at < name.size();) {
        const long point = NextCodePoint(name, at);
        // Must come first, as a negative value would also pass the test below 0x10000. It undoes
        // the decoder's coding: -196 gives back byte 0xC3.
        if (point < 0)
            key += static_cast<char>(-1 - point);
        else if (point < 0x10000)  // beyond, a pair of surrogates: the table keeps both
            AppendUtf8(key, CardUpCase(static_cast<char16_t>(point)));
        else
            AppendUtf8(key, point);
    }
    return key;
}

std::string CardPathKey(const std::filesystem::path& path)
{
    std::string key;
    for (const std::filesystem::path& part : path.lexically_normal()) {
        // A root part already ends in a slash, so "/games/a.gba" becomes "/GAMES/A.GBA" with no
        // doubled slash.
        if (!key.empty() && key.back() != '/')
            key += '/';
        key += part == "/" ? std::string("/") : CardNameKey(part.string());
    }
    return key;
}

bool IsUtf8(std::string_view text)
{
    // Ends because each decoding step moves on by at least one byte; empty text counts as well
    // formed.
    for (std::size_t at = 0; at < text.size();) {
        if (NextCodePoint(text, at) < 0)
            return false;
    }
    return true;
}

}  // namespace tamarell
