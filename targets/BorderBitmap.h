// The bitmaps the loaders read: their header's layout, and a writer of the
// 256 x 192 bitmaps the encoders make.
#pragma once

#include "files/FileRoutines.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace tamarell {

// Offsets and values of the bitmap headers, as every bitmap loader reads them.
namespace bmp {
inline constexpr std::size_t kFileHeaderBytes = 14;
inline constexpr std::size_t kInfoHeaderBytes = 40;
// The palette of an 8-bit bitmap lies right after the 40-byte header; the
// loaders read it there whatever the header says.
inline constexpr std::size_t kPaletteOffset = kFileHeaderBytes + kInfoHeaderBytes;  // 0x36
inline constexpr std::size_t kSignatureOffset = 0x00;
inline constexpr std::size_t kFileSizeOffset = 0x02;
inline constexpr std::size_t kPixelOffsetOffset = 0x0A;
inline constexpr std::size_t kHeaderSizeOffset = 0x0E;
inline constexpr std::size_t kWidthOffset = 0x12;
inline constexpr std::size_t kHeightOffset = 0x16;
inline constexpr std::size_t kPlanesOffset = 0x1A;
inline constexpr std::size_t kBitCountOffset = 0x1C;
inline constexpr std::size_t kCompressionOffset = 0x1E;
inline constexpr std::size_t kImageSizeOffset = 0x22;
inline constexpr std::size_t kColoursUsedOffset = 0x2E;
inline constexpr std::uint32_t kNoCompression = 0;
inline constexpr std::uint32_t kBitFields = 3;
inline constexpr std::size_t kBitFieldMasksBytes = 12;
}  // namespace bmp

// A 256 x 192 bitmap of `bitCount` bits a pixel with rows bottom-up
// (positive height), a 40-byte header and `paletteColours` zeroed palette
// entries at bmp::kPaletteOffset for the caller to fill. `fill` writes row y
// (from the top) into its bytes, 256 * bitCount / 8 of them.
Bytes WriteBorderBitmap(int bitCount, std::size_t paletteColours,
                        const std::function<void(int y, std::uint8_t* row)>& fill);

}  // namespace tamarell
