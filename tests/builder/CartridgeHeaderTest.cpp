/*
 * Checks word access and the header checksum on small in-memory images: a byte or word is placed
 * at a chosen offset and the result compared with a fixed value. Words are stored low byte first,
 * and the checksum has to be computed last because it covers the game code.
 */
#include "builder/CartridgeHeader.h"

#include <gtest/gtest.h>

namespace tamarell {
namespace {

TEST(CartridgeWords, GetLongReadsLeastSignificantByteFirst)
{
    // A word need not start at a multiple of four: from offset 1 the bytes 00 00 00 EA give
    // 0xEA000000.
    const std::uint8_t bytes[] = {0x11, 0x00, 0x00, 0x00, 0xEA, 0x99};
    EXPECT_EQ(GetLong(bytes, 1), 0xEA000000u);
    EXPECT_EQ(GetLong(bytes, 0), 0x00000011u);
}

TEST(CartridgeWords, PutLongWritesInPlaceAndLengthensPastTheEnd)
{
    CartridgeImage file(0xB0, 0xFF);
    PutLong(file, kGameCodeOffset, kGameCodePass);
    EXPECT_EQ(std::string(file.begin() + 0xAC, file.begin() + 0xB0), "PASS");
    EXPECT_EQ(file.size(), 0xB0u);

    // Like a write after a seek past the end of a file: the gap reads as zeros.
    PutLong(file, 0xB4, 0x04030201);
    ASSERT_EQ(file.size(), 0xB8u);
    EXPECT_EQ((CartridgeImage(file.begin() + 0xB0, file.end())),
              (CartridgeImage{0, 0, 0, 0, 1, 2, 3, 4}));
}

struct ComplementCase {
    const char* name;
    std::size_t offset;  // a byte set to `value` in an otherwise zero header
    std::uint8_t value;
    std::uint8_t expected;
};

class ComplementCheck : public testing::TestWithParam<ComplementCase> {};

TEST_P(ComplementCheck, CoversBytesA0ToBCOnly)
{
    const ComplementCase& c = GetParam();
    CartridgeImage file(0xC4, 0);
    file[c.offset] = c.value;
    file[kComplementOffset] = 0x5A;  // whatever it held is replaced
    FixComplementCheck(file);
    EXPECT_EQ(file[kComplementOffset], c.expected);
    EXPECT_EQ(file.size(), 0xC4u);
}

// The check is the negated sum of the covered bytes and 0x19, cut to eight bits: 0x96 + 0x19 =
// 0xAF, and 0x100 - 0xAF = 0x51.
INSTANTIATE_TEST_SUITE_P(
    HeaderExamples, ComplementCheck,
    testing::Values(ComplementCase{"AllZero", 0xA0, 0x00, 0xE7},
                    ComplementCase{"VersionByteCounts", 0xBC, 0x01, 0xE6},
                    ComplementCase{"EntryWordDoesNot", 0xC0, 0x7F, 0xE7},
                    ComplementCase{"ReservedAfterCheckDoesNot", 0xBE, 0x7F, 0xE7},
                    ComplementCase{"FixedByte", 0xB2, 0x96, 0x51}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ComplementCheck, SeesTheGameCodeWrittenBeforeIt)
{
    CartridgeImage file(0xC4, 0);
    PutLong(file, kGameCodeOffset, kGameCodePass);
    FixComplementCheck(file);
    // 0x50 + 0x41 + 0x53 + 0x53 + 0x19 = 0x150, whose low byte 0x50 negates to 0xB0. In the other
    // order the result would be 0xE7.
    EXPECT_EQ(file[kComplementOffset], 0xB0);
}

}  // namespace
}  // namespace tamarell
