#include "pictures/PngDecoder.h"

#include "files/Exception.h"
#include "pictures/Picture.h"
#include "tests/support/Messages.h"
#include "tools/PictureWriters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tamarell {
namespace {

using tools::Bytes;
using tools::PngLayout;

constexpr int kGrey = 0, kRgb = 2, kPalette = 3, kGreyAlpha = 4, kRgba = 6;
constexpr int kWidth = 13, kHeight = 9;  // odd sizes: every interlace pass is partial

// Stored samples that differ in every pixel and channel, within `depth` bits.
std::uint16_t Sample(int x, int y, int channel, int depth)
{
    const std::uint32_t max = (1u << depth) - 1;
    return static_cast<std::uint16_t>((x * 7919u + y * 104729u + channel * 15485863u) % (max + 1));
}

// The reference decoding: a sample of `depth` bits as an 8-bit value.
unsigned ToByte(std::uint16_t sample, int depth)
{
    return static_cast<unsigned>(std::lround(sample * 255.0 / ((1u << depth) - 1)));
}

std::string DecodeError(const Bytes& file)
{
    return test::MessageOf<EInvalidGraphic>([&] { DecodePng(file); });
}

TEST(DecodePng, EveryColourTypeDepthAndInterlaceMatchesTheReference)
{
    struct Case {
        int colourType;
        int depth;
    };
    const Case cases[] = {{kGrey, 1},  {kGrey, 2},      {kGrey, 4},       {kGrey, 8},  {kGrey, 16},
                          {kRgb, 8},   {kRgb, 16},      {kGreyAlpha, 8},  {kGreyAlpha, 16},
                          {kRgba, 8},  {kRgba, 16}};
    for (const Case& c : cases) {
        for (bool interlaced : {false, true}) {
            SCOPED_TRACE("type " + std::to_string(c.colourType) + ", " + std::to_string(c.depth) + " bits" +
                         (interlaced ? ", interlaced" : ""));
            const bool grey = c.colourType == kGrey || c.colourType == kGreyAlpha;
            const bool alpha = c.colourType == kGreyAlpha || c.colourType == kRgba;
            const int colourChannels = grey ? 1 : 3;
            PngLayout layout{.width = kWidth, .height = kHeight, .colourType = c.colourType, .bitDepth = c.depth,
                             .interlaced = interlaced};
            layout.samplesAt = [&](int x, int y) {
                std::vector<std::uint16_t> samples;
                for (int channel = 0; channel < colourChannels + (alpha ? 1 : 0); ++channel)
                    samples.push_back(Sample(x, y, channel, c.depth));
                return samples;
            };
            const auto image = DecodePng(tools::WritePng(layout));
            ASSERT_EQ(image->Kind(), TGraphicKind::Png);
            ASSERT_EQ(image->Width(), kWidth);
            ASSERT_EQ(image->Height(), kHeight);
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    const unsigned r = ToByte(Sample(x, y, 0, c.depth), c.depth);
                    const unsigned g = grey ? r : ToByte(Sample(x, y, 1, c.depth), c.depth);
                    const unsigned b = grey ? r : ToByte(Sample(x, y, 2, c.depth), c.depth);
                    const unsigned a = alpha ? ToByte(Sample(x, y, colourChannels, c.depth), c.depth) : 255;
                    ASSERT_EQ(image->ScanLine(y)[x], RGB(r, g, b) | a << 24) << "at " << x << ", " << y;
                }
            }
        }
    }
}

TEST(DecodePng, PaletteAndTransparencyChunksBecomeColoursAndAlpha)
{
    // A palette of 4 bits with alpha for some entries, interlaced.
    PngLayout palette{.width = kWidth, .height = kHeight, .colourType = kPalette, .bitDepth = 4, .interlaced = true};
    for (unsigned i = 0; i < 16; ++i)
        palette.palette.push_back(RGB(i * 16, 255 - i * 8, i * 3) | (i < 5 ? i * 60 : 255) << 24);
    palette.paletteAlpha = true;
    palette.samplesAt = [](int x, int y) { return std::vector<std::uint16_t>{Sample(x, y, 0, 4)}; };
    const auto fromPalette = DecodePng(tools::WritePng(palette));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(fromPalette->ScanLine(y)[x], palette.palette[Sample(x, y, 0, 4)]) << x << ", " << y;

    // A colour key: the one RGB colour named is clear, the rest opaque.
    PngLayout keyed{.width = 2, .height = 1, .colourType = kRgb, .bitDepth = 16, .colourKey = {0x1234, 0x5678, 0x9ABC}};
    keyed.samplesAt = [](int x, int) {
        return x == 0 ? std::vector<std::uint16_t>{0x1234, 0x5678, 0x9ABC} : std::vector<std::uint16_t>{0, 0, 65535};
    };
    const auto fromKey = DecodePng(tools::WritePng(keyed));
    EXPECT_EQ(fromKey->ScanLine(0)[0] >> 24, 0u);
    EXPECT_EQ(fromKey->ScanLine(0)[1], RGB(0, 0, 255) | 0xFF000000);

    PngLayout greyKey{.width = 2, .height = 1, .colourType = kGrey, .bitDepth = 2, .colourKey = {1}};
    greyKey.samplesAt = [](int x, int) { return std::vector<std::uint16_t>{static_cast<std::uint16_t>(x + 1)}; };
    const auto fromGreyKey = DecodePng(tools::WritePng(greyKey));
    EXPECT_EQ(fromGreyKey->ScanLine(0)[0] >> 24, 0u);
    EXPECT_EQ(fromGreyKey->ScanLine(0)[1], RGB(170, 170, 170) | 0xFF000000);
}

TEST(DecodePng, LoadsAsAPictureKindByItsExtension)
{
    TPicture picture;
    picture.LoadFromBytes(".PNG", tools::MakePng(3, 2, [](int x, int) { return 0xFF000000u | x; }));
    ASSERT_NE(picture.Graphic(), nullptr);
    EXPECT_EQ(picture.Graphic()->Kind(), TGraphicKind::Png);
    EXPECT_EQ(picture.Width(), 3);
    EXPECT_EQ(picture.Bitmap(), nullptr) << "a PNG picture is not a bitmap";
}

TEST(DecodePng, BrokenFilesAreRefusedWithOneMessage)
{
    const Bytes good = tools::MakePng(40, 30, [](int x, int y) { return 0xFF000000u | RGB(x * 6, y * 8, 99); });
    constexpr std::size_t kWidthAt = 16, kIdatDataAt = 8 + 25 + 8;  // past the signature and the header chunk
    auto patched = [&](std::size_t at, std::uint8_t value) {
        Bytes bytes = good;
        bytes[at] = value;
        return bytes;
    };
    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        {"empty", {}},
        {"signature only", Bytes(good.begin(), good.begin() + 8)},
        {"wrong signature", patched(1, 'Q')},
        {"header checksum wrong", patched(kWidthAt + 3, 41)},
        {"cut inside the image data", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2))},
        {"image data that does not inflate", patched(kIdatDataAt, 0xFF)},
        {"a bit a sample for RGB", patched(24, 1)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeError(c.file), "PNG image is not valid") << c.name;
}

TEST(DecodePng, APictureOverThePixelLimitIsRefusedBeforeItsPixels)
{
    // 16384 x 16384 is 2^28 pixels, four times the limit: refused from the
    // header alone, so the file needs no image data at all. Its header
    // checksum must be right for libpng to read the size.
    Bytes small = tools::MakePng(1, 1, [](int, int) { return 0xFF000000u; });
    small[16] = 0, small[17] = 0, small[18] = 0x40, small[19] = 0;  // width 16384
    small[20] = 0, small[21] = 0, small[22] = 0x40, small[23] = 0;  // height 16384
    // The header chunk's checksum covers its type and data.
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 12; i < 29; ++i) {
        crc ^= small[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    crc ^= 0xFFFFFFFF;
    for (int k = 0; k < 4; ++k)
        small[29 + k] = static_cast<std::uint8_t>(crc >> (24 - 8 * k));
    EXPECT_EQ(DecodeError(small), "PNG image is too large (16384 x 16384 pixels; at most 67108864 are accepted)");
}

}  // namespace
}  // namespace tamarell
