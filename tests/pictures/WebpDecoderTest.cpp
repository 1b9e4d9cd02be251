#include "pictures/WebpDecoder.h"

#include "files/Exception.h"
#include "pictures/Picture.h"
#include "tests/support/Messages.h"
#include "tools/PictureWriters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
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
         "WebP image is too large (16384 x 16384 pixels; at most 67108864 are accepted)"},
        {"cut short", cut, "WebP image is not valid"},
        {"an animation", animated, "WebP animations are not read"},
        {"the header alone", std::vector<std::uint8_t>(lossless.begin(), lossless.begin() + 12), "WebP image is not valid"},
        {"empty", {}, "WebP image is not valid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(test::MessageOf<EInvalidGraphic>([&] { DecodeWebp(c.file); }), c.message);
    }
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
