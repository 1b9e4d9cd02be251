/*
 * Finds out what colours a picture file's samples stand for and brings decoded pixels to sRGB.
 * PictureColourDescription chooses a reader by the file's leading bytes and returns an ICC
 * profile, a gamma with primaries, or nothing. ConvertToSrgb makes an lcms2 source profile from
 * either and rewrites the pixels in place. The readers here report damage by throwing
 * BrokenDescription, which becomes an empty description, so a damaged profile does not cost the
 * user the picture. NewContext opens lcms2, so it has to run before any other lcms2 call.
 */
#include "pictures/ColourProfile.h"

#include "files/ByteReader.h"
#include "pictures/HeifDecoder.h"
#include "pictures/JpegSegments.h"
#include "pictures/PictureLibrary.h"
#include "pictures/PictureKinds.h"
#include "pictures/TiffDecoder.h"

#include <lcms2.h>
#include <zlib.h>

#include <array>
#include <bit>
#include <cmath>
#include <memory>
#include <string_view>
#include <type_traits>

namespace tamarell {
namespace {

// lcms2's functions that the conversion calls.
#define TAMARELL_LCMS2_FUNCTIONS(X) \
    X(cmsBuildGamma) \
    X(cmsBuildParametricToneCurve) \
    X(cmsCloseProfile) \
    X(cmsCreateContext) \
    X(cmsCreateRGBProfileTHR) \
    X(cmsCreateTransformTHR) \
    X(cmsCreate_sRGBProfileTHR) \
    X(cmsDeleteContext) \
    X(cmsDeleteTransform) \
    X(cmsDoTransform) \
    X(cmsFreeToneCurve) \
    X(cmsGetColorSpace) \
    X(cmsGetHeaderRenderingIntent) \
    X(cmsIsIntentSupported) \
    X(cmsOpenProfileFromMemTHR) \
    X(cmsSetLogErrorHandlerTHR)
// The same list feeds the pointers and the opener below, so an lcms2 function newly called here
// has to be added to it.
TAMARELL_LCMS2_FUNCTIONS(TAMARELL_LIBRARY_POINTER)

// Opens lcms2 on the first picture that needs it (PictureLibrary.h).
TAMARELL_LIBRARY_OPENER(OpenLcms2, kLcms2Library, "Pictures with a colour profile", TAMARELL_LCMS2_FUNCTIONS)

// A description that cannot be read is not there: the picture is sRGB.
struct BrokenDescription {};
// Also handed to ByteReader as its failure callback, so that a read past the end stops a parse
// just as a bad value does.
[[noreturn]] void FailDescription() { throw BrokenDescription{}; }

// JPEG keeps a profile in APP2 segments of at most 65,519 bytes each, after
// the tag "ICC_PROFILE\0", a piece's number (from 1) and the number of
// pieces.
constexpr std::string_view kIccTag{"ICC_PROFILE\0", 12};
constexpr std::uint8_t kApp2 = 0xE2;

// Joins the pieces by their numbers, whatever order the file holds them in. A file without any
// tagged segment gives an empty profile, not a failure.
std::vector<std::uint8_t> JpegProfile(std::span<const std::uint8_t> file)
{
    // Views into `file`, copied only when joined. An empty one marks a number not seen yet.
    std::vector<std::span<const std::uint8_t>> pieces;
    const JpegWalk walk = WalkJpegSegments(file, [&](std::uint8_t marker, std::span<const std::uint8_t> payload) {
        if (marker == kApp2 && StartsWith(payload, kIccTag) && payload.size() >= kIccTag.size() + 2) {
            const std::size_t number = payload[kIccTag.size()], count = payload[kIccTag.size() + 1];
            // The first piece fixes the count. If it says 3, a later piece numbered 4, or one
            // claiming 2 in all, fails. A count of 0 fails as well, since no number fits it.
            if (pieces.empty())
                pieces.resize(count);
            // Every piece once, all agreeing on how many there are.
            if (count != pieces.size() || number == 0 || number > count || !pieces[number - 1].empty())
                FailDescription();
            pieces[number - 1] = payload.subspan(kIccTag.size() + 2);
        }
        return false;
    });
    if (walk != JpegWalk::Ended)
        FailDescription();
    std::vector<std::uint8_t> profile;
    for (std::span<const std::uint8_t> piece : pieces) {
        // An empty piece was either never found or holds no data, and the size is checked before
        // the bytes are added.
        if (piece.empty() || profile.size() + piece.size() > kMaxIccProfileBytes)
            FailDescription();
        profile.insert(profile.end(), piece.begin(), piece.end());
    }
    return profile;
}

// A zlib stream inflated whole, or nothing past kMaxIccProfileBytes.
std::vector<std::uint8_t> Inflate(std::span<const std::uint8_t> compressed)
{
    // Zeroed because inflateInit reads the allocator and input fields; null allocators select
    // zlib's own.
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        FailDescription();
    // A first guess that the loop doubles when it proves too small: 500 compressed bytes start
    // with 5,024.
    std::vector<std::uint8_t> out(std::min<std::size_t>(kMaxIccProfileBytes, compressed.size() * 8 + 1024));
    stream.next_in = const_cast<Bytef*>(compressed.data());
    stream.avail_in = static_cast<uInt>(compressed.size());
    int status = Z_OK;
    while (status == Z_OK) {
        // A stream that has filled the largest buffer without ending leaves the loop with Z_OK and
        // is refused below.
        if (stream.total_out == out.size()) {
            if (out.size() == kMaxIccProfileBytes)
                break;
            out.resize(std::min(out.size() * 2, kMaxIccProfileBytes));
        }
        // Set anew each round, because the resize may have moved the buffer.
        stream.next_out = out.data() + stream.total_out;
        stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
        // Input that stops short lets inflate make no more progress; it then returns Z_BUF_ERROR,
        // which ends the loop.
        status = inflate(&stream, Z_NO_FLUSH);
    }
    out.resize(stream.total_out);
    // Released before the status is judged, since FailDescription throws.
    inflateEnd(&stream);
    if (status != Z_STREAM_END)
        FailDescription();
    return out;
}

constexpr double kPngUnit = 100000.0;  // gAMA and cHRM store values times this

// Walks the chunks from byte 8, behind the signature. An iCCP chunk settles the matter at once. An
// sRGB chunk overrules gAMA and cHRM wherever it stands among them, so those are only judged after
// the loop.
ColourDescription PngDescription(std::span<const std::uint8_t> file)
{
    const ByteReader r(file, FailDescription);
    ColourDescription description;
    GammaAndPrimaries gamma;
    bool srgb = false, gammaGiven = false;
    for (std::size_t at = 8;;) {
        const std::size_t length = r.BigU32(at);
        const std::span<const std::uint8_t> type = r.Bytes(at + 4, 4);
        // Colour chunks come before the image data.
        if (StartsWith(type, "IDAT") || StartsWith(type, "IEND"))
            break;
        const std::span<const std::uint8_t> data = r.Bytes(at + 8, length);
        const ByteReader chunk(data, FailDescription);
        if (StartsWith(type, "iCCP")) {
            // A name of 1 to 79 bytes, its terminator, compression method 0.
            std::size_t name = 0;
            // A name without a terminator runs off the chunk and fails through the reader.
            while (chunk.U8(name) != 0)
                ++name;
            if (name == 0 || name > 79 || chunk.U8(name + 1) != 0)
                FailDescription();
            // Skips the terminator and the method byte; reading the latter above proved that the
            // chunk reaches this far.
            description.icc = Inflate(data.subspan(name + 2));
            return description;
        }
        if (StartsWith(type, "sRGB"))
            srgb = true;
        if (StartsWith(type, "gAMA")) {
            // A stored 45,455 gives 0.45455, the exponent the samples were encoded with.
            // ProfileFromGamma inverts it.
            gamma.gamma = chunk.BigU32(0) / kPngUnit;
            gammaGiven = true;
        }
        if (StartsWith(type, "cHRM")) {
            // Point i takes 8 bytes, x before y, so green (point 2) begins at byte 16.
            auto point = [&](std::size_t i) {
                return Chromaticity{chunk.BigU32(i * 8) / kPngUnit, chunk.BigU32(i * 8 + 4) / kPngUnit};
            };
            gamma.white = point(0);
            gamma.red = point(1);
            gamma.green = point(2);
            gamma.blue = point(3);
        }
        at += 12 + length;  // length, type, data, checksum
    }
    // An empty description leaves the samples as they are. Testing white is enough to detect cHRM,
    // as its four points are set together.
    if (srgb || (!gammaGiven && !gamma.white))
        return description;
    // Stored values from 1 to 1,000,000 pass. With cHRM alone there is no gamma to judge.
    if (gammaGiven && !(gamma.gamma > 0 && gamma.gamma <= 10))
        FailDescription();
    description.gamma = gamma;
    return description;
}

// Walks the RIFF chunks from byte 12, behind the form type, up to the first ICCP. Without one the
// description stays empty; a chunk longer than the rest of the file fails.
ColourDescription WebpDescription(std::span<const std::uint8_t> file)
{
    const ByteReader r(file, FailDescription);
    ColourDescription description;
    for (std::size_t at = 12; at < file.size();) {
        const std::span<const std::uint8_t> type = r.Bytes(at, 4);
        const std::size_t length = r.U32(at + 4);
        const std::span<const std::uint8_t> data = r.Bytes(at + 8, length);
        if (StartsWith(type, "ICCP")) {
            if (data.size() > kMaxIccProfileBytes)
                FailDescription();
            description.icc.assign(data.begin(), data.end());
            break;
        }
        // A chunk with 5 bytes of data moves on by 8 + 5 + 1 = 14.
        at += 8 + length + (length & 1);  // chunks are padded to even lengths
    }
    return description;
}

// lcms2's handles, closed whatever happens.
struct ContextCloser {
    void operator()(cmsContext context) const { cmsDeleteContext(context); }
};
// Profiles and transforms are both plain void pointers to lcms2, so each needs a closer of its own
// to keep the two from being mixed up.
struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
struct TransformCloser {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
struct CurveFreer {
    void operator()(cmsToneCurve* curve) const { cmsFreeToneCurve(curve); }
};
using Context = std::unique_ptr<std::remove_pointer_t<cmsContext>, ContextCloser>;
using Profile = std::unique_ptr<void, ProfileCloser>;
using Transform = std::unique_ptr<void, TransformCloser>;
using Curve = std::unique_ptr<cmsToneCurve, CurveFreer>;

// lcms2 reports what it refuses through a handler; a refusal here only means
// that the picture keeps its samples, so nothing is printed.
void IgnoreError(cmsContext, cmsUInt32Number, const char*) {}

// Null when lcms2 gives no context. The handler is set per context, so other users of the library
// keep theirs.
Context NewContext()
{
    OpenLcms2();
    Context context(cmsCreateContext(nullptr, nullptr));
    if (context)
        cmsSetLogErrorHandlerTHR(context.get(), IgnoreError);
    return context;
}

// sRGB's own curve, as lcms2's parametric type 4 gives it.
Curve SrgbCurve(cmsContext context)
{
    // In the order g, a, b, c, d: from 0.04045 up a sample x becomes ((x + 0.055) / 1.055) ^ 2.4,
    // below that x / 12.92.
    const cmsFloat64Number parameters[] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    return Curve(cmsBuildParametricToneCurve(context, 4, parameters));
}

// The sRGB primaries and D65 white, where a PNG file gives none.
constexpr Chromaticity kD65{0.3127, 0.3290};
constexpr Chromaticity kSrgbRed{0.64, 0.33}, kSrgbGreen{0.30, 0.60}, kSrgbBlue{0.15, 0.06};

// Builds an RGB profile from what the PNG file gave, each missing point falling back to sRGB's.
// Null when a curve or the profile cannot be made.
Profile ProfileFromGamma(cmsContext context, const GammaAndPrimaries& g)
{
    // The curve leads from samples to light, so it takes the inverse of the stored exponent:
    // 0.45455 becomes about 2.2. Where no gamma is given, release() passes ownership of the sRGB
    // curve to this pointer.
    const Curve curve(g.gamma > 0 ? cmsBuildGamma(context, 1 / g.gamma) : SrgbCurve(context).release());
    if (!curve)
        return nullptr;
    auto xyY = [](Chromaticity c) { return cmsCIExyY{c.x, c.y, 1.0}; };
    const cmsCIExyY white = xyY(g.white.value_or(kD65));
    const cmsCIExyYTRIPLE primaries{xyY(g.red.value_or(kSrgbRed)), xyY(g.green.value_or(kSrgbGreen)),
                                    xyY(g.blue.value_or(kSrgbBlue))};
    // One curve serves all three channels; `curve` still owns it and frees it on return.
    cmsToneCurve* curves[3] = {curve.get(), curve.get(), curve.get()};
    return Profile(cmsCreateRGBProfileTHR(context, &white, &primaries, curves));
}

// The profile's own rendering intent where it has tables for it, else
// perceptual (which every input profile can do).
cmsUInt32Number IntentOf(cmsHPROFILE profile)
{
    // The number comes from the file, so it is held to the ICC intents 0 to 3 before lcms2 is
    // asked about it.
    const cmsUInt32Number intent = cmsGetHeaderRenderingIntent(profile);
    return intent <= INTENT_ABSOLUTE_COLORIMETRIC && cmsIsIntentSupported(profile, intent, LCMS_USED_AS_INPUT)
               ? intent
               : INTENT_PERCEPTUAL;
}

// The words are 0xAABBGGRR: in memory, bytes R, G, B, A on this host.
static_assert(std::endian::native == std::endian::little);

// Rewrites the pixels in place. Each false comes before the first write, so the picture is then
// unchanged. Profiles for other than RGB or grey samples, such as CMYK, are not converted.
bool Convert(TPixelGraphic& pixels, cmsContext context, cmsHPROFILE source)
{
    const Profile srgb(cmsCreate_sRGBProfileTHR(context));
    if (!srgb)
        return false;
    const cmsColorSpaceSignature space = cmsGetColorSpace(source);
    const cmsUInt32Number intent = IntentOf(source);
    if (space == cmsSigRgbData) {
        // Without cmsFLAGS_COPY_ALPHA lcms2 would not carry the alpha bytes over to its output.
        const Transform transform(cmsCreateTransformTHR(context, source, TYPE_RGBA_8, srgb.get(), TYPE_RGBA_8, intent,
                                                        cmsFLAGS_COPY_ALPHA));
        if (!transform)
            return false;
        // A line can be both input and output because the two formats take the same four bytes a
        // pixel.
        for (int y = 0; y < pixels.Height(); ++y)
            cmsDoTransform(transform.get(), pixels.ScanLine(y), pixels.ScanLine(y),
                           static_cast<cmsUInt32Number>(pixels.Width()));
        return true;
    }
    if (space == cmsSigGrayData) {
        // A grey picture decodes to equal channels: each goes through the
        // grey curve, read off sRGB's green, once for every level.
        const Transform transform(
            cmsCreateTransformTHR(context, source, TYPE_GRAY_8, srgb.get(), TYPE_RGB_8, intent, 0));
        if (!transform)
            return false;
        std::array<std::uint8_t, 256> levels{};
        std::array<std::uint8_t, 256 * 3> shown{};
        for (std::size_t i = 0; i < levels.size(); ++i)
            levels[i] = static_cast<std::uint8_t>(i);
        // One call for the 256 possible levels replaces a transform of every pixel.
        cmsDoTransform(transform.get(), levels.data(), shown.data(), 256);
        for (int y = 0; y < pixels.Height(); ++y) {
            std::uint32_t* line = pixels.ScanLine(y);
            for (int x = 0; x < pixels.Width(); ++x) {
                const std::uint32_t p = line[x];
                // `shown` holds R, G, B for each level, so level 200 has its green at byte 200 * 3
                // + 1 = 601.
                auto level = [&](int shift) { return std::uint32_t{shown[((p >> shift) & 0xFF) * 3 + 1]} << shift; };
                line[x] = (p & 0xFF000000u) | level(0) | level(8) | level(16);
            }
        }
        return true;
    }
    return false;
}

}  // namespace

// Only BrokenDescription is caught here; other exceptions reach the caller. An unknown kind and a
// broken description both end as an empty result, for which ConvertToSrgb returns false.
ColourDescription PictureColourDescription(std::span<const std::uint8_t> file)
{
    try {
        if (StartsWith(file, "\xFF\xD8"))
            return {JpegProfile(file), std::nullopt};
        if (StartsWith(file, "\x89PNG\r\n\x1A\n"))
            return PngDescription(file);
        // The length is tested first because subspan(8) needs at least 8 bytes.
        if (StartsWith(file, "RIFF") && file.size() >= 12 && StartsWith(file.subspan(8), "WEBP"))
            return WebpDescription(file);
        const std::string_view kind = RecognisePictureBytes(file).name;
        if (kind == "TIFF")
            return {TiffColourProfile(file), std::nullopt};
        if (kind == "AVIF" || kind == "HEIC/HEIF")
            return {HeifColourProfile(file), std::nullopt};
    } catch (const BrokenDescription&) {
    }
    return {};
}

// False means that the pixels keep their samples: the profile is empty, too long, unreadable or of
// a kind Convert does not take.
bool ConvertToSrgb(TPixelGraphic& pixels, std::span<const std::uint8_t> iccProfile)
{
    if (iccProfile.empty() || iccProfile.size() > kMaxIccProfileBytes)
        return false;
    // Declared before the profile so that it is destroyed after it; lcms2 objects must not outlive
    // their context.
    const Context context = NewContext();
    if (!context)
        return false;
    const Profile source(cmsOpenProfileFromMemTHR(context.get(), iccProfile.data(),
                                                  static_cast<cmsUInt32Number>(iccProfile.size())));
    return source && Convert(pixels, context.get(), source.get());
}

// libpng takes a gamma this close to 1/2.2 as the screen's own.
constexpr double kScreenGamma = 1 / 2.2;
constexpr double kGammaTolerance = 0.01;

// An ICC profile takes precedence, and a failure to apply it does not fall back to the gamma.
bool ConvertToSrgb(TPixelGraphic& pixels, const ColourDescription& colours)
{
    if (!colours.icc.empty())
        return ConvertToSrgb(pixels, colours.icc);
    if (!colours.gamma)
        return false;
    const GammaAndPrimaries& g = *colours.gamma;
    const bool primaries = g.white || g.red || g.green || g.blue;
    // The tolerance is relative: gammas from 0.4500 to about 0.4591 need no conversion. Given
    // primaries rule out this shortcut, since the colours may differ even where the curve does
    // not.
    if (!primaries && std::fabs(g.gamma / kScreenGamma - 1) <= kGammaTolerance)
        return false;
    const Context context = NewContext();
    if (!context)
        return false;
    const Profile source = ProfileFromGamma(context.get(), g);
    return source && Convert(pixels, context.get(), source.get());
}

}  // namespace tamarell
