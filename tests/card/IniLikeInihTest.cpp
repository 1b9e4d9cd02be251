// The web edition reads a card's INI settings without inih: its reader must
// give what inih gives, pair for pair and in the line it refuses.
#include "card/IniLikeInih.h"

#include <gtest/gtest.h>
#include <ini.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace tamarell {
namespace {

// What one reader made of one text. Both readers fill the same struct, so a single equality check
// covers the pairs, their order and the returned line number.
struct Reading {
    std::vector<std::string> pairs;  // "[section] name=value", in order
    int badLine = 0;
    bool operator==(const Reading&) const = default;
    // GoogleTest finds this by argument-dependent lookup and calls it when a comparison fails, so
    // the report lists both readings pair by pair.
    friend void PrintTo(const Reading& reading, std::ostream* out)
    {
        for (const std::string& pair : reading.pairs)
            *out << "\n  " << pair;
        *out << "\n  bad line " << reading.badLine;
    }
};

std::string Pair(std::string_view section, std::string_view name, std::string_view value)
{
    return "[" + std::string(section) + "] " + std::string(name) + "=" + std::string(value);
}

// The user pointer is the Reading that ByInih hands to ini_parse_string.
int OnInihPair(void* user, const char* section, const char* name, const char* value)
{
    // A null value is recorded as empty text, since a string_view cannot be made from a null
    // pointer.
    static_cast<Reading*>(user)->pairs.push_back(Pair(section, name, value ? value : ""));
    // Nonzero means handled; zero would make inih count the line as an error and so change
    // badLine.
    return 1;
}

Reading ByInih(const std::string& text)
{
    Reading reading;
    reading.badLine = ini_parse_string(text.c_str(), OnInihPair, &reading);
    return reading;
}

Reading ByOurs(const std::string& text)
{
    Reading reading;
    reading.badLine = ParseIniLikeInih(text, [&](std::string_view section, std::string_view name,
                                                 std::string_view value) {
        // Pair copies the three views into a string of its own, so the reading does not depend on
        // how long they stay valid.
        reading.pairs.push_back(Pair(section, name, value));
    });
    return reading;
}

TEST(IniLikeInih, GivesWhatInihGives)
{
    // Chosen against inih's default limits of 200 bytes a line and 50 for a name or section:
    // "key=" with 230 letters is 234 bytes, and 60 letters overrun a name.
    const std::string longValue(230, 'v');
    const std::string longName(60, 'n');
    const std::string cases[] = {
        "",
        "[SRLOADER]\nGBA_BORDER = mine.png\n",
        "[SRLOADER]\r\nGBA_BORDER=mine.png\r\n",
        "\xEF\xBB\xBF[system]\nuiName=zelda\n",
        "[system]\n\xEF\xBB\xBFuiName=zelda\n",
        "; comment\n# another\n[system]\nuiName: zelda ; inline\n",
        "[system]\nuiName=zelda;not a comment\n",
        "[system]\nuiName=\n",
        "[system]\nuiName zelda\nnext=1\nbroken\n",
        "[system\nuiName=zelda\n",
        "[ spaced ]\n key = value \n",
        "[a]\nname=first\n  second line\n\tthird ; gone\n",
        "  indented=before any name\n",
        "[a]\nx=1\n[b]\n  not a continuation\n",
        "[a]\nkey=" + longValue + "\nafter=1\n",
        "[a]\n" + longName + "=long\n",
        "[" + longName + "]\nkey=1\n",
        "[a]\nk=v\n;[b]\nk2=v2",
        "[a]\n=no name\n:also\n",
        "[a]\nk=v\0hidden=1\n",
        "[a][b]\nk=v ]\n",
        "no section=1\n[]\nempty=2\n",
    };
    for (const std::string& text : cases)
        EXPECT_EQ(ByOurs(text), ByInih(text)) << "for the text: " << text;
}

// Texts of the bytes INI lines are made of, in many orders: the cases above
// miss some mix that this finds.
TEST(IniLikeInih, GivesWhatInihGivesForMixedUpLines)
{
    const std::string pieces[] = {"[", "]", "=", ":", ";", "#", " ", "\t", "\n", "\r\n", "a", "Key",
                                  "value", "\xEF\xBB\xBF", std::string(120, 'x')};
    // The fixed seed repeats the same texts on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(18);
    // Both bounds are inclusive, hence the minus one: 15 pieces give indexes 0 to 14.
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
    // Zero pieces gives an empty text; two of the 120-letter pieces on one line already pass 200
    // bytes.
    std::uniform_int_distribution<int> length(0, 40);
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        for (int i = length(random); i > 0; --i)
            text += pieces[piece(random)];
        ASSERT_EQ(ByOurs(text), ByInih(text)) << "for the text: " << text;
    }
}

}  // namespace
}  // namespace tamarell
