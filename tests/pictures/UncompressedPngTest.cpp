#include "pictures/UncompressedPng.h"

#include "pictures/PngDecoder.h"
#include "targets/LoaderTargets.h"
#include "targets/TwilightBorder.h"

#include <gtest/gtest.h>

namespace tamarell {
namespace {

RgbPicture Pattern(int width, int height)
{
    RgbPicture picture{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            picture.rgb.push_back(static_cast<std::uint8_t>(x * 7 + y));
            picture.rgb.push_back(static_cast<std::uint8_t>(y * 13 + x / 3));
            picture.rgb.push_back(static_cast<std::uint8_t>((x ^ y) * 5));
        }
    }
    return picture;
}

// libpng checks every chunk's CRC and the zlib stream's Adler-32, so a
// round trip through it proves the framing as well as the pixels.
TEST(EncodeUncompressedPng, DecodesToThePictureAcrossStoredBlockBoundaries)
{
    struct Size {
        int width, height;
    };
    // One pixel; the screen (three stored blocks); rows that straddle blocks
    // (301 x 3 + 1 bytes a row does not divide 65,535).
    for (const Size size : {Size{1, 1}, Size{256, 192}, Size{301, 250}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        const RgbPicture picture = Pattern(size.width, size.height);
        const auto decoded = DecodePng(EncodeUncompressedPng(picture));
        ASSERT_EQ(decoded->Width(), size.width);
        ASSERT_EQ(decoded->Height(), size.height);
        for (int y = 0; y < size.height; ++y) {
            for (int x = 0; x < size.width; ++x) {
                const std::uint8_t* rgb = &picture.rgb[(static_cast<std::size_t>(y) * size.width + x) * 3];
                ASSERT_EQ(decoded->ScanLine(y)[x], 0xFF000000u | RGB(rgb[0], rgb[1], rgb[2])) << x << ", " << y;
            }
        }
    }
}

TEST(EncodeUncompressedPng, TheScreenFitsWhatTheMenuReads)
{
    const Bytes file = EncodeUncompressedPng(Pattern(kRasterWidth, kRasterHeight));
    EXPECT_EQ(file.size(), 147'726u);
    EXPECT_LE(file.size(), kTwilightMaxFileBytes);
    EXPECT_EQ(FindLoaderTarget("twilight")->check(file, LibraryDecoders()), std::nullopt);
}

}  // namespace
}  // namespace tamarell
