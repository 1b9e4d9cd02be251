// The web edition's JPEG and PNG pictures. libjpeg and libpng are not built
// for WebAssembly, and the browser has both codecs: the page decodes such a
// file itself and hands its pixels over before the core reads the file.
// DecodeJpeg and DecodePng (pictures/JpegDecoder.h, pictures/PngDecoder.h)
// then give those pixels for exactly those bytes, so the picture kinds, the
// icon decoder and the loaders' checks take the same path as elsewhere.
// EncodePng writes stored PNG files (pictures/UncompressedPng.h).
#pragma once

#include "pictures/Graphics.h"

#include "files/Exception.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <span>
#include <string_view>
#include <vector>

namespace tamarell {

struct BrowserDecodedPicture {
    int width = 0;
    int height = 0;
    // Red, green, blue and straight alpha, a byte each, rows from the top:
    // the layout of a canvas's image data. Empty when the picture is larger
    // than kMaxPicturePixels (the page then hands over its size only).
    std::vector<std::uint8_t> rgba;
};

// A picture of a kind the browser decodes other than JPEG and PNG (WebP,
// GIF, AVIF), from the pixels handed over for exactly these bytes. Raises
// EInvalidGraphic("<kindName> image is not valid") when the browser could
// not decode a kind every browser reads (GIF, WebP), else "this browser
// cannot decode AVIF pictures; ..." with what to do instead (a browser may
// lack the codec), and "<kindName> image is too large (W x H pixels; at most N
// are accepted)" for more than kMaxPicturePixels.
std::unique_ptr<TPngImage> DecodeInBrowser(std::span<const std::uint8_t> file, std::string_view kindName);

// The refusal of a kind no browser reads (TIFF, HEIC), which says what to do
// instead: "HEIC pictures cannot be read by this browser; use the command
// line, or save the picture as JPEG or PNG".
EInvalidGraphic NotReadByBrowser(std::string_view kindName);

// What the browser made of `file`: its pixels, or nothing when it could not
// decode it. Replaces what was handed over before.
void HandOverDecodedPicture(std::span<const std::uint8_t> file, std::optional<BrowserDecodedPicture> picture);

}  // namespace tamarell
