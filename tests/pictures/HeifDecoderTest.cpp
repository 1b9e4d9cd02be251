#include "pictures/HeifDecoder.h"

#include "files/Exception.h"
#include "pictures/Picture.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Messages.h"
#include "tools/PictureWriters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace tamarell {
namespace {

// Four flat quarters of 16 x 16 pixels, so that lossy coding keeps each
// quarter's colour near its middle; alpha differs by quarter too.
constexpr int kSide = 32;
std::uint32_t Quarters(int x, int y)
{
    static const std::uint32_t colours[4] = {RGB(220, 30, 30) | 0xFF000000u, RGB(30, 200, 40) | 0x80000000u,
                                             RGB(40, 40, 210) | 0xC0000000u, RGB(230, 230, 40) | 0x40000000u};
    return colours[(x >= kSide / 2 ? 1 : 0) + (y >= kSide / 2 ? 2 : 0)];
}
std::uint32_t OpaqueQuarters(int x, int y) { return Quarters(x, y) | 0xFF000000u; }

// The middle pixel of each quarter within `tolerance` of the reference in
// every channel, alpha too.
void ExpectQuarters(const TGraphic& graphic, const std::function<std::uint32_t(int, int)>& reference, int tolerance)
{
    const auto& picture = static_cast<const TPngImage&>(graphic);
    for (int y : {kSide / 4, kSide * 3 / 4}) {
        for (int x : {picture.Width() / 4, picture.Width() * 3 / 4}) {
            const std::uint32_t got = picture.ScanLine(y)[x], want = reference(x, y);
            for (int shift : {0, 8, 16, 24}) {
                const int difference = static_cast<int>(got >> shift & 0xFF) - static_cast<int>(want >> shift & 0xFF);
                EXPECT_LE(std::abs(difference), tolerance) << x << ", " << y << " channel " << shift / 8;
            }
        }
    }
}

TEST(HeifDecoder, EachKindDecodesItsColoursAndAlpha)
{
    struct Case {
        const char* what;
        bool avif;
        bool alpha;
    };
    const Case cases[] = {
        {"AVIF", true, false},
        {"AVIF with alpha", true, true},
        {"HEIC", false, false},
        {"HEIC with alpha", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto reference = c.alpha ? Quarters : OpaqueQuarters;
        const tools::Bytes file = tools::MakeHeif(kSide, kSide, reference, {.avif = c.avif, .alpha = c.alpha, .quality = 95});
        const HeifPicture decoded = DecodeHeif(file, c.avif ? "AVIF" : "HEIC");
        ASSERT_NE(decoded.pixels, nullptr);
        ASSERT_EQ(decoded.pixels->Width(), kSide);
        ASSERT_EQ(decoded.pixels->Height(), kSide);
        ExpectQuarters(*decoded.pixels, reference, 12);
        // And by its bytes, under a name that says another kind.
        TPicture picture;
        picture.LoadFromBytesByContent("photo.jpg", file);
        ASSERT_NE(picture.Graphic(), nullptr);
        EXPECT_EQ(picture.Graphic()->Kind(), TGraphicKind::Png);
        ExpectQuarters(*picture.Graphic(), reference, 12);
    }
}

TEST(HeifDecoder, TurnsAndMirrorsAsItsPropertiesSay)
{
    // Stored 32 x 16 (two quarters of the pattern side by side, the lower
    // row of quarters below): shown as the orientation the encoder wrote as
    // irot and imir says.
    constexpr int kWidth = kSide, kHeight = kSide / 2;
    auto stored = [](int x, int y) {
        static const std::uint32_t colours[4] = {RGB(220, 30, 30), RGB(30, 200, 40), RGB(40, 40, 210), RGB(230, 230, 40)};
        return colours[(x >= kWidth / 2 ? 1 : 0) + (y >= kHeight / 2 ? 2 : 0)] | 0xFF000000u;
    };
    auto shown = [&](int orientation, int x, int y) {
        const auto [storedX, storedY] = test::StoredPixelOf(orientation, kWidth, kHeight, x, y);
        return stored(storedX, storedY);
    };
    for (bool avif : {true, false}) {
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(std::string(avif ? "AVIF" : "HEIC") + ", orientation " + std::to_string(orientation));
            TPicture picture;
            picture.LoadFromBytesByContent(
                "phone", tools::MakeHeif(kWidth, kHeight, stored, {.avif = avif, .quality = 95, .orientation = orientation}));
            const bool swapped = orientation >= 5;
            ASSERT_EQ(picture.Width(), swapped ? kHeight : kWidth);
            ASSERT_EQ(picture.Height(), swapped ? kWidth : kHeight);
            const auto& pixels = static_cast<const TPngImage&>(*picture.Graphic());
            for (int y : {picture.Height() / 4, picture.Height() * 3 / 4}) {
                for (int x : {picture.Width() / 4, picture.Width() * 3 / 4}) {
                    const std::uint32_t got = pixels.ScanLine(y)[x], want = shown(orientation, x, y);
                    for (int shift : {0, 8, 16})
                        EXPECT_LE(std::abs(static_cast<int>(got >> shift & 0xFF) - static_cast<int>(want >> shift & 0xFF)), 12)
                            << x << ", " << y << " channel " << shift / 8;
                }
            }
        }
    }
}

// The file with every `type` box's 32-bit fields from `offset` (after the
// box's type) replaced by `values`.
tools::Bytes WithBoxFields(tools::Bytes file, std::string_view type, std::size_t offset, std::vector<std::uint32_t> values)
{
    bool found = false;
    for (std::size_t at = 0; at + 4 + offset + values.size() * 4 <= file.size(); ++at) {
        if (!std::equal(type.begin(), type.end(), file.begin() + static_cast<std::ptrdiff_t>(at)))
            continue;
        found = true;
        for (std::size_t i = 0; i < values.size(); ++i)
            for (std::size_t b = 0; b < 4; ++b)
                file[at + 4 + offset + i * 4 + b] = static_cast<std::uint8_t>(values[i] >> (24 - 8 * b));
    }
    EXPECT_TRUE(found) << type;
    return file;
}

TEST(HeifDecoder, RefusesBombsBeforeDecodingAndBrokenFiles)
{
    const tools::Bytes avif = tools::MakeHeif(8, 8, OpaqueQuarters, {.avif = true});
    const tools::Bytes heic = tools::MakeHeif(8, 8, OpaqueQuarters, {.avif = false});
    // The item information box: version and flags, then as a version 0 box a
    // 16-bit count of items. 0x0000FFFF over the version, flags and count: a
    // version 0 box of 65535 items, as a grid of that many tiles would list.
    auto manyItems = [](tools::Bytes file) {
        for (std::size_t at = 0; at + 10 <= file.size(); ++at) {
            if (std::string_view(reinterpret_cast<const char*>(file.data() + at), 4) == "iinf") {
                file[at + 4] = 0;  // version 0
                file[at + 8] = 0xFF;
                file[at + 9] = 0xFF;
            }
        }
        return file;
    };
    struct Case {
        const char* what;
        tools::Bytes file;
        const char* kind;
        const char* message;
    };
    const Case cases[] = {
        // Its image spatial extents (after version and flags) claim 16384 x 16384.
        {"AVIF claiming 16384 x 16384", WithBoxFields(avif, "ispe", 4, {16384, 16384}), "AVIF",
         "AVIF image is too large (16384 x 16384 pixels): at most 67 megapixels, for example 8192 × 8192"},
        {"HEIC claiming 16384 x 16384", WithBoxFields(heic, "ispe", 4, {16384, 16384}), "HEIC",
         "HEIC image is too large (16384 x 16384 pixels): at most 67 megapixels, for example 8192 × 8192"},
        {"HEIC of 65535 items", manyItems(heic), "HEIC", "HEIC image is too large (65535 items; at most 2048 are accepted)"},
        {"AVIF cut short", tools::Bytes(avif.begin(), avif.begin() + static_cast<std::ptrdiff_t>(avif.size() / 2)), "AVIF",
         "AVIF image is not valid"},
        {"HEIC without its image data", tools::Bytes(heic.begin(), heic.end() - 40), "HEIC", "HEIC image is not valid"},
        {"the file type alone", tools::Bytes(heic.begin(), heic.begin() + 24), "HEIC", "HEIC image is not valid"},
        {"empty", {}, "AVIF", "AVIF image is not valid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(test::MessageOf<EInvalidGraphic>([&] { DecodeHeif(c.file, c.kind); }), c.message);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    }
}

}  // namespace
}  // namespace tamarell
