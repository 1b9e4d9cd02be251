/*
 * Supplies the tests from which the bitmap checkers build their verdicts. ReadBitmapFields has to
 * come first, because the other tests work on the fields it fills. An empty verdict means the rule
 * is kept, so a caller returns as soon as one holds text.
 */
#include "targets/LoaderRules.h"

#include "raster/BorderRaster.h"
#include "targets/BorderBitmap.h"
#include "targets/BorderPalette.h"
#include "targets/LittleEndian.h"

namespace tamarell {

using namespace bmp;

Verdict Broken(std::string rule, std::string what) { return rule + ": " + what; }

std::string Count(std::size_t n)
{
    std::string digits = std::to_string(n);
    // Works from the right, so inserted commas do not shift the places still to come: 1234567
    // becomes 1234,567 and then 1,234,567. Stopping at 0 keeps 123 from getting a leading comma.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

Verdict ReadBitmapFields(std::span<const std::uint8_t> file, BitmapFields& fields)
{
    // The signature is tested before the length, so a short file of another kind is called no
    // bitmap rather than a cut-off one.
    if (file.size() < 2 || file[0] != 'B' || file[1] != 'M')
        return Broken("signature", "not a bitmap (no \"BM\")");
    // The field reads below depend on this length. On either refusal `fields` is left untouched.
    if (file.size() < kPaletteOffset)
        return Broken("file size", Count(file.size()) + " bytes, shorter than a bitmap's headers");
    fields.pixelOffset = Get32(file, kPixelOffsetOffset);
    fields.headerBytes = Get32(file, kHeaderSizeOffset);
    // Signed, because a negative height marks rows stored top-down.
    fields.width = static_cast<std::int32_t>(Get32(file, kWidthOffset));
    fields.height = static_cast<std::int32_t>(Get32(file, kHeightOffset));
    fields.planes = Get16(file, kPlanesOffset);
    fields.bitCount = Get16(file, kBitCountOffset);
    fields.compression = Get32(file, kCompressionOffset);
    return std::nullopt;
}

// Rows are padded to a multiple of four bytes: 257 pixels at 24 bits are 771 bytes and take 772.
// Width and height are read as unsigned, so callers rule out negative ones first.
Verdict PixelsInFile(std::span<const std::uint8_t> file, const BitmapFields& f)
{
    // Each factor is bounded by the file's size before they are multiplied,
    // so that a header claiming 2^31 columns cannot wrap the product.
    const std::uint64_t stride = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(f.width)) * f.bitCount + 31) / 32 * 4;
    const std::uint64_t rows = static_cast<std::uint32_t>(f.height);
    // 2^63 stands for an end that was not worked out. It exceeds the size of any real file, so the
    // test below refuses it, and the message then names no end.
    const std::uint64_t end = stride > file.size() || rows > file.size() ? std::uint64_t{1} << 63
                                                                         : f.pixelOffset + stride * rows;
    if (end > file.size())
        return Broken("file size", Count(file.size()) + " bytes, too short for the pixels its header describes" +
                                       (end < (std::uint64_t{1} << 63) ? " (they end at " + Count(end) + ")" : ""));
    return std::nullopt;
}

Verdict ExactSize(const BitmapFields& f)
{
    // Kept apart from the size test so that -192 is reported as a matter of row order.
    if (f.height < 0)
        return Broken("row order", "height " + std::to_string(f.height) + " is negative (rows top-down)");
    if (f.width != kRasterWidth || f.height != kRasterHeight)
        return Broken("size", std::to_string(f.width) + " x " + std::to_string(f.height) + ", not 256 x 192");
    return std::nullopt;
}

Verdict PaletteAtFixedOffset(std::span<const std::uint8_t> file, const BitmapFields& f)
{
    // The 14-byte file header and a 40-byte info header end at 54, which is 0x36; with a longer
    // header the palette would not start there.
    if (f.headerBytes != kInfoHeaderBytes)
        return Broken("header size", std::to_string(f.headerBytes) +
                                         " bytes, not 40 (the palette is read at 0x36 whatever it says)");
    // The least length is 54 + 256 * 4 = 1078 bytes.
    if (file.size() < kPaletteOffset + kPaletteColours * 4)
        return Broken("file size", Count(file.size()) + " bytes, too short for the 256-colour palette");
    return std::nullopt;
}

}  // namespace tamarell
