// Pictures tagged with colour profiles (JPEG APP2, PNG iCCP, WebP ICCP) or
// PNG gamma and primaries come to the command line in sRGB; the window
// shows their samples as stored. The profiles are made here with lcms2.
#include "pictures/ColourProfile.h"

#include "pictures/Picture.h"
#include "pictures/PictureKinds.h"
#include "tools/PictureWriters.h"

#include <gtest/gtest.h>
#include <lcms2.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tamarell {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Four colours, each a block of 16 x 16 pixels so that JPEG's colour
// subsampling keeps each block's middle its colour.
constexpr int kBlock = 16;
constexpr std::array<TColor, 4> kColours = {RGB(255, 0, 0), RGB(100, 150, 200), RGB(128, 128, 128), RGB(30, 200, 60)};
TColor Stored(int x, int y) { return kColours[static_cast<std::size_t>(y / kBlock * 2 + x / kBlock)]; }
std::uint32_t StoredOpaque(int x, int y) { return Stored(x, y) | 0xFF000000u; }

unsigned Channel(TColor c, int shift) { return (c >> shift) & 0xFF; }

// ---- Profiles, made with lcms2 ----------------------------------------------

constexpr cmsCIExyY kD65{0.3127, 0.3290, 1.0};

Bytes Saved(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    Bytes bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

cmsToneCurve* SrgbCurve()
{
    const cmsFloat64Number parameters[] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    return cmsBuildParametricToneCurve(nullptr, 4, parameters);
}

Bytes RgbProfile(cmsCIExyYTRIPLE primaries, cmsToneCurve* curve)
{
    cmsToneCurve* curves[3] = {curve, curve, curve};
    const Bytes bytes = Saved(cmsCreateRGBProfile(&kD65, &primaries, curves));
    cmsFreeToneCurve(curve);
    return bytes;
}

// sRGB with its red and green primaries swapped: what such a file stores
// as red is green.
Bytes SwappedProfile() { return RgbProfile({{0.30, 0.60, 1}, {0.64, 0.33, 1}, {0.15, 0.06, 1}}, SrgbCurve()); }
Bytes AdobeRgbProfile()
{
    return RgbProfile({{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}}, cmsBuildGamma(nullptr, 563.0 / 256));
}
Bytes DisplayP3Profile() { return RgbProfile({{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}, SrgbCurve()); }
Bytes LinearGreyProfile()
{
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    const cmsCIExyY white = kD65;
    const Bytes bytes = Saved(cmsCreateGrayProfile(&white, linear));
    cmsFreeToneCurve(linear);
    return bytes;
}

// What lcms2 makes of a colour through its unoptimised floating-point
// pipeline, rounded: the reference the command line's conversion is
// compared with.
TColor Reference(const Bytes& profile, TColor stored)
{
    cmsHPROFILE source = cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform = cmsCreateTransform(source, TYPE_RGB_DBL, srgb, TYPE_RGB_DBL, INTENT_PERCEPTUAL,
                                                 cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    double in[3] = {Channel(stored, 0) / 255.0, Channel(stored, 8) / 255.0, Channel(stored, 16) / 255.0}, out[3];
    cmsDoTransform(transform, in, out, 1);
    cmsDeleteTransform(transform);
    cmsCloseProfile(srgb);
    cmsCloseProfile(source);
    auto byte = [](double v) { return static_cast<unsigned>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return RGB(byte(out[0]), byte(out[1]), byte(out[2]));
}

// ---- Files carrying them -------------------------------------------------

void Put32Big(Bytes& b, std::uint32_t v)
{
    for (int shift : {24, 16, 8, 0})
        b.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A JPEG file with the profile in APP2 segments of `pieces` parts, written
// in the given order of their numbers (from 1); `count` is what each
// segment says the number of parts is.
Bytes JpegWithProfile(const Bytes& profile, std::vector<int> order, int count, const tools::JpegOptions& options = {})
{
    Bytes jpeg = tools::MakeJpeg(2 * kBlock, 2 * kBlock, Stored, options);
    const std::size_t pieces = order.size(), part = (profile.size() + pieces - 1) / pieces;
    Bytes segments;
    for (int number : order) {
        const std::size_t from = static_cast<std::size_t>(number - 1) * part;
        const std::size_t to = std::min(profile.size(), from + part);
        const std::size_t length = 2 + 12 + 2 + (to - from);
        segments.insert(segments.end(), {0xFF, 0xE2, static_cast<std::uint8_t>(length >> 8),
                                         static_cast<std::uint8_t>(length)});
        const char tag[] = "ICC_PROFILE";
        segments.insert(segments.end(), tag, tag + sizeof tag);
        segments.push_back(static_cast<std::uint8_t>(number));
        segments.push_back(static_cast<std::uint8_t>(count));
        segments.insert(segments.end(), profile.begin() + static_cast<std::ptrdiff_t>(from),
                        profile.begin() + static_cast<std::ptrdiff_t>(to));
    }
    jpeg.insert(jpeg.begin() + 2, segments.begin(), segments.end());
    return jpeg;
}

Bytes PngChunk(std::string_view type, const Bytes& data)
{
    Bytes chunk;
    Put32Big(chunk, static_cast<std::uint32_t>(data.size()));
    chunk.insert(chunk.end(), type.begin(), type.end());
    chunk.insert(chunk.end(), data.begin(), data.end());
    Put32Big(chunk, static_cast<std::uint32_t>(crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4))));
    return chunk;
}

Bytes Compressed(const Bytes& data)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 9);
    out.resize(size);
    return out;
}

Bytes IccpChunk(const Bytes& compressedProfile)
{
    Bytes data = {'t', 'e', 's', 't', 0, 0};
    data.insert(data.end(), compressedProfile.begin(), compressedProfile.end());
    return PngChunk("iCCP", data);
}

Bytes GamaChunk(std::uint32_t gamma)
{
    Bytes data;
    Put32Big(data, gamma);
    return PngChunk("gAMA", data);
}

// cHRM: white, red, green, blue, each x and y times 100,000.
Bytes ChrmChunk(std::array<std::uint32_t, 8> values)
{
    Bytes data;
    for (std::uint32_t v : values)
        Put32Big(data, v);
    return PngChunk("cHRM", data);
}

// A PNG file with `chunks` after its header.
Bytes PngWith(const std::vector<Bytes>& chunks)
{
    Bytes png = tools::MakePng(2 * kBlock, 2 * kBlock, StoredOpaque);
    constexpr std::size_t kAfterHeader = 8 + 25;
    for (auto chunk = chunks.rbegin(); chunk != chunks.rend(); ++chunk)
        png.insert(png.begin() + kAfterHeader, chunk->begin(), chunk->end());
    return png;
}

// An extended WebP file: its header with the profile's flag, the profile,
// then the lossless picture.
Bytes WebpWithProfile(const Bytes& profile)
{
    const Bytes simple = tools::MakeWebp(2 * kBlock, 2 * kBlock, StoredOpaque);
    Bytes file = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'X', 10, 0, 0, 0, 0x20, 0, 0, 0};
    for (int side : {2 * kBlock - 1, 2 * kBlock - 1})
        file.insert(file.end(), {static_cast<std::uint8_t>(side), 0, 0});
    file.insert(file.end(), {'I', 'C', 'C', 'P'});
    for (int shift : {0, 8, 16, 24})
        file.push_back(static_cast<std::uint8_t>(profile.size() >> shift));
    file.insert(file.end(), profile.begin(), profile.end());
    if (profile.size() % 2)
        file.push_back(0);
    file.insert(file.end(), simple.begin() + 12, simple.end());
    const auto riffSize = static_cast<std::uint32_t>(file.size() - 8);
    for (int i = 0; i < 4; ++i)
        file[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(riffSize >> (8 * i));
    return file;
}

// ---- What the command line shows -----------------------------------------

TColor SwapRedGreen(TColor c) { return RGB(Channel(c, 8), Channel(c, 0), Channel(c, 16)); }
TColor Unchanged(TColor c) { return c; }
// Samples stored as linear light, shown in sRGB's encoding.
TColor LinearToSrgb(TColor c)
{
    auto encode = [](unsigned v) {
        const double l = v / 255.0;
        const double e = l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
        return static_cast<unsigned>(std::lround(e * 255));
    };
    return RGB(encode(Channel(c, 0)), encode(Channel(c, 8)), encode(Channel(c, 16)));
}

struct Case {
    std::string name;  // the file's name, whose extension does not matter
    Bytes file;
    std::function<TColor(TColor stored)> shown;
};

std::vector<Case> Cases()
{
    const Bytes swapped = SwappedProfile(), adobe = AdobeRgbProfile(), p3 = DisplayP3Profile();
    auto reference = [](const Bytes& profile) { return [profile](TColor c) { return Reference(profile, c); }; };
    const Bytes cut(swapped.begin(), swapped.begin() + 100);
    Bytes notRgb = swapped;
    notRgb[16] = 'C', notRgb[17] = 'M', notRgb[18] = 'Y', notRgb[19] = 'K';  // the header's colour space
    return {
        // Profiles that swap or widen the colours, in each kind's place.
        {"swapped.jpg", JpegWithProfile(swapped, {2, 1}, 2), SwapRedGreen},
        {"swapped.png", PngWith({IccpChunk(Compressed(swapped))}), SwapRedGreen},
        {"swapped.webp", WebpWithProfile(swapped), SwapRedGreen},
        {"adobe-rgb.jpg", JpegWithProfile(adobe, {1}, 1), reference(adobe)},
        {"adobe-rgb.png", PngWith({IccpChunk(Compressed(adobe))}), reference(adobe)},
        {"display-p3.png", PngWith({IccpChunk(Compressed(p3))}), reference(p3)},
        {"display-p3.webp", WebpWithProfile(p3), reference(p3)},
        {"swapped.tif", tools::WriteTiff({.width = 2 * kBlock, .height = 2 * kBlock, .rgbaAt = StoredOpaque,
                                          .iccProfile = swapped}),
         SwapRedGreen},
        // A grey JPEG whose profile says its samples are linear light.
        {"linear-grey.jpg", JpegWithProfile(LinearGreyProfile(), {1}, 1, {.colour = tools::JpegColour::Grey}),
         LinearToSrgb},
        // PNG's own chunks: the profile first, then sRGB, then gamma and primaries.
        {"linear.png", PngWith({GamaChunk(100000)}), LinearToSrgb},
        {"chrm-swapped.png",
         PngWith({ChrmChunk({31270, 32900, 30000, 60000, 64000, 33000, 15000, 6000})}), SwapRedGreen},
        {"profile-over-gamma.png", PngWith({GamaChunk(100000), IccpChunk(Compressed(swapped))}), SwapRedGreen},
        {"srgb-over-gamma.png", PngWith({PngChunk("sRGB", {0}), GamaChunk(100000)}), Unchanged},
        {"gamma-2.2.png", PngWith({GamaChunk(45455)}), Unchanged},
        {"untagged.jpg", tools::MakeJpeg(2 * kBlock, 2 * kBlock, Stored), Unchanged},
        {"untagged.png", PngWith({}), Unchanged},
        // Broken descriptions are not there.
        {"missing-piece.jpg", JpegWithProfile(swapped, {1}, 2), Unchanged},
        {"repeated-piece.jpg", JpegWithProfile(swapped, {1, 1}, 2), Unchanged},
        {"cut-profile.jpg", JpegWithProfile(cut, {1}, 1), Unchanged},
        {"cmyk-profile.png", PngWith({IccpChunk(Compressed(notRgb))}), Unchanged},
        {"garbage-profile.webp", WebpWithProfile(Bytes(300, 0x5A)), Unchanged},
        {"not-inflating.png", PngWith({IccpChunk(Bytes(40, 0xEE))}), Unchanged},
        {"zero-gamma.png", PngWith({GamaChunk(0)}), Unchanged},
    };
}

TEST(ColourProfile, TaggedPicturesComeToTheCommandLineInSrgb)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        // The decoder's samples as stored, and what the command line shows.
        const std::unique_ptr<TGraphic> stored = PictureKindOf(c.file, "").Decode(c.file);
        TPicture shown;
        shown.LoadFromBytesByContent(c.name, c.file);
        const auto& before = static_cast<const TPixelGraphic&>(*stored);
        const auto& after = static_cast<const TPixelGraphic&>(*shown.Graphic());
        ASSERT_EQ(after.Width(), before.Width());
        for (int by = 0; by < 2; ++by) {
            for (int bx = 0; bx < 2; ++bx) {
                const int x = bx * kBlock + kBlock / 2, y = by * kBlock + kBlock / 2;
                const std::uint32_t was = before.ScanLine(y)[x], is = after.ScanLine(y)[x];
                const TColor expected = c.shown(was & 0xFFFFFF);
                for (int shift : {0, 8, 16})
                    EXPECT_NEAR(Channel(is, shift), Channel(expected, shift), 1)
                        << "stored " << std::hex << was << ", shown " << is << ", expected " << expected;
                EXPECT_EQ(is >> 24, was >> 24) << "alpha is kept";
            }
        }
    }
}

// The stored colours of the swapped files really are the unswapped ones:
// otherwise the table above would pass with a decoder that ignored them.
TEST(ColourProfile, TheWindowShowsSamplesAsStored)
{
    TPicture window;
    window.LoadFromBytes("png", PngWith({IccpChunk(Compressed(SwappedProfile()))}));
    EXPECT_EQ(static_cast<const TPixelGraphic&>(*window.Graphic()).ScanLine(kBlock / 2)[kBlock / 2] & 0xFFFFFF,
              RGB(255, 0, 0));
}

TEST(ColourProfile, DescriptionsAreReadFromEachKind)
{
    const Bytes swapped = SwappedProfile();
    EXPECT_EQ(PictureColourDescription(JpegWithProfile(swapped, {3, 1, 2}, 3)).icc, swapped);
    EXPECT_EQ(PictureColourDescription(PngWith({IccpChunk(Compressed(swapped))})).icc, swapped);
    EXPECT_EQ(PictureColourDescription(WebpWithProfile(swapped)).icc, swapped);

    const ColourDescription gamma =
        PictureColourDescription(PngWith({GamaChunk(100000), ChrmChunk({31270, 32900, 1, 2, 3, 4, 5, 6})}));
    ASSERT_TRUE(gamma.gamma);
    EXPECT_DOUBLE_EQ(gamma.gamma->gamma, 1.0);
    ASSERT_TRUE(gamma.gamma->red);
    EXPECT_DOUBLE_EQ(gamma.gamma->red->y, 0.00002);
    EXPECT_TRUE(PictureColourDescription(PngWith({PngChunk("sRGB", {0}), GamaChunk(100000)})).Srgb());
    // A profile that inflates past the limit is not read.
    EXPECT_TRUE(PictureColourDescription(PngWith({IccpChunk(Compressed(Bytes(kMaxIccProfileBytes + 1, 0)))})).Srgb());
}

}  // namespace
}  // namespace tamarell
