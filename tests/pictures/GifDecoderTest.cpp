/*
 * Tests the GIF decoder by encoding small pictures whose pixels follow from a formula, decoding
 * them and comparing the result pixel by pixel. Index gives the palette entry the writer stores at
 * a position, and Opaque turns the same entry into the pixel expected back, so no reference
 * pictures are needed. The refusal cases start from a valid file, patch or cut its bytes at fixed
 * offsets and compare the exception's whole message. The last test goes through TPicture, where
 * the way of loading decides whether a GIF is accepted.
 */
#include "pictures/GifDecoder.h"

#include "files/Exception.h"
#include "pictures/Picture.h"
#include "tests/support/Messages.h"
#include "tools/PictureWriters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tamarell {
namespace {

using tools::Bytes;

// Eight entries match the % 8 in Index and take 24 bytes in the file. The byte offsets in the
// refusal test rest on that length.
const std::vector<TColor> kPalette = {RGB(0, 0, 0),     RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(0, 0, 255),
                                      RGB(255, 255, 0), RGB(0, 255, 255), RGB(255, 0, 255), RGB(200, 100, 50)};
// Neighbours differ by 3 across and 5 down, modulo 8, so a shifted pixel or swapped adjacent rows
// show up. The frame number moves each index by one: (0, 0) is 0 in the first frame and 2 in the
// third.
int Index(int frame, int x, int y) { return (x * 3 + y * 5 + frame) % 8; }
std::uint32_t Opaque(int index) { return kPalette[static_cast<std::size_t>(index)] | 0xFF000000u; }

TEST(GifDecoder, TheFirstFrameInItsPaletteColours)
{
    // Interlaced rows come in four passes; a frame may bring its own palette.
    struct Case {
        const char* what;
        bool interlaced, localPalette;
    };
    const Case cases[] = {{"plain", false, false}, {"interlaced", true, false}, {"the frame's own palette", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With 13 rows each interlace pass has work: rows 0 and 8, then 4 and 12, then 2, 6 and
        // 10, then the odd ones.
        const auto picture = DecodeGif(tools::WriteGif({.width = 9, .height = 13, .palette = kPalette,
                                                        .interlaced = c.interlaced, .localPalette = c.localPalette,
                                                        .indexAt = Index}));
        ASSERT_EQ(picture->Width(), 9);
        ASSERT_EQ(picture->Height(), 13);
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 9; ++x)
                ASSERT_EQ(picture->ScanLine(y)[x], Opaque(Index(0, x, y))) << x << ", " << y;
    }
}

TEST(GifDecoder, TransparencyAndTheScreenAroundTheFrameAreClearAndLaterFramesUnread)
{
    // A 4 x 3 frame at (2, 1) on a 7 x 5 screen, colour 3 transparent,
    // then two more frames of other colours.
    const tools::GifLayout layout{.width = 7, .height = 5, .palette = kPalette, .transparent = 3, .frames = 3,
                                  .left = 2, .top = 1, .frameWidth = 4, .frameHeight = 3, .indexAt = Index};
    Bytes file = tools::WriteGif(layout);
    const auto picture = DecodeGif(file);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) {
            const bool inFrame = x >= 2 && x < 6 && y >= 1 && y < 4;
            const int index = inFrame ? Index(0, x - 2, y - 1) : -1;
            // Clear means the whole pixel is zero, colour included. Screen (3, 1) is frame (1, 0),
            // index 3, hence 0; screen (2, 1) is index 0, opaque black, which differs from clear
            // only in its alpha.
            const std::uint32_t expected = index < 0 || index == 3 ? 0u : Opaque(index);
            ASSERT_EQ(picture->ScanLine(y)[x], expected) << x << ", " << y;
        }
    }
    // Whatever follows the first frame is not read: garbage in place of
    // the other frames changes nothing.
    const Bytes first = tools::WriteGif({.width = 7, .height = 5, .palette = kPalette, .transparent = 3,
                                         .left = 2, .top = 1, .frameWidth = 4, .frameHeight = 3, .indexAt = Index});
    Bytes garbage(first.begin(), first.end() - 1);  // without the trailer
    garbage.insert(garbage.end(), 5000, 0xEE);
    // Screen (3, 2) is frame (1, 1), index (3 + 5) % 8 = 0: an opaque pixel, so a picture left
    // clear would not pass.
    EXPECT_EQ(DecodeGif(garbage)->ScanLine(2)[3], picture->ScanLine(2)[3]);
}

TEST(GifDecoder, RefusesWhatItCannotShowBeforeAllocating)
{
    const Bytes still = tools::WriteGif({.width = 3, .height = 2, .palette = kPalette, .indexAt = Index});
    Bytes hugeScreen = still;
    // Bytes 6 to 9 hold the screen's width and height, 16 bits each.
    hugeScreen[6] = hugeScreen[7] = hugeScreen[8] = hugeScreen[9] = 0xFF;
    // A small screen with a frame of 65535 x 65535: the frame's size is at
    // 13 + 24 (palette) + 1 (separator) + 4 (position).
    Bytes hugeFrame = still;
    for (std::size_t i = 42; i < 46; ++i)
        hugeFrame[i] = 0xFF;
    Bytes cut = still;
    cut.resize(cut.size() - 6);
    // Header and palette only, ending where the frame's separator would stand.
    Bytes noFrame(still.begin(), still.begin() + 13 + 24);
    noFrame.push_back(0x3B);  // the trailer at once
    struct Case {
        const char* what;
        Bytes file;
        std::string message;
    };
    const Case cases[] = {
        {"a screen of 65535 x 65535", hugeScreen,
         "GIF image is too large (65535 x 65535 pixels): at most 67 megapixels, for example 8192 × 8192"},
        {"a frame of 65535 x 65535", hugeFrame,
         "GIF image is too large (a frame of 65535 x 65535 pixels): at most 67 megapixels, for example 8192 × 8192"},
        {"cut inside its frame", cut, "GIF image is not valid"},
        {"no frame", noFrame, "GIF image is not valid"},
        {"the signature alone", Bytes{'G', 'I', 'F', '8', '9', 'a'}, "GIF image is not valid"},
        {"empty", Bytes{}, "GIF image is not valid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(test::MessageOf<EInvalidGraphic>([&] { DecodeGif(c.file); }), c.message);
    }
}

TEST(GifDecoder, TheCommandLineReadsItByItsBytesAndTheWindowDoesNot)
{
    const Bytes file = tools::WriteGif({.width = 5, .height = 3, .palette = kPalette, .indexAt = Index});
    TPicture picture;
    // The name claims PNG, so only the bytes can lead to the GIF decoder.
    picture.LoadFromBytesByContent("animation.png", file);
    ASSERT_NE(picture.Graphic(), nullptr);
    EXPECT_EQ(picture.Width(), 5);
    EXPECT_EQ(test::MessageOf<EInvalidGraphic>([&] { TPicture().LoadFromBytes("gif", file); }),
              "Unknown picture file extension (.gif)");
}

}  // namespace
}  // namespace tamarell
