// PNG pictures (.png), decoded with libpng.
#pragma once

#include "files/ByteReader.h"
#include "files/Exception.h"
#include "pictures/Graphics.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace tamarell {

// The eight bytes every PNG file begins with.
inline constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

inline bool HasPngSignature(std::span<const std::uint8_t> file)
{
    return file.size() >= kPngSignature.size() && std::equal(kPngSignature.begin(), kPngSignature.end(), file.begin());
}

// The size a PNG file's header gives, or nothing when the file does not
// begin with the signature and an IHDR chunk's type and size.
struct PngHeaderSize {
    std::uint32_t width;
    std::uint32_t height;
};
inline std::optional<PngHeaderSize> ReadPngHeaderSize(std::span<const std::uint8_t> file)
{
    constexpr std::size_t kIhdrTypeOffset = 12, kIhdrWidthOffset = 16, kIhdrHeightOffset = 20, kIhdrEnd = 24;
    if (file.size() < kIhdrEnd || !HasPngSignature(file) ||
        !std::equal(file.begin() + kIhdrTypeOffset, file.begin() + kIhdrWidthOffset, "IHDR"))
        return std::nullopt;
    const ByteReader header(file, [] { throw EInvalidGraphic("PNG image is not valid"); });
    return PngHeaderSize{header.BigU32(kIhdrWidthOffset), header.BigU32(kIhdrHeightOffset)};
}

// Decodes a PNG file of any colour type and bit depth, interlaced or not, to
// 8-bit red, green, blue and straight alpha: grey becomes equal channels, a
// palette its colours, 16-bit channels are scaled with rounding, and a
// transparency chunk becomes alpha. Pixels of a picture without transparency
// are opaque (alpha 255). The samples are given as stored: gamma and
// colour-profile chunks are left to ColourProfile.h.
//
// Raises EInvalidGraphic("PNG image is too large (W x H pixels; at most N are
// accepted)") for a picture of more than kMaxPicturePixels (N), or ("... at
// most 65535 a side are accepted)") with a side longer than kMaxPictureSide,
// before its pixels are allocated, and
// EInvalidGraphic("PNG image is not valid") for anything libpng refuses: a bad
// signature or header, a checksum error in a chunk the picture needs, image
// data that ends early or does not inflate.
//
// The rows are read one at a time straight into the picture (each pass of
// an interlaced file over the same rows), so that nothing but the picture
// grows with its height.
std::unique_ptr<TPngImage> DecodePng(std::span<const std::uint8_t> file);

// The picture of a PNG file that is not interlaced, kept as its file (a
// copy of the chunks its pixels need: the header, palette, transparency and
// image data, without the text, profiles and private chunks that may be
// most of the file) and decoded row by row, straight into the fit, each time it is
// drawn; its rows are DecodePng's. nullptr for an interlaced file, whose
// rows come whole only after its last pass. Raises DecodePng's refusals of
// the header; the image data is not read until the rows are, and raises
// "PNG image is not valid" there.
std::unique_ptr<TRowsGraphic> LoadPngRows(std::span<const std::uint8_t> file);

// The refusal of a picture over kMaxPicturePixels, for every PNG decoder.
inline EInvalidGraphic PngTooLarge(std::uint64_t width, std::uint64_t height)
{
    const bool side = width > kMaxPictureSide || height > kMaxPictureSide;
    const std::string size = "PNG image is too large (" + std::to_string(width) + " x " + std::to_string(height);
    if (side)
        return EInvalidGraphic(size + " pixels; at most " + std::to_string(kMaxPictureSide) + " a side are accepted)");
    return EInvalidGraphic(size + " pixels): " + MostPixelsWords());
}

}  // namespace tamarell
