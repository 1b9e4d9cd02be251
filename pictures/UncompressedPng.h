// PNG files written without a compression library: the image data goes in
// stored (uncompressed) deflate blocks, which every PNG reader inflates. The
// web edition, which has no zlib, writes its PNG files this way.
#pragma once

#include "files/FileRoutines.h"
#include "pictures/PngWriter.h"

namespace tamarell {

// The PNG file of the picture: 8-bit RGB, no interlacing, every row with
// filter type 0. It is three bytes a pixel and a little more: 147,726 bytes
// for the 256 x 192 screen.
Bytes EncodeUncompressedPng(const RgbPicture& picture);

}  // namespace tamarell
