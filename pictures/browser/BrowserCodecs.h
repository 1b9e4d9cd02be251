// The web edition's JPEG and PNG pictures. libjpeg and libpng are not built
// for WebAssembly, and the browser has both codecs: the page decodes such a
// file itself and hands its pixels over before the core reads the file.
// DecodeJpeg and DecodePng (pictures/JpegDecoder.h, pictures/PngDecoder.h)
// then give those pixels for exactly those bytes, so the picture kinds, the
// icon decoder and the loaders' checks take the same path as elsewhere.
// EncodePng writes stored PNG files (pictures/UncompressedPng.h).
#pragma once

#include "pictures/Graphics.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <span>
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

// The kinds whose files the page decodes and hands over: JPEG, and those
// read as PNG pictures are (PNG, GIF, WebP, AVIF, HEIC).
constexpr bool DecodedByBrowser(TGraphicKind kind) { return kind == TGraphicKind::Jpeg || kind == TGraphicKind::Png; }

// A GIF, WebP, AVIF or HEIC file (`kind` names it in messages) as the
// browser decoded it: the first frame of an animation, with its alpha.
// Raises EInvalidGraphic("GIF image is too large (W x H pixels; at most N
// are accepted)") for one of more than kMaxPicturePixels, and, when the
// browser decoded nothing, "GIF image is not valid" for the kinds every
// browser reads (GIF, WebP), else "this browser cannot decode AVIF
// pictures; ..." with what to do instead: a browser may lack the codec.
std::unique_ptr<TPngImage> DecodeBrowserPicture(std::span<const std::uint8_t> file, std::string_view kind);

// What the browser made of `file`: its pixels, or nothing when it could not
// decode it. Replaces what was handed over before.
void HandOverDecodedPicture(std::span<const std::uint8_t> file, std::optional<BrowserDecodedPicture> picture);

}  // namespace tamarell
