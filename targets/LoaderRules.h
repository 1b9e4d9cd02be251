// What the loaders' checkers share: how a broken rule is worded, and the
// header fields and rules of the bitmap loaders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tamarell {

// "rule: what is wrong", or nothing when the loader shows the file.
using Verdict = std::optional<std::string>;

Verdict Broken(std::string rule, std::string what);

// n with a comma between each group of three digits: "13,312".
std::string Count(std::size_t n);

struct BitmapFields {
    std::uint32_t pixelOffset;
    std::uint32_t headerBytes;
    std::int32_t width;
    std::int32_t height;
    std::uint32_t planes;
    std::uint32_t bitCount;
    std::uint32_t compression;
};

// The fields every bitmap loader reads, or what keeps a file from being a
// bitmap at all ("signature", "file size").
Verdict ReadBitmapFields(std::span<const std::uint8_t> file, BitmapFields& fields);

// Whether the file holds every pixel row its header describes ("file size").
// A header claiming 2^31 columns is refused, never wrapped.
Verdict PixelsInFile(std::span<const std::uint8_t> file, const BitmapFields& f);

// Exactly 256 x 192 and bottom-up ("row order", "size").
Verdict ExactSize(const BitmapFields& f);

// A loader that reads the 256-colour palette at 0x36 whatever the header
// says needs a 40-byte header and the whole palette ("header size",
// "file size").
Verdict PaletteAtFixedOffset(std::span<const std::uint8_t> file, const BitmapFields& f);

}  // namespace tamarell
