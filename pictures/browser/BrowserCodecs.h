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
#include <optional>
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

// The kinds whose files the page decodes and hands over.
constexpr bool DecodedByBrowser(TGraphicKind kind) { return kind == TGraphicKind::Jpeg || kind == TGraphicKind::Png; }

// What the browser made of `file`: its pixels, or nothing when it could not
// decode it. Replaces what was handed over before.
void HandOverDecodedPicture(std::span<const std::uint8_t> file, std::optional<BrowserDecodedPicture> picture);

}  // namespace tamarell
