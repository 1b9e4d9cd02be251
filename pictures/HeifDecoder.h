// AVIF and HEIC/HEIF pictures (.avif, .heic, .heif), decoded with libheif
// (AV1 through libaom, HEVC through libde265). Read by the command
// line, which tells them by their bytes; the window does not read them.
#pragma once

#include "pictures/Graphics.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace tamarell {

// The primary image of a HEIF file, turned and mirrored as its `irot` and
// `imir` properties say (and cropped to its `clap`), and its embedded ICC
// profile (empty when it has none), which is not applied here.
struct HeifPicture {
    std::unique_ptr<TPngImage> pixels;
    std::vector<std::uint8_t> iccProfile;
};

// At most this many items in a file: every tile of a grid is one, so this
// bounds the decoders a picture starts (a photo of 8192 x 8192 pixels in
// tiles of 256 x 256 has 1,024, and a phone's has a few hundred).
inline constexpr std::uint32_t kMaxHeifItems = 2048;

// Decodes the primary image of an AVIF or HEIC file (`kindName` is "AVIF"
// or "HEIC", for messages), still images only, to 8-bit red, green, blue
// and straight alpha (opaque where it has none), as a PNG picture is; deeper
// samples are scaled down. Its other images (thumbnails, depth maps, further
// frames) are not decoded.
//
// Raises, with the kind's name in front, EInvalidGraphic("... image is too
// large (W x H pixels; at most N are accepted)") for a picture of more than
// kMaxPicturePixels (N), EInvalidGraphic("... image is too large (I items;
// at most 2048 are accepted)") for a file of more items (a grid of that many
// tiles), both before anything is decoded, and EInvalidGraphic("... image is
// not valid") for anything libheif refuses.
HeifPicture DecodeHeif(std::span<const std::uint8_t> file, std::string_view kindName);

// The ICC profile of a HEIF file's primary image, read without decoding it;
// empty when it has none or libheif cannot read the file.
std::vector<std::uint8_t> HeifColourProfile(std::span<const std::uint8_t> file);

}  // namespace tamarell
