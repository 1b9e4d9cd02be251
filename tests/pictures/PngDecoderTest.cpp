/*
 * Checks the two ways a PNG is read: decoded whole into pixels, or kept as its file and read row
 * by row into a fit. Test files are built in memory from a formula for each sample, so the
 * expected colours come from the same formula and not from a second decoder. The rows are then
 * held to the whole decoding, which the first tests have checked against that formula. The last
 * tests load through TPicture, which picks one of the two ways, and measure what the kept file
 * costs in memory.
 */
#include "pictures/PngDecoder.h"

#include "files/Exception.h"
#include "pictures/ExifOrientation.h"
#include "pictures/Picture.h"
#include "raster/Resample.h"
#include "tests/support/Messages.h"
#include "tests/support/PeakMemory.h"
#include "tools/PictureWriters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tamarell {
namespace {

using tools::Bytes;
using tools::PngLayout;

// The numbers are the PNG standard's colour types, a sum of bits: 1 for a palette, 2 for colour, 4
// for alpha. They go into the written header as they are, so they can't be renumbered.
constexpr int kGrey = 0, kRgb = 2, kPalette = 3, kGreyAlpha = 4, kRgba = 6;
constexpr int kWidth = 13, kHeight = 9;  // odd sizes: every interlace pass is partial

// Stored samples that differ in every pixel and channel, within `depth` bits.
std::uint16_t Sample(int x, int y, int channel, int depth)
{
    // One less than a power of two, so the remainder by max + 1 keeps the lowest `depth` bits. The
    // sums are unsigned and may wrap without changing those bits. At 4 bits, x = 1 in row 0,
    // channel 0 gives 7919 % 16 = 15.
    const std::uint32_t max = (1u << depth) - 1;
    return static_cast<std::uint16_t>((x * 7919u + y * 104729u + channel * 15485863u) % (max + 1));
}

// The reference decoding: a sample of `depth` bits as an 8-bit value.
unsigned ToByte(std::uint16_t sample, int depth)
{
    // Dividing by the largest sample makes full scale exactly 255 at every depth, which a plain
    // shift of a shallow sample would not. For 2 bits, 2 becomes 2 x 255 / 3 = 170; for 16 bits,
    // 0x1234 becomes 18.13, rounded to 18.
    return static_cast<unsigned>(std::lround(sample * 255.0 / ((1u << depth) - 1)));
}

std::string DecodeError(const Bytes& file)
{
    return test::MessageOf<EInvalidGraphic>([&] { DecodePng(file); });
}

// Palette files are left to the next test, because their samples are indexes and not amounts that
// ToByte could scale.
TEST(DecodePng, EveryColourTypeDepthAndInterlaceMatchesTheReference)
{
    struct Case {
        int colourType;
        int depth;
    };
    // PNG allows depths under 8 only for grey and palette, so these eleven pairs are all that the
    // standard permits without a palette. With and without interlacing they make 22 files.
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
            // Alpha comes last in a PNG pixel, so its channel number equals colourChannels: 1
            // after grey, 3 after RGB. The lambda holds references to this round's locals and must
            // be used before the round ends.
            layout.samplesAt = [&](int x, int y) {
                std::vector<std::uint16_t> samples;
                for (int channel = 0; channel < colourChannels + (alpha ? 1 : 0); ++channel)
                    samples.push_back(Sample(x, y, channel, c.depth));
                return samples;
            };
            const auto image = DecodePng(tools::WritePng(layout));
            // These three stop the test at once, since the loops below would read past the scan
            // lines of a smaller picture.
            ASSERT_EQ(image->Kind(), TGraphicKind::Png);
            ASSERT_EQ(image->Width(), kWidth);
            ASSERT_EQ(image->Height(), kHeight);
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    const unsigned r = ToByte(Sample(x, y, 0, c.depth), c.depth);
                    // A grey file has one colour channel, which must turn up alike in red, green
                    // and blue.
                    const unsigned g = grey ? r : ToByte(Sample(x, y, 1, c.depth), c.depth);
                    const unsigned b = grey ? r : ToByte(Sample(x, y, 2, c.depth), c.depth);
                    const unsigned a = alpha ? ToByte(Sample(x, y, colourChannels, c.depth), c.depth) : 255;
                    // Pixels are 0xAABBGGRR. The shift binds tighter than the |, so alpha moves to
                    // the top byte before it is merged.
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
    // The first five entries get alpha 0, 60, 120, 180 and 240, the others 255. Entry 0 is fully
    // clear but still green, RGB(0, 255, 0), and the comparison below covers all four bytes, so
    // colour under zero alpha must survive decoding.
    for (unsigned i = 0; i < 16; ++i)
        palette.palette.push_back(RGB(i * 16, 255 - i * 8, i * 3) | (i < 5 ? i * 60 : 255) << 24);
    palette.paletteAlpha = true;
    // Four-bit samples run from 0 to 15, so each one is a valid index into the 16 entries.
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
    // Only alpha is checked for the keyed pixel; what colour it keeps is left open.
    EXPECT_EQ(fromKey->ScanLine(0)[0] >> 24, 0u);
    EXPECT_EQ(fromKey->ScanLine(0)[1], RGB(0, 0, 255) | 0xFF000000);

    PngLayout greyKey{.width = 2, .height = 1, .colourType = kGrey, .bitDepth = 2, .colourKey = {1}};
    // The two pixels hold samples 1 and 2. The key is 1, so the first is clear, and the second is
    // 2 of at most 3, grey 170.
    greyKey.samplesAt = [](int x, int) { return std::vector<std::uint16_t>{static_cast<std::uint16_t>(x + 1)}; };
    const auto fromGreyKey = DecodePng(tools::WritePng(greyKey));
    EXPECT_EQ(fromGreyKey->ScanLine(0)[0] >> 24, 0u);
    EXPECT_EQ(fromGreyKey->ScanLine(0)[1], RGB(170, 170, 170) | 0xFF000000);
}

TEST(DecodePng, LoadsAsAPictureKindByItsExtension)
{
    TPicture picture;
    // The extension is in capitals on purpose: finding the decoder must not depend on case.
    picture.LoadFromBytes(".PNG", tools::MakePng(3, 2, [](int x, int) { return 0xFF000000u | x; }));
    ASSERT_NE(picture.Graphic(), nullptr);
    EXPECT_EQ(picture.Graphic()->Kind(), TGraphicKind::Png);
    EXPECT_EQ(picture.Width(), 3);
    EXPECT_EQ(picture.Bitmap(), nullptr) << "a PNG picture is not a bitmap";
}

TEST(DecodePng, BrokenFilesAreRefusedWithOneMessage)
{
    const Bytes good = tools::MakePng(40, 30, [](int x, int y) { return 0xFF000000u | RGB(x * 6, y * 8, 99); });
    // The width follows the 8 signature bytes, the chunk's length and its type: 8 + 4 + 4 = 16. A
    // header chunk takes 4 + 4 + 13 + 4 = 25 bytes, and the next chunk's length and type 8 more,
    // so its data starts at 41. That holds while the writer puts the image data straight after the
    // header.
    constexpr std::size_t kWidthAt = 16, kIdatDataAt = 8 + 25 + 8;  // past the signature and the header chunk
    // Each call changes one byte of a fresh copy, so the cases don't build on each other.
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
    // PNG numbers have their high byte first, so 0x40 in the third byte is 64 x 256 = 16384.
    small[16] = 0, small[17] = 0, small[18] = 0x40, small[19] = 0;  // width 16384
    small[20] = 0, small[21] = 0, small[22] = 0x40, small[23] = 0;  // height 16384
    // The header chunk's checksum covers its type and data.
    std::uint32_t crc = 0xFFFFFFFF;
    // Bytes 12 to 28 are the 4 of the type and the 13 of the header's data. The length at 8 to 11
    // is not part of the checksum.
    for (std::size_t i = 12; i < 29; ++i) {
        // CRC-32 bit by bit, lowest bit first. 0u - (crc & 1) is all ones when the bit shifted out
        // is 1 and zero otherwise, so it switches the polynomial on or off without a branch.
        crc ^= small[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    crc ^= 0xFFFFFFFF;
    // The checksum is stored high byte first too: k = 0 takes the top 8 bits, k = 3 the lowest.
    for (int k = 0; k < 4; ++k)
        small[29 + k] = static_cast<std::uint8_t>(crc >> (24 - 8 * k));
    EXPECT_EQ(DecodeError(small), "PNG image is too large (16384 x 16384 pixels): at most 67 megapixels, for example 8192 × 8192");
}

// PNG rows straight into the fit ---------------------------------------------

// An RGBA picture of width x height as large as a photo, each row one
// colour, which rowColour gives as 0xAABBGGRR; `extra` chunks before its
// image data.
Bytes LargePng(int width, int height, std::uint32_t (*rowColour)(int y), const Bytes& extra = {})
{
    return tools::DeflatedPng(width, height, kRgba, 8, [&](int y) {
        // Asked for once a row, then written out low byte first, which is the red, green, blue,
        // alpha order of a PNG pixel.
        const std::uint32_t colour = rowColour(y);
        Bytes row;
        for (int x = 0; x < width; ++x)
            row.insert(row.end(), {std::uint8_t(colour), std::uint8_t(colour >> 8), std::uint8_t(colour >> 16),
                                   std::uint8_t(colour >> 24)});
        return row;
    }, extra);
}

std::uint32_t Bands(int y) { return 0xFF000000u | RGB(y * 7, 255 - y, y * 3) | ((y % 5 == 0 ? 0x80u : 0u) << 24); }

// Each layout is fitted in five modes, with and without a crop, and must equal the fit of the
// whole picture exactly, not nearly.
TEST(PngRows, FittedFromItsRowsAPictureComesOutAsFittedDecodedWhole)
{
    struct Layout {
        const char* name;
        int colourType, depth, width, height;
    };
    // Wider than the screen (shrunk across first), taller (down first) and
    // smaller (enlarged), in the colour types that need transforms.
    const Layout layouts[] = {
        {"RGBA, wide", kRgba, 8, 300, 130},   {"RGB 16-bit, tall", kRgb, 16, 40, 500},
        {"grey 1-bit, small", kGrey, 1, 37, 21}, {"grey and alpha 16-bit, wide", kGreyAlpha, 16, 611, 250},
    };
    const FitMode modes[] = {FitMode::None, FitMode::Pixel, FitMode::Contain, FitMode::Cover, FitMode::Stretch};
    for (const Layout& layout : layouts) {
        const bool grey = layout.colourType == kGrey || layout.colourType == kGreyAlpha;
        const int channels = (grey ? 1 : 3) + (layout.colourType == kGreyAlpha || layout.colourType == kRgba ? 1 : 0);
        PngLayout png{.width = layout.width, .height = layout.height, .colourType = layout.colourType,
                      .bitDepth = layout.depth};
        png.samplesAt = [&](int x, int y) {
            std::vector<std::uint16_t> samples;
            for (int channel = 0; channel < channels; ++channel)
                samples.push_back(Sample(x, y, channel, layout.depth));
            return samples;
        };
        const Bytes file = tools::WritePng(png);
        const auto whole = DecodePng(file);
        const auto rows = LoadPngRows(file);
        // LoadPngRows may answer null, so this must stop the test before rows is used.
        ASSERT_NE(rows, nullptr) << layout.name;
        EXPECT_EQ(rows->Kind(), TGraphicKind::PngRows);
        EXPECT_EQ(rows->Width(), layout.width);
        EXPECT_EQ(rows->Height(), layout.height);
        // The crop is worked out from the layout's size so that it lies inside each picture: for
        // 300 x 130 it is {3, 43, 150, 65}.
        const std::optional<PictureArea> crops[] = {
            std::nullopt, PictureArea{3, layout.height / 3, layout.width / 2, layout.height / 2}};
        for (const FitMode mode : modes) {
            for (const std::optional<PictureArea>& crop : crops) {
                SCOPED_TRACE(std::string(layout.name) + ", fit " + std::to_string(static_cast<int>(mode)) +
                             (crop ? ", cropped" : ""));
                EXPECT_TRUE(FitGraphic(*rows, mode, RGB(10, 200, 30), crop) ==
                            FitPicture(*whole, true, mode, RGB(10, 200, 30), crop));
            }
        }
        // By now the same rows object has served ten fits. Reading it in full once more shows that
        // each reading starts again from the first row.
        EXPECT_TRUE(std::equal(whole->Pixels().begin(), whole->Pixels().end(),
                               DecodeAllRows(*rows)->Pixels().begin()))
            << layout.name << ": every row decoded";
    }
}

TEST(PngRows, OnlyFilesWhoseRowsComeInOrderAreKeptAsFiles)
{
    PngLayout interlaced{.width = 20, .height = 10, .colourType = kRgb, .bitDepth = 8, .interlaced = true};
    interlaced.samplesAt = [](int x, int y) { return std::vector<std::uint16_t>{std::uint16_t(x), std::uint16_t(y), 7}; };
    // Null is an answer here and not an error: the file is valid, and DecodePng reads it whole.
    EXPECT_EQ(LoadPngRows(tools::WritePng(interlaced)), nullptr) << "an interlaced file's rows come whole only at the end";
    // The header's refusals are DecodePng's, before anything is kept.
    EXPECT_EQ(test::MessageOf<EInvalidGraphic>([] { LoadPngRows(Bytes{1, 2, 3}); }), "PNG image is not valid");
}

TEST(PngRows, ImageDataThatEndsEarlyIsRefused)
{
    // 2100 x 2000 is 4,200,000 pixels, just over the 2048 x 2048 = 4,194,304 that are still
    // decoded whole, so this file takes the row path.
    const Bytes good = LargePng(2100, 2000, Bands);
    const ShownSize screen{kRasterWidth, kRasterHeight, false};
    // A file cut short is refused as it loads, from its chunks alone.
    const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    TPicture picture;
    EXPECT_EQ(test::MessageOf<EInvalidGraphic>([&] { picture.LoadFromBytesByContent("cut.png", cut, screen); }),
              "cut.png: PNG image is incomplete (the file ends inside its image data); copy the whole file again");

    // Whole chunks whose compressed rows stop early (the image data of the
    // first half, then the end chunk) are kept as their file, and refused
    // when the rows are read.
    constexpr std::size_t kSignatureBytes = 8;
    Bytes rows;
    std::size_t at = kSignatureBytes;
    Bytes shortened(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(at));
    // Takes the file apart chunk by chunk: image data is gathered in rows, the end chunk is
    // dropped, and the others are copied unchanged. It relies on good being well formed.
    while (at + 8 <= good.size()) {
        const std::size_t length = std::size_t{good[at]} << 24 | std::size_t{good[at + 1]} << 16 |
                                   std::size_t{good[at + 2]} << 8 | good[at + 3];
        const std::string type(good.begin() + static_cast<std::ptrdiff_t>(at + 4),
                               good.begin() + static_cast<std::ptrdiff_t>(at + 8));
        if (type == "IDAT")
            rows.insert(rows.end(), good.begin() + static_cast<std::ptrdiff_t>(at + 8),
                        good.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        else if (type != "IEND")
            shortened.insert(shortened.end(), good.begin() + static_cast<std::ptrdiff_t>(at),
                             good.begin() + static_cast<std::ptrdiff_t>(at + 12 + length));
        // A chunk is its data plus 12 bytes for length, type and checksum. The header chunk at 8
        // holds 13 bytes, so the next one starts at 33.
        at += 12 + length;
    }
    // Halving the compressed stream and wrapping it in a new chunk leaves the chunk structure
    // whole, so loading succeeds and the shortage shows up only when the fit inflates the rows.
    rows.resize(rows.size() / 2);
    for (const Bytes& chunk : {tools::PngChunk("IDAT", rows), tools::PngChunk("IEND", {})})
        shortened.insert(shortened.end(), chunk.begin(), chunk.end());
    picture.LoadFromBytesByContent("short.png", shortened, screen);
    ASSERT_EQ(picture.Graphic()->Kind(), TGraphicKind::PngRows) << "kept as its file: only its header was read";
    EXPECT_EQ(test::MessageOf<EInvalidGraphic>([&] { FitGraphic(*picture.Graphic(), FitMode::Contain, 0); }),
              "PNG image is not valid");
}

TEST(PngRows, ALargeUprightSrgbPictureIsKeptAsItsFileForAFitAndAnyOtherIsDecodedWhole)
{
    // An EXIF block saying the picture is turned a quarter (orientation 6).
    const Bytes exif = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0};
    // gAMA holds the gamma times 100000, and 0x000186A0 is 100000.
    const Bytes linearGamma = {0, 1, 0x86, 0xA0};  // gAMA 1.0: samples in linear light, not sRGB
    const ShownSize screen{kRasterWidth, kRasterHeight, false};
    struct Case {
        const char* name;
        Bytes file;
        std::optional<ShownSize> shown;
        TGraphicKind kept;
        // The quarter turn swaps the sides, so the 2100 x 2000 file turned by EXIF is 2000 wide.
        int width;  // as loaded, upright
    };
    const Case cases[] = {
        {"large, for a fit", LargePng(2100, 2000, Bands), screen, TGraphicKind::PngRows, 2100},
        {"large, shown as it is", LargePng(2100, 2000, Bands), std::nullopt, TGraphicKind::Png, 2100},
        {"not larger than 4 MP", LargePng(2048, 2048, Bands), screen, TGraphicKind::Png, 2048},
        {"turned by EXIF", LargePng(2100, 2000, Bands, tools::PngChunk("eXIf", exif)), screen, TGraphicKind::Png, 2000},
        {"with a gamma to convert", LargePng(2100, 2000, Bands, tools::PngChunk("gAMA", linearGamma)), screen,
         TGraphicKind::Png, 2100},
    };
    for (const Case& c : cases) {
        TPicture picture;
        picture.LoadFromBytesByContent("photo.png", c.file, c.shown);
        EXPECT_EQ(picture.Graphic()->Kind(), c.kept) << c.name;
        EXPECT_EQ(picture.Width(), c.width) << c.name;
    }
}

TEST(PngRows, ALargePictureIsFittedWithoutHoldingItsPixels)
{
    // 4096 x 4096 pixels are 64 MiB decoded.
    const Bytes file = LargePng(4096, 4096, Bands);
    const auto peak = test::PeakMemoryOf([&] {
        TPicture picture;
        picture.LoadFromBytesByContent("large.png", file, ShownSize{kRasterWidth, kRasterHeight, false});
        // Reads row 96, column 128 of the fitted result, so the measured run has to produce a real
        // picture there.
        return FitGraphic(*picture.Graphic(), FitMode::Contain, 0)[kRasterWidth * 96 + 128] != 0;
    });
    EXPECT_TRUE(peak.finished);
    EXPECT_LT(peak.grew, 16 * test::kMiB);
}

// The picture kept as its file keeps only what its rows need: a file that
// is mostly private chunks (a preview, an editor's data) is not copied.
TEST(PngRows, APictureKeptAsItsFileLeavesOutWhatItsRowsDoNotNeed)
{
    Bytes privateData;
    for (int i = 0; i < 8; ++i) {
        // The small first letter marks a chunk that a reader may skip, the small second letter a
        // private one. Eight of them with their 12 bytes each come to 416 bytes less than 64 MiB;
        // the rest of the file takes it over.
        const Bytes chunk = tools::PngChunk("prVt", Bytes(8 * test::kMiB - 64, static_cast<std::uint8_t>(i)));
        privateData.insert(privateData.end(), chunk.begin(), chunk.end());
    }
    const Bytes file = LargePng(2100, 2000, Bands, privateData);
    // Without this the limit below could pass just because the file was small.
    ASSERT_GT(file.size(), 64 * test::kMiB);
    const auto peak = test::PeakMemoryOf([&] {
        TPicture picture;
        picture.LoadFromBytesByContent("large.png", file, ShownSize{kRasterWidth, kRasterHeight, false});
        // The kind is tested first, so a picture that was decoded whole gives false without being
        // fitted.
        return picture.Graphic()->Kind() == TGraphicKind::PngRows &&
               FitGraphic(*picture.Graphic(), FitMode::Contain, 0)[kRasterWidth * 96 + 128] != 0;
    });
    EXPECT_TRUE(peak.finished);
    // Holding the decoded pixels would break the limit as well: 2100 x 2000 x 4 is 16,800,000
    // bytes, and 16 MiB is 16,777,216.
    EXPECT_LT(peak.grew, 16 * test::kMiB) << "the file's 64 MiB of private chunks were copied";
}

}  // namespace
}  // namespace tamarell
