#include "pictures/WebpDecoder.h"

#include "files/Exception.h"
#include "pictures/Picture.h"
#include "tests/support/Messages.h"
#include "tools/PictureWriters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace tamarell {
namespace {

std::uint32_t Pattern(int x, int y)
{
    return RGB(x * 30, y * 40, (x ^ y) * 17) | static_cast<std::uint32_t>(x * 25 + y * 9) << 24;
}

TEST(WebpDecoder, LosslessKeepsEveryChannelAndAlpha)
{
    const auto picture = DecodeWebp(tools::MakeWebp(9, 6, Pattern));
    ASSERT_EQ(picture->Width(), 9);
    ASSERT_EQ(picture->Height(), 6);
    EXPECT_EQ(picture->Kind(), TGraphicKind::Png);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9; ++x)
            ASSERT_EQ(picture->ScanLine(y)[x], Pattern(x, y)) << x << ", " << y;
}

TEST(WebpDecoder, LossyComesCloseAndIsOpaqueWithoutAlpha)
{
    auto flat = [](int x, int) { return (x < 8 ? RGB(200, 40, 40) : RGB(30, 60, 220)) | 0xFF000000u; };
    const auto picture = DecodeWebp(tools::MakeWebp(16, 8, flat, {.lossless = false, .quality = 95}));
    for (int y = 0; y < 8; ++y) {
        for (int x : {2, 13}) {
            const std::uint32_t pixel = picture->ScanLine(y)[x], expected = flat(x, y);
            EXPECT_EQ(pixel >> 24, 0xFFu);
            for (int shift : {0, 8, 16})
                EXPECT_LE(std::abs(static_cast<int>((pixel >> shift) & 0xFF) - static_cast<int>((expected >> shift) & 0xFF)), 12)
                    << x << ", " << y << " channel " << shift / 8;
        }
    }
}

TEST(WebpDecoder, RefusesWhatItCannotShowBeforeAllocating)
{
    const std::vector<std::uint8_t> lossless = tools::MakeWebp(4, 4, Pattern);
    std::vector<std::uint8_t> cut = lossless;
    cut.resize(cut.size() / 2);
    // An extended header saying the file is an animation, with a canvas of 2 x 2.
    const std::vector<std::uint8_t> animated = {'R', 'I', 'F', 'F', 22, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'X',
                                                10, 0, 0, 0, 0x02, 0, 0, 0, 1, 0, 0, 1, 0, 0};
    struct Case {
        const char* what;
        std::vector<std::uint8_t> file;
        const char* message;
    };
    const Case cases[] = {
        // 16384 x 16384 from a file of a few dozen bytes.
        {"claims a huge size", tools::WithWebpSize(lossless, 16384, 16384),
         "WebP image is too large (16384 x 16384 pixels): at most 67 megapixels, for example 8192 × 8192"},
        {"cut short", cut, "WebP image is not valid"},
        {"an animation", animated, "WebP animations are not read"},
        {"the header alone", std::vector<std::uint8_t>(lossless.begin(), lossless.begin() + 12), "WebP image is not valid"},
        {"empty", {}, "WebP image is not valid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(test::MessageOf<EInvalidGraphic>([&] { DecodeWebp(c.file); }), c.message);
        EXPECT_EQ(test::MessageOf<EInvalidGraphic>([&] { DecodeWebpShown(c.file, {8, 8, true}, false); }),
                  c.message);
    }
}

TEST(DecodeWebpShown, TheSmallestSizeStillTwiceTheShownSize)
{
    const ShownSize contain{256, 192, false}, cover{256, 192, true};
    struct Case {
        int width, height;
        ShownSize shown;
        bool turned;
        WebpScaledSize decoded;
    };
    const Case cases[] = {
        {6000, 4000, contain, false, {512, 342}},  // 512 wide holds the width; the height follows, rounded up
        {6000, 4000, cover, false, {576, 384}},    // covering, the height decides
        {1200, 900, cover, false, {512, 384}},     // exactly twice the screen
        {1024, 768, contain, false, {512, 384}},
        {513, 385, cover, false, {512, 385}},      // a pixel over on one axis: cover decides by the other
        {512, 384, contain, false, {512, 384}},    // no larger than twice: whole
        {300, 200, cover, false, {300, 200}},
        {8000, 400, cover, false, {7680, 384}},    // a strip covering keeps twice the screen's height
        {8000, 400, contain, false, {512, 26}},
        // Turned a quarter, 4000 x 1000 shows as 1000 x 4000: its stored
        // width becomes the shown height, which decides.
        {4000, 1000, contain, false, {512, 128}},
        {4000, 1000, contain, true, {384, 96}},
    };
    for (const Case& c : cases) {
        const WebpScaledSize size = WebpShownSize(c.width, c.height, c.shown, c.turned);
        EXPECT_EQ(size.width, c.decoded.width) << c.width << " x " << c.height;
        EXPECT_EQ(size.height, c.decoded.height) << c.width << " x " << c.height;
    }
}

TEST(DecodeWebpShown, DecodesAtTheChosenSizeWithTheColoursOfTheWhole)
{
    const auto ramp = [](int x, int y) { return RGB(x / 5, y / 4, 100) | 0xFF000000u; };
    const std::vector<std::uint8_t> file = tools::MakeWebp(1200, 900, ramp);
    const auto shown = DecodeWebpShown(file, {256, 192, true}, false);
    ASSERT_EQ(shown->Width(), 512);
    ASSERT_EQ(shown->Height(), 384);
    // The rescaler averages the ramp: a pixel shows what the whole picture
    // has at the same place, within a level or two.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{300, 200}, std::pair{511, 383}}) {
        const std::uint32_t pixel = shown->ScanLine(y)[x];
        const std::uint32_t expected = ramp(x * 1200 / 512, y * 900 / 384);
        for (int shift : {0, 8, 16})
            EXPECT_LE(std::abs(static_cast<int>((pixel >> shift) & 0xFF) -
                               static_cast<int>((expected >> shift) & 0xFF)),
                      2)
                << x << ", " << y << " channel " << shift / 8;
        EXPECT_EQ(pixel >> 24, 0xFFu);
    }
    // The command line's load decodes it so when told how it is shown.
    TPicture picture;
    picture.LoadFromBytesByContent("photo.webp", file, ShownSize{256, 192, true});
    EXPECT_EQ(picture.Width(), 512);
    picture.LoadFromBytesByContent("photo.webp", file);
    EXPECT_EQ(picture.Width(), 1200);
}

TEST(WebpDecoder, TheCommandLineReadsItByItsBytesAndTheWindowDoesNot)
{
    const std::vector<std::uint8_t> file = tools::MakeWebp(5, 3, Pattern);
    TPicture picture;
    picture.LoadFromBytesByContent("saved-from-the-web.jpg", file);
    ASSERT_NE(picture.Graphic(), nullptr);
    EXPECT_EQ(picture.Width(), 5);
    EXPECT_EQ(test::MessageOf<EInvalidGraphic>([&] { TPicture().LoadFromBytes("webp", file); }),
              "Unknown picture file extension (.webp)");
}

}  // namespace
}  // namespace tamarell
