#include "pictures/PictureDecoders.h"

#include "pictures/ColourProfile.h"
#include "pictures/ExifOrientation.h"
#include "pictures/GifDecoder.h"
#include "pictures/HeifDecoder.h"
#include "pictures/JpegDecoder.h"
#include "pictures/PngDecoder.h"
#include "pictures/TiffDecoder.h"
#include "pictures/WebpDecoder.h"

namespace tamarell {
namespace {

// A PNG picture larger than this is not held whole for a fit: holding it
// cost more than decoding it (a 8192 x 8192 picture is 256 MiB, paged in
// and then read once). Fuzzing builds take far smaller ones that way too.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr std::uint64_t kPngHeldWholePixels = 1024;
#else
constexpr std::uint64_t kPngHeldWholePixels = std::uint64_t{1} << 22;
#endif

}  // namespace

const PictureDecoders& LibraryDecoders()
{
    using Bytes = std::span<const std::uint8_t>;
    static const PictureDecoders decoders{
        .jpeg = [](Bytes file) -> std::unique_ptr<TPixelGraphic> { return DecodeJpeg(file); },
        .png = [](Bytes file) -> std::unique_ptr<TPixelGraphic> { return DecodePng(file); },
        .webp = [](Bytes file) -> std::unique_ptr<TPixelGraphic> { return DecodeWebp(file); },
        .gif = [](Bytes file) -> std::unique_ptr<TPixelGraphic> { return DecodeGif(file); },
        .tiff = [](Bytes file) -> std::unique_ptr<TPixelGraphic> { return DecodeTiff(file).pixels; },
        .avif = [](Bytes file) -> std::unique_ptr<TPixelGraphic> { return DecodeHeif(file, "AVIF").pixels; },
        .heic = [](Bytes file) -> std::unique_ptr<TPixelGraphic> { return DecodeHeif(file, "HEIC").pixels; },
        .jpegShown = [](Bytes file, const ShownSize& shown, int orientation) -> std::unique_ptr<TGraphic> {
            return DecodeJpegShown(file, shown, QuarterTurned(orientation));
        },
        .webpShown = [](Bytes file, const ShownSize& shown, int orientation) -> std::unique_ptr<TGraphic> {
            return DecodeWebpShown(file, shown, QuarterTurned(orientation));
        },
        .pngShown = [](Bytes file, const ShownSize&, int orientation) -> std::unique_ptr<TGraphic> {
            // Only the rows of a picture that needs no turning and no colour
            // conversion go straight into the fit; the rest is decoded whole.
            const std::optional<PngHeaderSize> size = ReadPngHeaderSize(file);
            if (!size || std::uint64_t{size->width} * size->height <= kPngHeldWholePixels ||
                orientation != kUprightOrientation || !PictureColourDescription(file).Srgb())
                return nullptr;
            return LoadPngRows(file);
        },
        .toSrgb = [](TPixelGraphic& pixels, Bytes file) { ConvertToSrgb(pixels, PictureColourDescription(file)); },
    };
    return decoders;
}

}  // namespace tamarell
