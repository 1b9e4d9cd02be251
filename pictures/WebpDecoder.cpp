#include "pictures/WebpDecoder.h"

#include "files/Exception.h"

#include <webp/decode.h>

#include <bit>
#include <string>

namespace tamarell {

std::unique_ptr<TPngImage> DecodeWebp(std::span<const std::uint8_t> file)
{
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
                              " pixels; at most " + std::to_string(kMaxPicturePixels) + " are accepted)");

    auto picture = std::make_unique<TPngImage>(features.width, features.height);
    // Each pixel a 32-bit word of red in bits 0-7, green, blue, then alpha:
    // in memory on a little-endian machine, the bytes R, G, B, A.
    static_assert(std::endian::native == std::endian::little);
    auto* pixels = reinterpret_cast<std::uint8_t*>(picture->ScanLine(0));
    const std::size_t stride = static_cast<std::size_t>(features.width) * 4;
    if (!WebPDecodeRGBAInto(file.data(), file.size(), pixels, stride * static_cast<std::size_t>(features.height),
                            static_cast<int>(stride)))
        throw EInvalidGraphic("WebP image is not valid");
    return picture;
}

}  // namespace tamarell
