// The EXIF orientation of a photo: how the stored pixels turn to stand as
// the camera held them, which photo viewers and browsers apply before they
// show it.
#pragma once

#include "pictures/Graphics.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace tamarell {

// 1 to 8 as EXIF numbers them: 1 as stored, 2 mirrored left to right, 3
// turned half round, 4 mirrored top to bottom, 5 mirrored along the
// top-left to bottom-right diagonal, 6 turned a quarter clockwise, 7
// mirrored along the other diagonal, 8 turned a quarter anticlockwise.
inline constexpr int kUprightOrientation = 1;

// The orientation in an EXIF block (a TIFF header and its first directory,
// either byte order); 1 when it has none or the block is broken.
int ExifBlockOrientation(std::span<const std::uint8_t> tiff);
// The orientation of the first EXIF block of a JPEG file (an APP1 segment
// before its first scan) or of a PNG file (its eXIf chunk); 1 for any other
// file, and where there is none or it cannot be read.
int JpegOrientation(std::span<const std::uint8_t> file);
int PngOrientation(std::span<const std::uint8_t> file);
// A JPEG file's size as its frame header gives it, read without decoding,
// as it is shown: width and height swapped where its orientation turns it a
// quarter. Nothing for another file, or where no frame header comes whole
// before the first scan.
std::optional<ShownSize> JpegShownSize(std::span<const std::uint8_t> file);
// A WebP file's, from its EXIF chunk (an extended file's metadata).
int WebpOrientation(std::span<const std::uint8_t> file);
// The orientation of a JPEG, PNG, WebP or TIFF file (a TIFF file's first
// directory's Orientation tag), told by its signature; 1 for any other: an
// AVIF or HEIC file's turning is in its irot and imir properties, which its
// decoder applies.
int PictureOrientation(std::span<const std::uint8_t> file);

// Whether the orientation turns the picture a quarter, so that its width
// is shown as its height (5 to 8).
constexpr bool QuarterTurned(int orientation) { return orientation >= 5 && orientation <= 8; }

// The picture as a viewer shows it: a new picture of the same kind, turned
// or mirrored as `orientation` says (5 to 8 swap its width and height).
// JPEG and PNG pictures only; any other graphic, and orientation 1, comes
// back as it was.
std::unique_ptr<TGraphic> Upright(std::unique_ptr<TGraphic> graphic, int orientation);

}  // namespace tamarell
