#include "pictures/IconDecoder.h"

#include "files/Exception.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Messages.h"
#include "tools/PictureWriters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

namespace tamarell {
namespace {

using tools::Bytes;
using tools::IconImage;

constexpr std::uint32_t kOpaque = 0xFF000000;

std::string DecodeError(const Bytes& file)
{
    return test::MessageOf<EInvalidGraphic>([&] { DecodeIcon(file); });
}

// A 3 x 2 image: top row red, green, blue; bottom row white, black, and a
// pixel the mask makes transparent. Stored values per depth.
IconImage ThreeByTwo(int bitCount)
{
    static const TColor colours[2][3] = {{RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)},
                                         {RGB(255, 255, 255), RGB(0, 0, 0), RGB(0, 0, 0)}};
    IconImage image{.width = 3, .height = 2, .bitCount = bitCount};
    if (bitCount <= 8) {
        image.palette = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 255), RGB(0, 0, 0)};
        if (bitCount == 1)
            image.palette = {RGB(0, 0, 0), RGB(255, 255, 255)};
    }
    image.pixelAt = [bitCount](int x, int y) -> std::uint32_t {
        const TColor c = colours[y][x];
        switch (bitCount) {
        case 1: return c == RGB(255, 255, 255) ? 1 : 0;
        case 4:
        case 8: return y == 0 ? static_cast<std::uint32_t>(x) : (x == 0 ? 3u : 4u);
        case 16: return ((c & 0xFF) >> 3) << 10 | ((c >> 8 & 0xFF) >> 3) << 5 | (c >> 16 & 0xFF) >> 3;
        default: return c;  // alpha zero throughout: the mask decides
        }
    };
    image.maskedAt = [](int x, int y) { return x == 2 && y == 1; };
    return image;
}

TEST(DecodeIcon, EachDepthWithItsMask)
{
    for (int bits : {4, 8, 16, 24, 32}) {
        SCOPED_TRACE(bits);
        const auto icon = DecodeIcon(tools::MakeIcon({ThreeByTwo(bits)}));
        ASSERT_EQ(icon->Kind(), TGraphicKind::Icon);
        ASSERT_EQ(icon->Width(), 3);
        ASSERT_EQ(icon->Height(), 2);
        EXPECT_TRUE(icon->Png().empty());
        EXPECT_EQ(icon->ScanLine(0)[0], RGB(255, 0, 0) | kOpaque);
        EXPECT_EQ(icon->ScanLine(0)[1], RGB(0, 255, 0) | kOpaque);
        EXPECT_EQ(icon->ScanLine(0)[2], RGB(0, 0, 255) | kOpaque);
        EXPECT_EQ(icon->ScanLine(1)[0], RGB(255, 255, 255) | kOpaque);
        EXPECT_EQ(icon->ScanLine(1)[1], RGB(0, 0, 0) | kOpaque);
        EXPECT_EQ(icon->ScanLine(1)[2], 0u) << "masked pixel is fully transparent";
    }
    const auto mono = DecodeIcon(tools::MakeIcon({ThreeByTwo(1)}));
    EXPECT_EQ(mono->ScanLine(0)[0], RGB(0, 0, 0) | kOpaque);
    EXPECT_EQ(mono->ScanLine(1)[0], RGB(255, 255, 255) | kOpaque);
    EXPECT_EQ(mono->ScanLine(1)[2], 0u);

    // Without its mask an image is opaque throughout.
    IconImage unmasked = ThreeByTwo(8);
    unmasked.withMask = false;
    EXPECT_EQ(DecodeIcon(tools::MakeIcon({unmasked}))->ScanLine(1)[2], RGB(0, 0, 0) | kOpaque);
}

TEST(DecodeIcon, ThirtyTwoBitAlphaWinsOverTheMask)
{
    IconImage image{.width = 2, .height = 1, .bitCount = 32};
    image.pixelAt = [](int x, int) { return x == 0 ? 0x80102030u : 0x00FFFFFFu; };
    image.maskedAt = [](int x, int) { return x == 0; };  // ignored: the image has alpha
    const auto icon = DecodeIcon(tools::MakeIcon({image}));
    EXPECT_EQ(icon->ScanLine(0)[0], 0x80102030u);
    EXPECT_EQ(icon->ScanLine(0)[1], 0u);

    // No mask at all: a 32-bit image stands on its own alpha.
    image.withMask = false;
    EXPECT_EQ(DecodeIcon(tools::MakeIcon({image}))->ScanLine(0)[0], 0x80102030u);
}

TEST(DecodeIcon, ShowsTheImageNearestTheStandardSize)
{
    auto flat = [](int side, int bits, TColor colour) {
        IconImage image{.width = side, .height = side, .bitCount = bits};
        if (bits <= 8)
            image.palette = {colour};
        image.pixelAt = [bits, colour](int, int) { return bits <= 8 ? 0u : colour; };
        return image;
    };
    const IconImage i16 = flat(16, 24, RGB(1, 1, 1)), i48 = flat(48, 24, RGB(48, 48, 48));
    const IconImage i32Few = flat(32, 8, RGB(8, 8, 8)), i32Many = flat(32, 32, RGB(32, 32, 32) | kOpaque);

    auto shown = [](const std::vector<IconImage>& images) {
        const auto icon = DecodeIcon(tools::MakeIcon(images));
        return std::pair{icon->Width(), icon->ScanLine(0)[0] & 0xFFFFFF};
    };
    EXPECT_EQ(shown({i16, i32Few, i48, i32Many}), (std::pair{32, RGB(32, 32, 32)})) << "more colours win";
    EXPECT_EQ(shown({i16, i48}), (std::pair{48, RGB(48, 48, 48)})) << "equally far: the larger";
    EXPECT_EQ(shown({i16}), (std::pair{16, RGB(1, 1, 1)}));

    // A PNG image is shown only when there is nothing else.
    IconImage png{.width = 32, .height = 32};
    png.png = tools::MakePng(32, 32, [](int, int) { return 0xFF0000FFu; });
    EXPECT_EQ(shown({png, i16}), (std::pair{16, RGB(1, 1, 1)}));
    const auto pngIcon = DecodeIcon(tools::MakeIcon({png}));
    EXPECT_EQ(pngIcon->Width(), 32);
    EXPECT_EQ(pngIcon->Height(), 32);
    EXPECT_TRUE(std::equal(png.png.begin(), png.png.end(), pngIcon->Png().begin(), pngIcon->Png().end()));
    EXPECT_EQ(pngIcon->ScanLine(31)[31], 0xFF0000FFu) << "its pixels are the PNG's";

    // PNG data that passes the header check but does not decode still
    // loads, as the window shows it: as nothing, transparent.
    IconImage cut = png;
    cut.png.resize(cut.png.size() - 40);
    const auto cutIcon = DecodeIcon(tools::MakeIcon({cut}));
    EXPECT_EQ(cutIcon->Width(), 32);
    EXPECT_EQ(cutIcon->ScanLine(0)[0], 0u);
}

// The PNG image inside an icon is decoded by the decoders the load is given,
// as the web edition gives the browser's: IconPngImage names its bytes, and
// only for those bytes does the decoder give pixels.
TEST(DecodeIcon, APngImageIsDecodedByTheDecodersGivenForItsOwnBytes)
{
    IconImage png{.width = 4, .height = 2};
    png.png = tools::MakePng(4, 2, [](int, int) { return 0xFF0000FFu; });
    IconImage dib = ThreeByTwo(24);
    const Bytes pngOnly = tools::MakeIcon({png});
    const Bytes both = tools::MakeIcon({dib, png});

    const std::optional<std::span<const std::uint8_t>> nested = IconPngImage(pngOnly);
    ASSERT_TRUE(nested);
    EXPECT_TRUE(std::ranges::equal(*nested, png.png));
    EXPECT_GE(nested->data(), pngOnly.data());
    EXPECT_LE(nested->data() + nested->size(), pngOnly.data() + pngOnly.size()) << "a part of the file";
    EXPECT_FALSE(IconPngImage(both)) << "the image shown is the device-independent one";
    EXPECT_FALSE(IconPngImage(Bytes(64, 0x5A)));

    PictureDecoders decoders;
    std::vector<std::span<const std::uint8_t>> asked;
    decoders.png = [&](std::span<const std::uint8_t> bytes) -> std::unique_ptr<TPixelGraphic> {
        asked.push_back(bytes);
        auto picture = std::make_unique<TPngImage>(4, 2);
        picture->ScanLine(1)[3] = 0x80123456u;
        return picture;
    };
    const auto icon = DecodeIcon(pngOnly, decoders);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].data(), nested->data());
    EXPECT_EQ(asked[0].size(), nested->size());
    EXPECT_EQ(icon->ScanLine(1)[3], 0x80123456u) << "the pixels are the decoder's";
    EXPECT_EQ(icon->ScanLine(0)[0], 0u);

    // A decoder that refuses leaves the icon transparent, as a broken PNG does.
    decoders.png = [](std::span<const std::uint8_t>) -> std::unique_ptr<TPixelGraphic> {
        throw EInvalidGraphic("PNG image is not valid");
    };
    EXPECT_EQ(DecodeIcon(pngOnly, decoders)->ScanLine(1)[3], 0u);
    DecodeIcon(both, decoders);  // a device-independent image needs no decoder
}

TEST(DecodeIcon, TheImageItselfGivesTheSize)
{
    IconImage image = ThreeByTwo(24);
    image.directoryWidth = 32;
    image.directoryHeight = 32;
    const auto icon = DecodeIcon(tools::MakeIcon({image}));
    EXPECT_EQ(icon->Width(), 3);
    EXPECT_EQ(icon->Height(), 2);
}

// An image may be up to twice as large as its directory entry says; past
// that the file is refused before the image's pixels are decoded.
TEST(DecodeIcon, AnImageFarLargerThanItsDirectoryEntryIsNotValid)
{
    struct Case {
        std::uint8_t directoryWidth, directoryHeight;  // for a 3 x 2 image; 0 means 256
        const char* result;
    };
    const Case cases[] = {
        {2, 1, test::kNoError},
        {0, 0, test::kNoError},
        {1, 1, "Icon image is not valid"},
        {1, 2, "Icon image is not valid"},
        {2, 0, test::kNoError},
    };
    for (const Case& c : cases) {
        IconImage image = ThreeByTwo(24);
        image.directoryWidth = c.directoryWidth;
        image.directoryHeight = c.directoryHeight;
        EXPECT_EQ(DecodeError(tools::MakeIcon({image})), c.result)
            << int{c.directoryWidth} << " x " << int{c.directoryHeight};
    }
}

TEST(DecodeIcon, BrokenFilesAreNotValid)
{
    const Bytes good = tools::MakeIcon({ThreeByTwo(8)});
    auto patched = [&good](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
        return test::Patched(good, at, bytes);
    };
    constexpr std::size_t dib = 6 + 16;  // the one image's header
    IconImage hugeImage = ThreeByTwo(1);
    Bytes huge = tools::MakeIcon({hugeImage});
    huge[dib + 4] = 0x00, huge[dib + 5] = 0x00, huge[dib + 6] = 0x01;        // 65536 wide
    huge[dib + 8] = 0x00, huge[dib + 9] = 0x00, huge[dib + 10] = 0x04;       // 131072 rows: 65536 and the mask
    Bytes cut(good.begin(), good.end() - 12);  // the mask and half the colour rows
    cut[6 + 8] = static_cast<std::uint8_t>(cut[6 + 8] - 12);
    IconImage badPng{.width = 32, .height = 32};
    badPng.png = tools::MakePng(1, 1, [](int, int) { return 0u; });
    badPng.png[16] = 0x7F;  // a width of about two thousand million
    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        {"empty", {}},
        {"a cursor", patched(2, {2})},
        {"no images", patched(4, {0, 0})},
        {"more images than the file holds", patched(4, {9, 0})},
        {"image outside the file", patched(6 + 12, {0xFF, 0xFF, 0, 0})},
        {"image size past the end", patched(6 + 8, {0xFF, 0xFF, 0, 0})},
        {"cut inside the colour rows", cut},
        {"run-length compressed", patched(dib + 16, {1})},
        {"two bits a pixel", patched(dib + 14, {2})},
        {"no rows", patched(dib + 8, {1, 0, 0, 0})},
        {"claims a huge picture", huge},
        {"PNG with an impossible size", tools::MakeIcon({badPng})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeError(c.file), "Icon image is not valid") << c.name;
}

}  // namespace
}  // namespace tamarell
