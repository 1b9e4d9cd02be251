// The web edition's decoders: the browser's. libjpeg, libpng, libwebp,
// giflib, libtiff and libheif are not built for WebAssembly, and the browser
// decodes most of their kinds itself: the page asks the core which bytes of
// a file the browser must decode (PicturesForBrowser: the whole file for a
// kind the browser reads, the PNG image inside an icon), has the browser
// decode each, and hands the pixels over into a BrowserPictures, keyed by
// those bytes. Its Decoders() are the PictureDecoders the load is given, so
// the picture kinds, the icon decoder and the loaders' checks take the same
// path as elsewhere. EncodePng writes stored PNG files
// (pictures/UncompressedPng.h).
#pragma once

#include "files/Exception.h"
#include "pictures/Graphics.h"
#include "pictures/PictureDecoders.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tamarell {

// The parts of `file` (named `name`, whose extension tells the kinds whose
// bytes do not) that the browser must decode before the core can load it:
// the whole file for a kind the browser decodes, the PNG image an icon
// shows, none for the rest (and for a file that is no picture, which the
// load then refuses).
std::vector<std::span<const std::uint8_t>> PicturesForBrowser(std::span<const std::uint8_t> file,
                                                              std::string_view name);

// Raises the refusal the load would raise for a picture too large to be
// loaded, for each part of PicturesForBrowser whose header gives its size
// (a PNG image's, a JPEG picture's: "PNG image is too large (20000 x 20000
// pixels): at most 67 megapixels, for example 8192 × 8192"), so that the
// browser is not first asked to decode it.
void CheckBrowserPictureSizes(std::span<const std::uint8_t> file, std::string_view name);

// What the browser made of the parts of one file, until the next file.
class BrowserPictures {
public:
    // The browser decoded `bytes` to a picture of width x height: room for
    // its pixels, which the page fills with a canvas's image data (red,
    // green, blue and straight alpha, a byte each, rows from the top: the
    // TColor word 0xAABBGGRR in little-endian memory, which WebAssembly
    // always is). nullptr, and only the size kept, for a picture over
    // kMaxPicturePixels, which is refused as too large when it is decoded;
    // also for width 0: the browser could not decode it. Replaces what was
    // handed over before for the same bytes.
    std::uint32_t* Add(std::span<const std::uint8_t> bytes, int width, int height);

    // Decoders that give the pixels handed over for exactly the bytes they
    // decode, each taken once, so that a large picture is not held twice.
    // They refuse what the libraries refuse with the libraries' messages,
    // where the browser would show a picture cut short (a PNG chunk or the
    // first GIF image): "JPEG image is not valid", "<kind> image is too
    // large (W x H pixels; at most N are accepted)", "this browser cannot
    // decode AVIF pictures; ..." with what to do instead when a browser
    // lacks a codec, and NotReadByBrowser for TIFF and HEIC. The decoders
    // stand pictures upright themselves and come in sRGB: the browser does
    // both. They refer to this object, which must outlive them.
    PictureDecoders Decoders();

    struct Handed {
        std::span<const std::uint8_t> bytes;
        int width = 0;
        int height = 0;
        PixelWords pixels;  // empty when too large
    };
    // What was handed over for exactly `bytes`, taken out; nothing when
    // nothing was.
    std::optional<Handed> Take(std::span<const std::uint8_t> bytes);

private:
    std::vector<Handed> handed_;
};

// The refusal of a kind no browser reads (TIFF, HEIC), which says what to do
// instead: "HEIC pictures cannot be read by this browser; use the command
// line, or save the picture as JPEG or PNG".
EInvalidGraphic NotReadByBrowser(std::string_view kindName);

}  // namespace tamarell
