#include "pictures/PictureDecoders.h"

#include "pictures/ColourProfile.h"
#include "pictures/GifDecoder.h"
#include "pictures/HeifDecoder.h"
#include "pictures/JpegDecoder.h"
#include "pictures/PngDecoder.h"
#include "pictures/TiffDecoder.h"
#include "pictures/WebpDecoder.h"

namespace tamarell {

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
        .jpegShown = [](Bytes file, const ShownSize& shown, bool turned) -> std::unique_ptr<TPixelGraphic> {
            return DecodeJpegShown(file, shown, turned);
        },
        .webpShown = [](Bytes file, const ShownSize& shown, bool turned) -> std::unique_ptr<TPixelGraphic> {
            return DecodeWebpShown(file, shown, turned);
        },
        .toSrgb = [](TPixelGraphic& pixels, Bytes file) { ConvertToSrgb(pixels, PictureColourDescription(file)); },
    };
    return decoders;
}

}  // namespace tamarell
