// The decoders of the picture kinds the core leaves to a codec (JPEG, PNG,
// WebP, GIF, TIFF, AVIF, HEIC). Every picture load takes them as a value:
// the command line, the window and the tests pass LibraryDecoders(), which
// decode with libjpeg, libpng, libwebp, giflib, libtiff and libheif; the web
// edition passes the browser's (pictures/browser/BrowserCodecs.h), which
// give the pixels the page had the browser decode for exactly those bytes.
// A decoder of the core's own kinds that finds a picture inside another (a
// PNG image inside an icon) decodes it with the same value, so the nested
// picture comes out in the web edition as it does on the command line.
#pragma once

#include "pictures/Graphics.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace tamarell {

// Decodes one file, or one picture inside a file, of the decoder's kind;
// raises EInvalidGraphic with the kind's message when it cannot.
using PixelDecoder = std::function<std::unique_ptr<TPixelGraphic>(std::span<const std::uint8_t>)>;
// Decodes a file only as large as showing it at `shown` needs, the file's
// EXIF `orientation` (ExifOrientation.h) still to be applied, or keeps it to
// be decoded straight into the fit (a TRowsGraphic); nullptr where the file
// is to be decoded whole.
using ShownDecoder =
    std::function<std::unique_ptr<TGraphic>(std::span<const std::uint8_t>, const ShownSize& shown, int orientation)>;

struct PictureDecoders {
    PixelDecoder jpeg;  // to a TJPEGImage
    PixelDecoder png;   // to a TPngImage, as are the rest
    PixelDecoder webp;
    PixelDecoder gif;
    PixelDecoder tiff;
    PixelDecoder avif;
    PixelDecoder heic;

    // A file decoded only as large as showing it at `shown` needs, as its
    // orientation will stand it: JPEG through the library's
    // scaled transform (DecodeJpegShown), WebP through its rescaler
    // (DecodeWebpShown); a large PNG kept as its file and decoded row by
    // row into the fit (LoadPngRows). Empty where the decoders decode whole.
    ShownDecoder jpegShown;
    ShownDecoder webpShown;
    ShownDecoder pngShown;
    // Brings a picture decoded from a file to sRGB as the file's colour
    // profile says (ColourProfile.h); empty where the pixels come in sRGB.
    std::function<void(TPixelGraphic&, std::span<const std::uint8_t> file)> toSrgb;
    // Whether the codecs' pictures come upright already, turned by their
    // EXIF orientation, as the browser gives them.
    bool upright = false;
};

// The libraries' decoders. Not in the web edition, which has none of the
// libraries: there a load that is not handed the browser's decoders fails
// to link.
const PictureDecoders& LibraryDecoders();

}  // namespace tamarell
