/*
 * Writes an indexed border as an 8-bit bitmap with its palette, and checks a file against the
 * loader's stricter bitmap rules. The encoder lets WriteBorderBitmap lay out the file and place
 * the index rows, then fills the palette in the finished bytes. The checker returns the first
 * broken rule.
 */
#include "targets/GbaRunner3Border.h"

#include "pictures/Colour15.h"
#include "targets/BorderBitmap.h"
#include "targets/LoaderRules.h"

#include <algorithm>

namespace tamarell {

using namespace bmp;

Bytes EncodePaletteBitmapBorder(const IndexedBorder& indexed)
{
    Bytes bytes = WriteBorderBitmap(8, kPaletteColours, [&](int y, std::uint8_t* row) {
        std::copy_n(indexed.indexes.begin() + static_cast<std::ptrdiff_t>(y) * kRasterWidth, kRasterWidth, row);
    });
    for (std::size_t i = 0; i < kPaletteColours; ++i) {
        const Colour15 colour = Colour15::OfWord(indexed.palette[i]);
        // Palette entries are four bytes apart, so entry 5 starts 20 bytes after kPaletteOffset.
        // The fourth byte stays as WriteBorderBitmap left it.
        std::uint8_t* entry = bytes.data() + kPaletteOffset + 4 * i;
        entry[0] = StoredLevel(colour.blue);
        entry[1] = StoredLevel(colour.green);
        entry[2] = StoredLevel(colour.red);
    }
    return bytes;
}

Verdict CheckGbaRunner3Border(std::span<const std::uint8_t> file, const PictureDecoders&)
{
    BitmapFields f{};
    if (Verdict broken = ReadBitmapFields(file, f))
        return broken;
    // Runs before PixelsInFile, which takes width and height as unsigned.
    if (Verdict broken = ExactSize(f))
        return broken;
    if (f.bitCount != 8)
        return Broken("depth", std::to_string(f.bitCount) + " bits per pixel, not 8");
    if (f.compression != kNoCompression)
        return Broken("compression", std::to_string(f.compression) + ", not 0");
    if (Verdict broken = PaletteAtFixedOffset(file, f))
        return broken;
    return PixelsInFile(file, f);
}

}  // namespace tamarell
