#include "pictures/WebpDecoder.h"

#include "files/Exception.h"
#include "pictures/PictureLibrary.h"

#include <webp/decode.h>

#include <algorithm>
#include <bit>
#include <string>
#include <utility>

namespace tamarell {
namespace {

// libwebp's functions that the decoder calls; its header's inline
// WebPGetFeatures and WebPInitDecoderConfig call the first two, so they
// are given again below over the pointers.
#define TAMARELL_WEBP_FUNCTIONS(X) \
    X(WebPGetFeaturesInternal) \
    X(WebPInitDecoderConfigInternal) \
    X(WebPDecodeRGBAInto) \
    X(WebPDecode) \
    X(WebPFreeDecBuffer)
TAMARELL_WEBP_FUNCTIONS(TAMARELL_LIBRARY_POINTER)

// Opens libwebp on the first picture that needs it (PictureLibrary.h).
TAMARELL_LIBRARY_OPENER(OpenLibwebp, kWebpLibrary, "WebP pictures", TAMARELL_WEBP_FUNCTIONS)

// Objects rather than functions, so that no call finds the header's own
// by the arguments' namespace.
constexpr auto WebPGetFeatures = [](const std::uint8_t* data, std::size_t size, WebPBitstreamFeatures* features) {
    return WebPGetFeaturesInternal(data, size, features, WEBP_DECODER_ABI_VERSION);
};
constexpr auto WebPInitDecoderConfig = [](WebPDecoderConfig* config) {
    return WebPInitDecoderConfigInternal(config, WEBP_DECODER_ABI_VERSION);
};

// The still picture's size from the file's header, refused before any
// pixel is allocated when it is not one the core reads.
WebpScaledSize ReadWebpSize(std::span<const std::uint8_t> file)
{
    OpenLibwebp();
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(file.data(), file.size(), &features) != VP8_STATUS_OK || features.width <= 0 ||
        features.height <= 0)
        throw EInvalidGraphic("WebP image is not valid");
    if (features.has_animation)
        throw EInvalidGraphic("WebP animations are not read");
    const auto width = static_cast<std::uint64_t>(features.width);
    const auto height = static_cast<std::uint64_t>(features.height);
    if (width * height > kMaxPicturePixels)
        throw EInvalidGraphic("WebP image is too large (" + std::to_string(width) + " x " + std::to_string(height) +
                              " pixels): " + MostPixelsWords());
    return {features.width, features.height};
}

// The file decoded at `size`, through the rescaler when that is not the
// picture's own size `whole`.
std::unique_ptr<TPngImage> DecodeWebpAt(std::span<const std::uint8_t> file, WebpScaledSize whole,
                                        WebpScaledSize size)
{
    auto picture = std::make_unique<TPngImage>(size.width, size.height, TPixelStart::Unset);
    // Each pixel a 32-bit word of red in bits 0-7, green, blue, then alpha:
    // in memory on a little-endian machine, the bytes R, G, B, A.
    static_assert(std::endian::native == std::endian::little);
    auto* pixels = reinterpret_cast<std::uint8_t*>(picture->ScanLine(0));
    const std::size_t stride = static_cast<std::size_t>(size.width) * 4;
    const std::size_t bytes = stride * static_cast<std::size_t>(size.height);
    if (size.width == whole.width && size.height == whole.height) {
        if (!WebPDecodeRGBAInto(file.data(), file.size(), pixels, bytes, static_cast<int>(stride)))
            throw EInvalidGraphic("WebP image is not valid");
        return picture;
    }
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        throw EInvalidGraphic("WebP image is not valid");
    config.options.use_scaling = 1;
    config.options.scaled_width = size.width;
    config.options.scaled_height = size.height;
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = pixels;
    config.output.u.RGBA.stride = static_cast<int>(stride);
    config.output.u.RGBA.size = bytes;
    const VP8StatusCode status = WebPDecode(file.data(), file.size(), &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK)
        throw EInvalidGraphic("WebP image is not valid");
    return picture;
}

}  // namespace

std::unique_ptr<TPngImage> DecodeWebp(std::span<const std::uint8_t> file)
{
    const WebpScaledSize whole = ReadWebpSize(file);
    return DecodeWebpAt(file, whole, whole);
}

WebpScaledSize WebpShownSize(int width, int height, const ShownSize& shown, bool turned)
{
    std::uint64_t across = static_cast<std::uint64_t>(std::max(shown.width, 1));
    std::uint64_t down = static_cast<std::uint64_t>(std::max(shown.height, 1));
    if (turned)
        std::swap(across, down);
    const auto w = static_cast<std::uint64_t>(width), h = static_cast<std::uint64_t>(height);
    // Shown whole, the picture takes the scale of the axis that is tighter
    // in its box; filling its box, that of the looser one. Twice that
    // axis's shown length is what it is decoded at, the other in proportion.
    const bool widthLooser = across * h >= down * w;
    const bool byWidth = shown.fillsBox ? widthLooser : !widthLooser;
    const std::uint64_t side = byWidth ? w : h;
    const std::uint64_t decoded = 2 * (byWidth ? across : down);
    if (decoded >= side)
        return {width, height};
    const auto scaled = [&](std::uint64_t length) {
        return static_cast<int>(std::max<std::uint64_t>(1, (length * decoded + side - 1) / side));
    };
    return {scaled(w), scaled(h)};
}

std::unique_ptr<TPngImage> DecodeWebpShown(std::span<const std::uint8_t> file, const ShownSize& shown, bool turned)
{
    const WebpScaledSize whole = ReadWebpSize(file);
    return DecodeWebpAt(file, whole, WebpShownSize(whole.width, whole.height, shown, turned));
}

}  // namespace tamarell
