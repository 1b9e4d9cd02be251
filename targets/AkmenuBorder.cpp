#include "targets/AkmenuBorder.h"

#include "pictures/Colour15.h"
#include "targets/BorderBitmap.h"
#include "targets/LittleEndian.h"
#include "targets/LoaderRules.h"

namespace tamarell {

using namespace bmp;

Bytes EncodeX1r5g5b5BitmapBorder(const BorderRaster& raster)
{
    // The X1R5G5B5 word is the console's own colour word: red and blue
    // trade places.
    return WriteBorderBitmap(16, 0, [&](int y, std::uint8_t* row) {
        for (int x = 0; x < kRasterWidth; ++x) {
            const Colour15 colour = Colour15::OfWord(raster[static_cast<std::size_t>(y) * kRasterWidth + x]);
            const Colour15 swapped{colour.blue, colour.green, colour.red};
            const std::uint16_t stored = swapped == Colour15{} ? 0 : swapped.OpaqueWord();
            row[2 * x] = static_cast<std::uint8_t>(stored);
            row[2 * x + 1] = static_cast<std::uint8_t>(stored >> 8);
        }
    });
}

Verdict CheckAkmenuBorder(std::span<const std::uint8_t> file, const PictureDecoders&)
{
    BitmapFields f{};
    if (Verdict broken = ReadBitmapFields(file, f))
        return broken;
    if (Verdict broken = ExactSize(f))
        return broken;
    if (f.bitCount != 16)
        return Broken("depth", std::to_string(f.bitCount) + " bits per pixel, not 16 (shown as garbage)");
    // The menu takes the words as X1R5G5B5 whatever the header says; bit
    // fields that say the same are as good as none.
    constexpr std::uint32_t kMasks555[] = {0x7C00, 0x03E0, 0x001F};
    const bool masks555 = f.compression == kBitFields && f.headerBytes >= kInfoHeaderBytes &&
                          file.size() >= kPaletteOffset + kBitFieldMasksBytes &&
                          Get32(file, kPaletteOffset) == kMasks555[0] && Get32(file, kPaletteOffset + 4) == kMasks555[1] &&
                          Get32(file, kPaletteOffset + 8) == kMasks555[2];
    if (f.compression != kNoCompression && !masks555)
        return Broken("compression", std::to_string(f.compression) + ", not 0 (X1R5G5B5)");
    return PixelsInFile(file, f);
}

}  // namespace tamarell
