// GIF pictures (.gif), decoded with giflib. Read by the command line, which
// tells them by their bytes; the window does not read them.
#pragma once

#include "pictures/Graphics.h"

#include <cstdint>
#include <memory>
#include <span>

namespace tamarell {

// Decodes the first frame of a GIF file, still or animated, onto its logical
// screen as a browser shows it before any other frame: the frame's colours
// (its own palette, else the file's), interlaced or not, with its
// transparent colour and the screen around the frame clear. 8-bit red,
// green, blue and straight alpha, as a PNG picture is. No frame after the
// first is read, however many the file holds.
//
// Raises EInvalidGraphic("GIF image is too large (W x H pixels; at most N
// are accepted)") for a screen of more than kMaxPicturePixels (N), from its
// header, before its pixels are allocated, and
// EInvalidGraphic("GIF image is not valid") for a file giflib refuses, one
// without a frame or a palette, or one whose screen is empty.
std::unique_ptr<TPngImage> DecodeGif(std::span<const std::uint8_t> file);

}  // namespace tamarell
