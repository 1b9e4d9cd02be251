// Names as a card compares them, the temporaries an earlier run left, and
// the limit a message names.
#include "files/CardNames.h"

#include "files/FatNames.h"
#include "files/FileRoutines.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace tamarell {
namespace {

TEST(CardNameKey, NamesACardTakesForOneAreEqual)
{
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"BPEE.bin", "bpee.BIN", true},
        {"\xC3\x89mile.bmp", "\xC3\xA9mile.bmp", true},         // É, é
        {"\xCE\xA3\xCE\xB9", "\xCF\x83\xCE\x99", true},          // Σι, σΙ
        {"\xD0\x96", "\xD0\xB6", true},                          // Ж, ж
        {"\xC3\xBF", "\xC5\xB8", true},                          // ÿ, Ÿ
        {"stra\xC3\x9F" "e", "STRASSE", false},                  // ß has no one-letter upper case
        {"\xEF\xBD\x81", "\xEF\xBC\xA1", true},                  // fullwidth a, A
        {"e\xCC\x81", "\xC3\xA9", false},                        // decomposed é is another name
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", true},          // past the BMP, kept
        {"a\xFF", "A\xFF", true},                                // bytes that are no UTF-8 are kept
        {"a\xFF", "a\xFE", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(CardNameKey(c.a) == CardNameKey(c.b), c.same);
    }
    EXPECT_EQ(CardPathKey("card/_gba/./frames/../frames/\xC3\xA9.bin"), "CARD/_GBA/FRAMES/\xC3\x89.BIN");
    EXPECT_EQ(FatNameProblem("bad\xFF"), std::string("is not UTF-8 text, which a card stores every name as"));
    EXPECT_EQ(FatNameProblem("\xC3\x89mile"), std::nullopt);
}

#ifdef TAMARELL_MKFS_EXFAT
std::uint32_t Word32(const Bytes& b, std::size_t at)
{
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}

// The up-case table of a card made by mkfs.exfat, read from the card: the
// root folder's up-case table entry (0x82) names its cluster and length;
// the table is compressed, 0xFFFF then a count standing for that many
// units that map to themselves.
std::vector<char16_t> UpCaseTableOfNewCard()
{
    const std::string image = "card.img";
    {
        std::ofstream(image, std::ios::binary).close();
    }
    std::filesystem::resize_file(image, 64u << 20);
    const std::string command = std::string(TAMARELL_MKFS_EXFAT) + " " + image + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return {};
    const Bytes card = test::ReadFile(image);
    const std::size_t sector = std::size_t{1} << card[108];
    const std::size_t cluster = sector << card[109];
    const std::size_t heap = Word32(card, 88) * sector;
    const auto clusterAt = [&](std::uint32_t n) { return heap + (n - 2) * cluster; };
    const std::size_t root = clusterAt(Word32(card, 96));
    for (std::size_t entry = root; entry < root + cluster; entry += 32) {
        if (card[entry] != 0x82)
            continue;
        const std::size_t from = clusterAt(Word32(card, entry + 20));
        const std::size_t length = Word32(card, entry + 24);
        std::vector<char16_t> table;
        for (std::size_t i = 0; i + 1 < length; i += 2) {
            const char16_t unit = static_cast<char16_t>(card[from + i] | card[from + i + 1] << 8);
            if (unit == 0xFFFF && i + 3 < length) {
                const std::size_t count = card[from + i + 2] | card[from + i + 3] << 8;
                for (std::size_t k = 0; k < count; ++k)
                    table.push_back(static_cast<char16_t>(table.size()));
                i += 2;
            } else {
                table.push_back(unit);
            }
        }
        while (table.size() < 0x10000)
            table.push_back(static_cast<char16_t>(table.size()));
        return table;
    }
    return {};
}

TEST(CardUpCase, IsTheTableACardMadeByMkfsExfatHolds)
{
    test::TempFolder folder;
    const std::vector<char16_t> table = UpCaseTableOfNewCard();
    ASSERT_EQ(table.size(), 0x10000u) << "no up-case table was read from the card";
    int differing = 0;
    for (std::uint32_t unit = 0; unit < 0x10000; ++unit) {
        if (CardUpCase(static_cast<char16_t>(unit)) != table[unit] && ++differing <= 10)
            ADD_FAILURE() << std::hex << "U+" << unit << ": " << int{CardUpCase(static_cast<char16_t>(unit))}
                          << " here, " << int{table[unit]} << " on the card";
    }
    EXPECT_EQ(differing, 0);
}
#endif

TEST(RemoveLeftoverTemporaries, RemovesOnlyOursAndOnlyThoseNoRunHolds)
{
    test::TempFolder folder;
    std::filesystem::create_directories("f");
    for (const char* name : {".tamarell-0a1b2c3d.tmp", ".tamarell-zzzzzzzz.tmp", ".tamarell-short.tmp",
                             ".tamarell-ABCDEFGH.tmp", "tamarell-0a1b2c3d.tmp", ".other.tmp", "border.bmp"})
        test::WriteFile(std::filesystem::path("f") / name, Bytes{1});
    std::filesystem::create_directory("f/.tamarell-00000000.tmp");  // a folder: not ours
    // One that a run still writes: it holds the file locked.
    const int held = ::open("f/.tamarell-zzzzzzzz.tmp", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const std::vector<std::filesystem::path> removed = RemoveLeftoverTemporaries("f");
    ::close(held);
    EXPECT_EQ(removed, std::vector<std::filesystem::path>{"f/.tamarell-0a1b2c3d.tmp"});
    EXPECT_EQ(test::FilesUnder("f"),
              (std::vector<std::string>{".other.tmp", ".tamarell-ABCDEFGH.tmp", ".tamarell-short.tmp",
                                        ".tamarell-zzzzzzzz.tmp", "border.bmp", "tamarell-0a1b2c3d.tmp"}));
    EXPECT_TRUE(RemoveLeftoverTemporaries("no such folder").empty());

    // An output open now holds its named temporary file so; the file left
    // unlocked above goes now.
    TOutputFile output("f/out.bin", {}, TemporaryKind::Named);
    output.Append(Bytes{2});
    EXPECT_EQ(RemoveLeftoverTemporaries("f"), std::vector<std::filesystem::path>{"f/.tamarell-zzzzzzzz.tmp"});
    output.Commit();
    EXPECT_EQ(test::ReadFile("f/out.bin"), Bytes{2});
}

TEST(SystemReason, TooManyOpenFilesNamesTheLimit)
{
    struct rlimit limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const std::string reason = SystemReason(EMFILE);
    EXPECT_EQ(reason, "Too many open files; at most " + std::to_string(limit.rlim_cur) +
                          " may be open at once (ulimit -n)");
    EXPECT_EQ(SystemReason(EROFS), "Read-only file system");
}

}  // namespace
}  // namespace tamarell
