/*
 * Lays out a whole bitmap file in one zeroed buffer, writes the header fields by offset, then has
 * the caller's callback fill each pixel row in place.
 */
#include "targets/BorderBitmap.h"

#include "raster/BorderRaster.h"
#include "targets/LittleEndian.h"

namespace tamarell {

using namespace bmp;

Bytes WriteBorderBitmap(int bitCount, std::size_t paletteColours,
                        const std::function<void(int y, std::uint8_t* row)>& fill)
{
    const std::size_t stride = static_cast<std::size_t>(kRasterWidth) * bitCount / 8;  // a multiple of 4
    // With 8 bits and 256 colours the pixels start at 54 + 1024 = 1078; with 16 bits and no
    // palette, at 54.
    const std::size_t pixelOffset = kPaletteOffset + paletteColours * 4;
    const std::size_t pixelBytes = stride * kRasterHeight;
    // Header fields not set below, and the palette, rely on this zero fill.
    Bytes bytes(pixelOffset + pixelBytes, 0);
    bytes[kSignatureOffset] = 'B';
    bytes[kSignatureOffset + 1] = 'M';
    Put32(bytes, kFileSizeOffset, static_cast<std::uint32_t>(bytes.size()));
    Put32(bytes, kPixelOffsetOffset, static_cast<std::uint32_t>(pixelOffset));
    Put32(bytes, kHeaderSizeOffset, kInfoHeaderBytes);
    Put32(bytes, kWidthOffset, kRasterWidth);
    Put32(bytes, kHeightOffset, kRasterHeight);
    Put16(bytes, kPlanesOffset, 1);
    Put16(bytes, kBitCountOffset, static_cast<std::uint32_t>(bitCount));
    Put32(bytes, kCompressionOffset, kNoCompression);
    Put32(bytes, kImageSizeOffset, static_cast<std::uint32_t>(pixelBytes));
    Put32(bytes, kColoursUsedOffset, static_cast<std::uint32_t>(paletteColours));
    // Row 0 lands last in the file, 191 strides past the first pixel byte, and row 191 lands
    // first.
    for (int y = 0; y < kRasterHeight; ++y)
        fill(y, bytes.data() + pixelOffset + static_cast<std::size_t>(kRasterHeight - 1 - y) * stride);
    return bytes;
}

}  // namespace tamarell
