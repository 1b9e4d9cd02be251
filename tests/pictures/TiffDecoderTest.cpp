/*
 * Writes small TIFF files in memory with tools::WriteTiff, decodes them and compares the pixels
 * with the functions the files were made from. Pattern, Opaque, Palette and Index16 supply both
 * the samples written and the colours expected, and ExpectPixels does the comparing. One test
 * covers sample layouts, one the orientation tag as seen by the decoder and then by TPicture, one
 * broken or oversized files, and one the colour profile. The tests share no state, as each builds
 * its own files.
 */
#include "pictures/TiffDecoder.h"

#include "files/Exception.h"
#include "pictures/Picture.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Messages.h"
#include "tools/PictureWriters.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace tamarell {
namespace {

using Layout = tools::TiffLayout;

// Every pixel of a 9 x 6 picture different, alpha from 60 to 255.
std::uint32_t Pattern(int x, int y)
{
    // Red is the low byte and alpha the high one. No channel overflows at 9 x 6: red reaches 240,
    // green 200, and blue 13 * 17 = 221 at (8, 5). The lowest alpha, 60, also bounds what
    // premultiplying loses: half a premultiplied level becomes 255 / 60 / 2, about 2.1 levels,
    // when divided out.
    return RGB(x * 30, y * 40, (x ^ y) * 17) | static_cast<std::uint32_t>(60 + x * 20 + y * 7) << 24;
}
std::uint32_t Opaque(int x, int y) { return Pattern(x, y) | 0xFF000000u; }

// The three channels run differently, so a swapped channel shows: index 5 is (5, 250, 35).
std::vector<TColor> Palette()
{
    std::vector<TColor> palette;
    for (int i = 0; i < 256; ++i)
        palette.push_back(RGB(i, 255 - i, (i * 7) % 256));
    return palette;
}
// Stays below 16 so that the same indices fit 4-bit and 8-bit files: (8, 5) gives 49 % 16 = 1.
int Index16(int x, int y) { return (x * 3 + y * 5) % 16; }

// Each colour channel within `tolerance` of the reference, alpha exact.
void ExpectPixels(const TPngImage& picture, const std::function<std::uint32_t(int, int)>& reference, int tolerance)
{
    // The loops follow the decoded size, so check that size first where it matters. A failed
    // ASSERT leaves this helper but not the test that called it, which goes on.
    for (int y = 0; y < picture.Height(); ++y) {
        for (int x = 0; x < picture.Width(); ++x) {
            const std::uint32_t got = picture.ScanLine(y)[x], want = reference(x, y);
            ASSERT_EQ(got >> 24, want >> 24) << "alpha at " << x << ", " << y;
            for (int shift : {0, 8, 16}) {
                // Both bytes become int before subtracting; unsigned, 3 - 5 would wrap to a huge
                // value.
                const int difference = static_cast<int>(got >> shift & 0xFF) - static_cast<int>(want >> shift & 0xFF);
                ASSERT_LE(std::abs(difference), tolerance) << x << ", " << y << " channel " << shift / 8;
            }
        }
    }
}

TEST(TiffDecoder, EveryLayoutDecodesToItsColoursAndStraightAlpha)
{
    // The expected grey is the red byte repeated, not a weighted mix of the channels: (60, 40, 51)
    // becomes (60, 60, 60), with alpha kept.
    auto grey = [](std::uint32_t rgba) { return RGB(rgba & 0xFF, rgba & 0xFF, rgba & 0xFF) | (rgba & 0xFF000000u); };
    const std::vector<TColor> palette = Palette();
    // The palette colours have a zero top byte, while a decoded palette picture must be opaque.
    auto fromPalette = [&](int x, int y) { return palette[static_cast<std::size_t>(Index16(x, y))] | 0xFF000000u; };
    struct Case {
        const char* what;
        Layout layout;
        std::function<std::uint32_t(int, int)> reference;
        // Colour lost to premultiplying: libtiff premultiplies straight RGB
        // alpha itself, and the decoder divides it out again.
        int tolerance;
    };
    const Case cases[] = {
        {"RGB, 8 bits", {.colour = Layout::Colour::Rgb, .rgbaAt = Opaque}, Opaque, 0},
        {"RGB, 16 bits, LZW", {.bits = 16, .compression = 5, .rgbaAt = Opaque}, Opaque, 0},
        {"RGB, tiled, Deflate", {.tiled = true, .compression = 8, .rgbaAt = Opaque}, Opaque, 0},
        {"RGB and straight alpha", {.alpha = Layout::Alpha::Straight, .rgbaAt = Pattern}, Pattern, 2},
        {"RGB and premultiplied alpha, 16 bits", {.bits = 16, .alpha = Layout::Alpha::Premultiplied, .rgbaAt = Pattern},
         Pattern, 2},
        {"RGB and straight alpha, tiled", {.alpha = Layout::Alpha::Straight, .tiled = true, .rgbaAt = Pattern}, Pattern, 2},
        {"grey, 8 bits", {.colour = Layout::Colour::Grey, .rgbaAt = Opaque}, [&](int x, int y) { return grey(Opaque(x, y)); }, 0},
        {"grey, 16 bits, PackBits", {.colour = Layout::Colour::Grey, .bits = 16, .compression = 32773, .rgbaAt = Opaque},
         [&](int x, int y) { return grey(Opaque(x, y)); }, 0},
        {"grey and straight alpha", {.colour = Layout::Colour::Grey, .alpha = Layout::Alpha::Straight, .rgbaAt = Pattern},
         [&](int x, int y) { return grey(Pattern(x, y)); }, 0},
        {"grey and straight alpha, 16 bits",
         {.colour = Layout::Colour::Grey, .bits = 16, .alpha = Layout::Alpha::Straight, .rgbaAt = Pattern},
         [&](int x, int y) { return grey(Pattern(x, y)); }, 0},
        {"grey and premultiplied alpha",
         {.colour = Layout::Colour::Grey, .alpha = Layout::Alpha::Premultiplied, .rgbaAt = Pattern},
         [&](int x, int y) { return grey(Pattern(x, y)); }, 2},
        {"palette, 4 bits", {.colour = Layout::Colour::Palette, .bits = 4, .palette = palette, .indexAt = Index16},
         fromPalette, 0},
        {"palette, 8 bits", {.colour = Layout::Colour::Palette, .palette = palette, .indexAt = Index16}, fromPalette, 0},
    };
    // Taken by copy, because the size is filled in below and the table is const.
    for (Case c : cases) {
        SCOPED_TRACE(c.what);
        // The odd width makes a 4-bit row end in the middle of a byte: 9 indices take 4.5 bytes,
        // padded to 5. A larger picture would push Pattern's channels past a byte.
        c.layout.width = 9;
        c.layout.height = 6;
        const TiffPicture decoded = DecodeTiff(tools::WriteTiff(c.layout));
        ASSERT_NE(decoded.pixels, nullptr);
        ASSERT_EQ(decoded.pixels->Width(), 9);
        ASSERT_EQ(decoded.pixels->Height(), 6);
        // The Png kind matters because alpha counts for it, while a bitmap's top byte is ignored.
        EXPECT_EQ(decoded.pixels->Kind(), TGraphicKind::Png);
        ExpectPixels(*decoded.pixels, c.reference, c.tolerance);
        EXPECT_TRUE(decoded.iccProfile.empty());
    }
}

TEST(TiffDecoder, TheOrientationTagTurnsThePictureAsAViewerShowsIt)
{
    // Stored 3 x 2; the picture as shown, for each orientation, read from
    // the stored pixels.
    constexpr int kWidth = 3, kHeight = 2;
    // Six pixels, six colours, with red 0, 100 or 200 and green 0 or 200, so any misplaced pixel
    // shows.
    auto stored = [](int x, int y) { return RGB(x * 100, y * 200, 50) | 0xFF000000u; };
    // Works backwards: for a place in the picture as shown, finds the stored pixel that belongs
    // there and gives its colour.
    auto shown = [&](int orientation, int x, int y) {
        const auto [storedX, storedY] = test::StoredPixelOf(orientation, kWidth, kHeight, x, y);
        return stored(storedX, storedY);
    };
    for (bool tiled : {false, true}) {
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(std::string(tiled ? "tiled, " : "strips, ") + "orientation " + std::to_string(orientation));
            // Tiles Deflated: libtiff refuses the writer's uncompressed tiles
            // of a picture narrower than a tile.
            const tools::Bytes file = tools::WriteTiff({.width = kWidth, .height = kHeight, .orientation = orientation,
                                                        .tiled = tiled, .compression = tiled ? 8 : 1, .rgbaAt = stored});
            // The decoder itself keeps the rows and columns as stored.
            ExpectPixels(*DecodeTiff(file).pixels, stored, 0);
            // Loading through TPicture is where the turn appears, so the same file now has to come
            // out rearranged.
            TPicture picture;
            picture.LoadFromBytesByContent("scan.tif", file);
            // Orientations 5 to 8 include a quarter turn, so the stored 3 x 2 is shown as 2 x 3.
            // The unequal sides make a missed swap visible.
            const bool swapped = orientation >= 5;
            ASSERT_EQ(picture.Width(), swapped ? kHeight : kWidth);
            ASSERT_EQ(picture.Height(), swapped ? kWidth : kHeight);
            ExpectPixels(static_cast<const TPngImage&>(*picture.Graphic()),
                         [&](int x, int y) { return shown(orientation, x, y); }, 0);
        }
    }
}

TEST(TiffDecoder, RefusesWhatItCannotShowAndSaysNothingOnTheConsole)
{
    // A good file to start from, so that a spoiled copy is refused for what was done to it.
    const tools::Bytes file = tools::WriteTiff({.width = 9, .height = 6, .rgbaAt = Opaque});
    struct Case {
        const char* what;
        tools::Bytes file;
        const char* message;
    };
    // Uncompressed, the samples alone need 9 x 6 x 3 = 162 bytes, so 40 bytes cannot hold them.
    // Eight bytes are just the TIFF header, whose directory offset then points past the end.
    const Case cases[] = {
        {"claims 65535 x 65535 pixels", tools::WithTiffSize(file, 65535, 65535),
         "TIFF image is too large (65535 x 65535 pixels): at most 67 megapixels, for example 8192 × 8192"},
        {"claims no width", tools::WithTiffSize(file, 0, 6), "TIFF image is not valid"},
        {"cut inside its pixels", tools::Bytes(file.begin(), file.begin() + 40), "TIFF image is not valid"},
        {"the header alone", tools::Bytes(file.begin(), file.begin() + 8), "TIFF image is not valid"},
        {"empty", {}, "TIFF image is not valid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // libtiff's default handlers print errors and warnings to stderr, which this would catch.
        // The checks up to GetCapturedStderr are EXPECTs, so a failure still reaches it and ends
        // the capture; a second capture cannot start while one is open.
        testing::internal::CaptureStderr();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(test::MessageOf<EInvalidGraphic>([&] { DecodeTiff(c.file); }), c.message);
        // Refused from its directory, before 16 GiB of pixels are asked for.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

TEST(TiffDecoder, GivesItsColourProfileBesideThePixels)
{
    // Deliberately no valid ICC profile: the bytes must come through unchanged, without being
    // parsed or rejected.
    const std::vector<std::uint8_t> profile = {'n', 'o', 't', ' ', 'a', ' ', 'r', 'e', 'a', 'l', ' ', 'o', 'n', 'e'};
    const TiffPicture decoded = DecodeTiff(tools::WriteTiff({.width = 2, .height = 2, .iccProfile = profile}));
    EXPECT_EQ(decoded.iccProfile, profile);
}

}  // namespace
}  // namespace tamarell
