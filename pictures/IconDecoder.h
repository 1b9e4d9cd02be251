// Icon files (.ico).
#pragma once

#include "pictures/Graphics.h"
#include "pictures/PictureDecoders.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace tamarell {

// Decodes the one image of an icon file that is shown: the image the
// directory lists nearest to 32 x 32 pixels (the size of a standard icon;
// the larger one on a tie, then the one with more colours, then the first).
// Device-independent images are preferred to PNG ones, which are chosen only
// when the file holds nothing else.
//
// A device-independent image may have 1, 4, 8, 16, 24 or 32 bits a pixel,
// uncompressed, with its AND mask behind it (a missing mask leaves every
// pixel opaque). A 32-bit image carries its own alpha; if every alpha byte
// is zero the mask decides instead, as it does for the other depths. A PNG
// image is kept as bytes for the window to draw (see TIcon) after its
// signature and header are checked; it may be at most 1024 pixels a side.
// Its pixels are decoded by `decoders.png`; when that fails they stay
// transparent and the icon still loads.
//
// Raises EInvalidGraphic("Icon image is not valid") for anything else,
// including a directory entry that points outside the file and an image more
// than twice as wide or as high as its directory entry says (0 there meaning
// 256), which is refused before its pixels are decoded.
std::unique_ptr<TIcon> DecodeIcon(std::span<const std::uint8_t> file,
                                  const PictureDecoders& decoders = LibraryDecoders());

// The bytes of the PNG image DecodeIcon decodes from `file`, within it: what
// the web page has the browser decode before the icon is loaded. Nothing
// when the image shown is not stored as PNG or the file is not an icon.
std::optional<std::span<const std::uint8_t>> IconPngImage(std::span<const std::uint8_t> file);

}  // namespace tamarell
