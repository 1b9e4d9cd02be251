#include "pictures/JpegDecoder.h"

#include "files/Exception.h"
#include "raster/Resample.h"
#include "raster/Screen.h"
#include "tests/support/Messages.h"
#include "tools/PictureWriters.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <jerror.h>
#include <jpeglib.h>

namespace tamarell {
namespace {

using tools::Bytes;
using tools::JpegColour;
using tools::JpegOptions;

// Four 8 x 8 blocks of flat colour, so that compression keeps them nearly exact.
TColor Quarters(int x, int y)
{
    static const TColor colours[] = {RGB(255, 0, 0), RGB(0, 0, 255), RGB(0, 200, 0), RGB(250, 250, 250)};
    return colours[(y / 8) * 2 + x / 8];
}

void ExpectNear(TColor actual, TColor expected, int x, int y)
{
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = (actual >> shift) & 0xFF, e = (expected >> shift) & 0xFF;
        EXPECT_NEAR(a, e, 4) << "channel " << shift / 8 << " at " << x << ", " << y;
    }
    EXPECT_EQ(actual >> 24, 0u) << "JPEG pixels carry no alpha";
}

// Where the first marker of this kind stands.
std::size_t At(const Bytes& jpeg, std::uint8_t marker)
{
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == marker)
            return i;
    }
    throw std::logic_error("marker missing from the fixture");
}

std::string JpegError(int code) { return "JPEG error #" + std::to_string(code); }

std::string DecodeError(const Bytes& file)
{
    return test::MessageOf<EInvalidGraphic>([&] { DecodeJpeg(file); });
}

TEST(DecodeJpeg, DecodesEachColourModelAndCoding)
{
    struct Case {
        const char* name;
        JpegOptions options;
        bool grey;
    };
    const Case cases[] = {
        {"baseline RGB", {}, false},
        {"progressive RGB", {.progressive = true}, false},
        {"grey", {.colour = JpegColour::Grey}, true},
        {"Adobe CMYK", {.colour = JpegColour::Cmyk}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = DecodeJpeg(tools::MakeJpeg(16, 16, Quarters, c.options));
        ASSERT_EQ(image->Kind(), TGraphicKind::Jpeg);
        ASSERT_EQ(image->Width(), 16);
        ASSERT_EQ(image->Height(), 16);
        for (int y : {0, 7, 8, 15}) {
            for (int x : {0, 7, 8, 15}) {
                TColor expected = Quarters(x, y);
                if (c.grey) {
                    const unsigned g = (expected >> 8) & 0xFF;
                    expected = RGB(g, g, g);
                }
                ExpectNear(image->ScanLine(y)[x], expected, x, y);
            }
        }
    }
}

TEST(DecodeJpeg, OddSizesAreKeptExactly)
{
    const auto image = DecodeJpeg(tools::MakeJpeg(13, 3, [](int, int) { return RGB(10, 20, 30); }));
    EXPECT_EQ(image->Width(), 13);
    EXPECT_EQ(image->Height(), 3);
    ExpectNear(image->ScanLine(2)[12], RGB(10, 20, 30), 12, 2);
}

TEST(DecodeJpeg, BrokenFilesGiveTheLibrarysMessageNumber)
{
    const Bytes good = tools::MakeJpeg(16, 16, Quarters);
    const Bytes headerOnly(good.begin(), good.begin() + 20);
    Bytes twelveBits = good;
    twelveBits[At(good, 0xC0) + 4] = 12;  // sample precision in the frame header
    struct Case {
        const char* name;
        Bytes file;
        int code;
    };
    const Case cases[] = {
        {"empty", {}, JERR_INPUT_EMPTY},
        {"not a JPEG", {'B', 'M', 0, 0, 0, 0}, JERR_NO_SOI},
        {"ends inside the headers", headerOnly, JERR_NO_IMAGE},
        {"zero width", tools::WithJpegSize(good, 0, 16), JERR_EMPTY_IMAGE},
        {"twelve-bit samples", twelveBits, JERR_BAD_PRECISION},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeError(c.file), JpegError(c.code)) << c.name;
}

TEST(DecodeJpeg, HugeClaimedSizeIsRefusedBeforeDecoding)
{
    // 65000 x 65000 is within the format but far beyond the pixel limit; the
    // file holds data for 16 x 16 only.
    const Bytes huge = tools::WithJpegSize(tools::MakeJpeg(16, 16, Quarters), 65000, 65000);
    EXPECT_EQ(DecodeError(huge), JpegError(JERR_IMAGE_TOO_BIG));
    // Just over the limit, and just within it, in one dimension.
    const std::uint16_t side = 8192;  // 8192 x 8192 = 2^26
    EXPECT_EQ(DecodeError(tools::WithJpegSize(tools::MakeJpeg(16, 16, Quarters), side, side + 1)),
              JpegError(JERR_IMAGE_TOO_BIG));
}

TEST(DecodeJpeg, EndlessProgressiveScansAreRefused)
{
    // 568 legal scans over a tiny picture: more than any encoder writes.
    const Bytes file = tools::MakeJpeg(8, 8, [](int, int) { return RGB(90, 90, 90); },
                                       {.everyCoefficientScans = true});
    EXPECT_EQ(DecodeError(file), JpegError(JERR_IMAGE_TOO_BIG));
}

TEST(DecodeJpeg, TruncatedFileShowsWhatArrived)
{
    // The library warns of the early end and fills the rest; the picture
    // keeps its size and its first rows.
    // Busy content behind a red first block row, so that the scan data is
    // long; the cut falls halfway into it.
    const Bytes good = tools::MakeJpeg(16, 64, [](int x, int y) {
        return y < 8 ? RGB(255, 0, 0) : RGB((x * 73 + y * 151) & 255, (x * 29) & 255, (y * 53) & 255);
    });
    const std::size_t scan = At(good, 0xDA);
    const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(scan + (good.size() - scan) / 2));
    const auto image = DecodeJpeg(cut);
    ASSERT_EQ(image->Width(), 16);
    ASSERT_EQ(image->Height(), 64);
    ExpectNear(image->ScanLine(0)[0], RGB(255, 0, 0), 0, 0);

    // Cut at every length: never a crash, only a picture or the message.
    for (std::size_t length = 0; length < good.size(); length += 7) {
        const Bytes part(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
        const std::string result = DecodeError(part);
        EXPECT_TRUE(result == test::kNoError || test::StartsWith(result, "JPEG error #")) << length << ": " << result;
    }
}

TEST(DecodeJpegShown, TheSmallestScaleStillTwiceTheShownSize)
{
    const ShownSize contain{256, 192, false}, cover{256, 192, true};
    struct Case {
        std::uint64_t width, height;
        ShownSize shown;
        bool turned;
        unsigned eighths;
    };
    const Case cases[] = {
        {6000, 4000, contain, false, 1},  // 750 x 500 holds 512 x 341
        {6000, 4000, cover, false, 1},    // and 576 x 384
        {1024, 768, contain, false, 4},   // exactly 512 x 384
        {1023, 768, cover, false, 5},     // 4/8 would be 511.5 wide, short of 512
        {600, 400, contain, false, 7},
        {300, 200, contain, false, 8},    // smaller than twice the screen: whole
        // Cover must fill both axes: a long strip needs its height.
        {8000, 400, cover, false, 8},
        {8000, 400, contain, false, 1},
        // Turned a quarter, 4000 x 1000 shows as 1000 x 4000: its stored
        // width becomes the shown height, which decides.
        {4000, 1000, contain, false, 2},
        {4000, 1000, contain, true, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JpegScaleEighths(c.width, c.height, c.shown, c.turned), c.eighths)
            << c.width << " x " << c.height << (c.shown.fillsBox ? " cover" : " contain") << (c.turned ? " turned" : "");
}

TEST(DecodeJpegShown, DecodesAtTheChosenScale)
{
    const Bytes file = tools::MakeJpeg(1024, 768, [](int x, int y) { return RGB(x / 4, y / 3, 128); }, {.quality = 90});
    const auto shown = DecodeJpegShown(file, {256, 192, false}, false);
    EXPECT_EQ(shown->Width(), 512);
    EXPECT_EQ(shown->Height(), 384);
    ExpectNear(shown->ScanLine(200)[300], RGB(150, 133, 128), 300, 200);
}

// For a box covered from the middle of a taller picture, the rows that no
// fit reads are left out (black), and the picture fitted is the same to the
// pixel as one decoded whole, on either screen, for each colour model and
// coding.
TEST(DecodeJpegShown, ACoveredBoxLeavesOutOnlyRowsTheFitDoesNotRead)
{
    struct Case {
        const char* what;
        int width, height;
        tools::JpegOptions options;
    };
    const Case cases[] = {
        {"tall, baseline", 900, 1600, {.quality = 90}},
        {"tall, progressive", 900, 1600, {.quality = 90, .progressive = true}},
        {"tall and odd, grey", 601, 1203, {.quality = 90, .colour = tools::JpegColour::Grey}},
        {"tall, CMYK", 800, 1200, {.quality = 90, .colour = tools::JpegColour::Cmyk}},
        {"3:2, which the 3DS's 5:3 crops", 3000, 2000, {.quality = 90}},
        {"wide: every row shown", 2000, 800, {.quality = 90}},
    };
    // Never black, so that a row left out is told from one decoded.
    const auto colour = [](int x, int y) { return RGB(64 + (x * 7) % 128, 64 + (y * 5) % 128, 64 + (x ^ y) % 128); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = tools::MakeJpeg(c.width, c.height, colour, c.options);
        for (const Screen* screen : {&kDsScreen, &kTopScreen3ds}) {
            SCOPED_TRACE(screen->name);
            const auto part = DecodeJpegShown(file, {screen->width, screen->height, true, true}, false);
            const auto whole = DecodeJpegShown(file, {screen->width, screen->height, true, false}, false);
            ASSERT_EQ(part->Width(), whole->Width());
            ASSERT_EQ(part->Height(), whole->Height());
            EXPECT_EQ(FitGraphicToScreen(*part, *screen, FitMode::Cover, 0).pixels,
                      FitGraphicToScreen(*whole, *screen, FitMode::Cover, 0).pixels);
            const bool tall = c.width * screen->height < c.height * screen->width;
            const int last = part->Height() - 1;
            EXPECT_EQ(part->ScanLine(0)[0] == 0 && part->ScanLine(last)[0] == 0, tall)
                << "the first and last rows left out: " << part->ScanLine(0)[0] << ", " << part->ScanLine(last)[0];
            EXPECT_EQ(part->ScanLine(part->Height() / 2)[0], whole->ScanLine(whole->Height() / 2)[0]);
        }
    }
}

}  // namespace
}  // namespace tamarell
