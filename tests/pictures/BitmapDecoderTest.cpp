/*
 * Drives DecodeBitmap with small bitmap files built in memory and checks either the pixels it
 * returns or the message it refuses them with. Helper functions fill a BmpLayout, MakeBmp turns
 * that into file bytes, and two tables feed them to parameterised tests, one for files that decode
 * and one for files that must be refused. Plain tests at the end cover the size limit and a zero
 * pixel offset. The tables are built from constants defined above them in the same file, so the
 * order of these definitions matters: each constant must stay above what uses it.
 */
#include "pictures/BitmapDecoder.h"

#include "files/Exception.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Messages.h"
#include "tools/BmpWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tamarell {
namespace {

using tools::BmpLayout;
using tools::MakeBmp;
using Bytes = std::vector<std::uint8_t>;

// Eight colours for the paletted fixtures, index by index.
const std::vector<TColor> kPalette = {RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(0, 0, 255),  RGB(255, 255, 255),
                                      RGB(0, 0, 0),     RGB(255, 204, 0), RGB(8, 16, 24),  RGB(3, 173, 177)};

struct DecodeCase {
    const char* name;
    BmpLayout layout;
    std::vector<TColor> top;  // the expected rows of a 4 x 2 picture
    std::vector<TColor> bottom;
};

// Pixels are the raw bytes as the file stores them: bottom row first, each row padded to four
// bytes unless it is run-length encoded. Depths without a colour table pass an empty palette,
// otherwise kPalette is written.
BmpLayout Layout(int bitCount, Bytes pixels, std::uint32_t compression = 0, std::vector<TColor> palette = kPalette)
{
    BmpLayout layout;
    layout.width = 4;
    layout.height = 2;
    layout.bitCount = bitCount;
    layout.compression = compression;
    layout.palette = std::move(palette);
    layout.pixels = std::move(pixels);
    return layout;
}

// Takes and returns the layout by value, so calls nest inside a table row. The masks are listed
// red, green, blue.
BmpLayout WithHeader(BmpLayout layout, std::uint32_t headerBytes, std::vector<std::uint32_t> masks = {})
{
    layout.headerBytes = headerBytes;
    layout.masks = std::move(masks);
    return layout;
}

// Only the sign of the height changes. The bytes are not reordered, so the caller must supply the
// top row first.
BmpLayout TopDown(BmpLayout layout)
{
    layout.height = -layout.height;
    return layout;
}

const auto& P = kPalette;
// Each pixel is stored blue, green, red: 0, 204, 255 is RGB(255, 204, 0), which is P[5]. Four
// pixels take 12 bytes, so these rows need no padding.
const Bytes k24BitRows = {0,   0,   0,   0, 204, 255, 24, 16, 8,  177, 173, 3,      // bottom
                          0,   0, 255,   0, 255,   0, 255, 0, 0,  255, 255, 255};  // top
const Bytes k24BitRowsTopDown = {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255,
                                 0, 0, 0,   0, 204, 255, 24, 16, 8, 177, 173, 3};

// Five-bit levels widen by repeating their high bits: 0x4210 holds 16 in each channel, and 16 * 8
// + 16 / 4 = 132. In 565, green has six bits, so 32 gives 32 * 4 + 32 / 16 = 130. In the
// run-length rows, a nonzero count repeats the next byte. After a zero, 0 ends the row, 1 ends the
// picture, 2 moves right and up by the next two bytes, and 3 or more copies that many pixels,
// padded to an even number of bytes. So 0, 3, 1, 2, 3, 0 gives indices 1, 2, 3 and one padding
// byte.
const DecodeCase kDecodeCases[] = {
    {"OneBit", Layout(1, {0x20, 0, 0, 0, 0xB0, 0, 0, 0}, 0, {RGB(0, 0, 0), RGB(255, 255, 255)}),
     {RGB(255, 255, 255), RGB(0, 0, 0), RGB(255, 255, 255), RGB(255, 255, 255)},
     {RGB(0, 0, 0), RGB(0, 0, 0), RGB(255, 255, 255), RGB(0, 0, 0)}},
    {"FourBit", Layout(4, {0x45, 0x67, 0, 0, 0x01, 0x23, 0, 0}), {P[0], P[1], P[2], P[3]}, {P[4], P[5], P[6], P[7]}},
    {"EightBit", Layout(8, {4, 5, 6, 7, 0, 1, 2, 3}), {P[0], P[1], P[2], P[3]}, {P[4], P[5], P[6], P[7]}},
    {"EightBitIndexPastTheColourTable", Layout(8, {4, 5, 6, 200, 0, 1, 2, 3}), {P[0], P[1], P[2], P[3]},
     {P[4], P[5], P[6], RGB(0, 0, 0)}},
    {"SixteenBit555", Layout(16, {0x00, 0x00, 0x10, 0x42, 0x21, 0x04, 0x1F, 0x80,  // bottom
                                  0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0xFF, 0x7F}, 0, {}),
     {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 255)},
     {RGB(0, 0, 0), RGB(132, 132, 132), RGB(8, 8, 8), RGB(0, 0, 255)}},
    {"SixteenBit565BitFields",
     WithHeader(Layout(16, {0x00, 0x00, 0x10, 0x84, 0x20, 0x00, 0xFF, 0xFF,
                            0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF}, 3, {}),
                40, {0xF800, 0x07E0, 0x001F}),
     {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 255)},
     {RGB(0, 0, 0), RGB(132, 130, 132), RGB(0, 4, 0), RGB(255, 255, 255)}},
    {"SixteenBitV4HeaderMasksIgnoredWithoutBitFields",
     WithHeader(Layout(16, {0x00, 0x00, 0x10, 0x42, 0x21, 0x04, 0x1F, 0x80,
                            0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0xFF, 0x7F}, 0, {}),
                108, {0xF800, 0x07E0, 0x001F}),
     {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 255)},
     {RGB(0, 0, 0), RGB(132, 132, 132), RGB(8, 8, 8), RGB(0, 0, 255)}},
    {"TwentyFourBit", Layout(24, k24BitRows, 0, {}), {P[0], P[1], P[2], P[3]}, {P[4], P[5], P[6], P[7]}},
    {"TwentyFourBitTopDown", TopDown(Layout(24, k24BitRowsTopDown, 0, {})), {P[0], P[1], P[2], P[3]},
     {P[4], P[5], P[6], P[7]}},
    {"TwentyFourBitV5Header", WithHeader(Layout(24, k24BitRows, 0, {}), 124), {P[0], P[1], P[2], P[3]},
     {P[4], P[5], P[6], P[7]}},
    {"ThirtyTwoBitFourthByteIsNotColour",
     Layout(32, {0, 0, 0, 0xFF, 0, 204, 255, 0x12, 24, 16, 8, 0x80, 177, 173, 3, 0x01,
                 0, 0, 255, 0x00, 0, 255, 0, 0xFF, 255, 0, 0, 0x7F, 255, 255, 255, 0x00}, 0, {}),
     {P[0], P[1], P[2], P[3]}, {P[4], P[5], P[6], P[7]}},
    {"ThirtyTwoBitFieldsInV3Header",
     WithHeader(Layout(32, {0, 0, 0, 9, 255, 204, 0, 9, 8, 16, 24, 9, 3, 173, 177, 9,
                            255, 0, 0, 9, 0, 255, 0, 9, 0, 0, 255, 9, 255, 255, 255, 9}, 3, {}),
                56, {0x0000FF, 0x00FF00, 0xFF0000, 0}),
     {P[0], P[1], P[2], P[3]}, {P[4], P[5], P[6], P[7]}},
    {"Rle8", Layout(8, {2, 4, 2, 5, 0, 0, 0, 3, 1, 2, 3, 0, 1, 7, 0, 1}, 1),
     {P[1], P[2], P[3], P[7]}, {P[4], P[4], P[5], P[5]}},
    {"Rle8DeltaLeavesIndexZero", Layout(8, {0, 2, 2, 1, 2, 3, 0, 1}, 1), {P[0], P[0], P[3], P[3]},
     {P[0], P[0], P[0], P[0]}},
    {"Rle8RunPastTheRowIsClipped", Layout(8, {9, 6, 0, 0, 4, 2, 0, 1}, 1), {P[2], P[2], P[2], P[2]},
     {P[6], P[6], P[6], P[6]}},
    {"Rle4", Layout(4, {4, 0x45, 0, 0, 0, 3, 0x12, 0x30, 1, 0x70, 0, 1}, 2), {P[1], P[2], P[3], P[7]},
     {P[4], P[5], P[4], P[5]}},
    {"Rle8EndsWithTheData", Layout(8, {4, 6}, 1), {P[0], P[0], P[0], P[0]}, {P[6], P[6], P[6], P[6]}},
    {"OldCoreHeader", WithHeader(Layout(8, {4, 5, 6, 7, 0, 1, 2, 3}), 12), {P[0], P[1], P[2], P[3]},
     {P[4], P[5], P[6], P[7]}},
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name for a failing
// parameter instead of dumping its bytes.
void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }

class DecodeBitmapVariant : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeBitmapVariant, GivesTheTrueColours)
{
    const DecodeCase& c = GetParam();
    const auto bitmap = DecodeBitmap(MakeBmp(c.layout));
    // Fatal checks, because the comparisons below read four pixels from each of two rows.
    ASSERT_EQ(bitmap->Width(), 4);
    ASSERT_EQ(bitmap->Height(), 2);
    // Row 0 is the top of the picture whichever way the file stores it. Whole TColor values are
    // compared, so the fourth byte of a 32-bit pixel must not show up in the result.
    EXPECT_EQ(std::vector<TColor>(bitmap->ScanLine(0), bitmap->ScanLine(0) + 4), c.top);
    EXPECT_EQ(std::vector<TColor>(bitmap->ScanLine(1), bitmap->ScanLine(1) + 4), c.bottom);
}

// The row's name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Variants, DecodeBitmapVariant, testing::ValuesIn(kDecodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Files that are not valid bitmaps ----------------------------------------

using test::Patched;

// The valid file that several refused ones are derived from by changing or cutting bytes. It has
// no colour table.
const Bytes kGood = MakeBmp(Layout(24, k24BitRows, 0, {}));

// Carries just four pixel bytes whatever the size, so it suits files that must be refused for what
// their header says.
BmpLayout Sized(int width, int height, int bitCount, std::uint32_t compression = 0)
{
    BmpLayout layout = Layout(bitCount, {0, 0, 0, 0}, compression);
    layout.width = width;
    layout.height = height;
    return layout;
}

struct InvalidCase {
    const char* name;
    Bytes file;
};

// Patches address fixed places in the file: 0 the signature, 10 the pixel offset, 14 the header
// size and 46 the number of colours, all little-endian. In the last row, 0, 1, 0, 0 claims 256
// colours, or 1024 bytes of table, in a far shorter file; its zero pixel offset leaves the start
// of the pixels to be worked out from that table.
const InvalidCase kInvalidCases[] = {
    {"Empty", {}},
    {"NotBM", Patched(kGood, 0, {'B', 'A'})},
    {"TruncatedHeader", Bytes(kGood.begin(), kGood.begin() + 30)},
    {"UnknownHeaderSize", Patched(kGood, 14, {20})},
    {"ZeroWidth", MakeBmp(Sized(0, 2, 24))},
    {"ZeroHeight", MakeBmp(Sized(4, 0, 24))},
    {"NegativeWidth", MakeBmp(Sized(-4, 2, 24))},
    {"SevenBits", MakeBmp(Sized(4, 2, 7))},
    {"BitFieldsAt24Bits", MakeBmp(WithHeader(Sized(4, 2, 24, 3), 40, {0xFF0000, 0xFF00, 0xFF}))},
    {"NonContiguousMask", MakeBmp(WithHeader(Sized(4, 2, 16, 3), 40, {0xF0F0, 0x0F00, 0x000F}))},
    {"MaskWiderThan16Bits", MakeBmp(WithHeader(Sized(4, 2, 16, 3), 40, {0x1F0000, 0x07E0, 0x001F}))},
    {"Rle8AtFourBits", MakeBmp(Sized(4, 2, 4, 1))},
    {"Rle4AtEightBits", MakeBmp(Sized(4, 2, 8, 2))},
    {"RunLengthsTopDown", MakeBmp(Sized(4, -2, 8, 1))},
    {"JpegInside", MakeBmp(Sized(4, 2, 24, 4))},
    {"TruncatedPixels", Bytes(kGood.begin(), kGood.end() - 1)},
    {"PixelOffsetInsideHeader", Patched(kGood, 10, {30, 0, 0, 0})},
    {"PixelOffsetPastTheEnd", Patched(kGood, 10, {0, 0, 1, 0})},
    {"ColourTableLongerThanTheFile",
     Patched(Patched(MakeBmp(Layout(8, {4, 5, 6, 7, 0, 1, 2, 3})), 46, {0, 1, 0, 0}), 10, {0, 0, 0, 0})},
};

void PrintTo(const InvalidCase& c, std::ostream* out) { *out << c.name; }

class InvalidBitmap : public testing::TestWithParam<InvalidCase> {};

TEST_P(InvalidBitmap, IsRefusedWithTheBitmapMessage)
{
    // GetParam is static, so the lambda needs no capture. The expected text is the same for each
    // row, so only the test's name tells which defect was let through.
    EXPECT_EQ(test::MessageOf<EInvalidGraphic>([] { DecodeBitmap(GetParam().file); }), "Bitmap image is not valid");
}

INSTANTIATE_TEST_SUITE_P(Files, InvalidBitmap, testing::ValuesIn(kInvalidCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A picture refused only for its size says so and gives the limit, before
// anything is allocated for its pixels.
TEST(DecodeBitmap, TooLargeSaysSoWithTheLimit)
{
    // The first size is 10,000,000,000 pixels, more than 32 bits can count. The second is one
    // column over the limit: 8193 * 8192 = 67,117,056 against 67,108,864, and its negative height
    // must be reported as 8192. Both files hold four pixel bytes, so the size has to be judged
    // before the missing data.
    const struct {
        BmpLayout layout;
        const char* message;
    } cases[] = {
        {Sized(100000, 100000, 8, 1), "Bitmap image is too large (100000 x 100000 pixels): at most 67 megapixels, for example 8192 × 8192"},
        {Sized(8193, -8192, 24), "Bitmap image is too large (8193 x 8192 pixels): at most 67 megapixels, for example 8192 × 8192"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(test::MessageOf<EInvalidGraphic>([&] { DecodeBitmap(MakeBmp(c.layout)); }), c.message);
    }
}

// The two pixels checked are neighbours in the file, the last of the bottom row and the first of
// the top one, so a start that is off by a byte would change them.
TEST(DecodeBitmap, ZeroPixelOffsetMeansRightBehindTheColourTable)
{
    const auto bitmap = DecodeBitmap(Patched(kGood, 10, {0, 0, 0, 0}));
    EXPECT_EQ(bitmap->ScanLine(0)[0], P[0]);
    EXPECT_EQ(bitmap->ScanLine(1)[3], P[7]);
}

}  // namespace
}  // namespace tamarell
