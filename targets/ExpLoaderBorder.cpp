/*
 * Writes a raster as a 24-bit bitmap and judges whether a given file is a bitmap the loader can
 * show. The encoder supplies only the pixel rows and leaves the rest of the file to
 * WriteBorderBitmap. The checker reads the header fields first, tests them in turn and returns the
 * first broken rule, accepting larger pictures and 8-bit files that the encoder does not write.
 */
#include "targets/ExpLoaderBorder.h"

#include "pictures/Colour15.h"
#include "targets/BorderBitmap.h"
#include "targets/LoaderRules.h"

namespace tamarell {

using namespace bmp;

Bytes EncodeTrueColourBitmapBorder(const BorderRaster& raster)
{
    return WriteBorderBitmap(24, 0, [&](int y, std::uint8_t* row) {
        for (int x = 0; x < kRasterWidth; ++x) {
            const Colour15 colour = Colour15::OfWord(raster[static_cast<std::size_t>(y) * kRasterWidth + x]);
            // Bitmap pixels are stored blue first: pixel 2 fills bytes 6 (blue), 7 (green) and 8
            // (red).
            row[3 * x] = StoredLevel(colour.blue);
            row[3 * x + 1] = StoredLevel(colour.green);
            row[3 * x + 2] = StoredLevel(colour.red);
        }
    });
}

Verdict CheckExpLoaderBorder(std::span<const std::uint8_t> file, const PictureDecoders&)
{
    BitmapFields f{};
    if (Verdict broken = ReadBitmapFields(file, f))
        return broken;
    // Tested before the size, or a top-down height of -192 would be reported as too small.
    if (f.height < 0)
        return Broken("row order", "height " + std::to_string(f.height) + " is negative (rows top-down)");
    if (f.width < kRasterWidth || f.height < kRasterHeight)
        return Broken("size", std::to_string(f.width) + " x " + std::to_string(f.height) +
                                  ", smaller than 256 x 192");
    if (f.bitCount != 8 && f.bitCount != 24)
        return Broken("depth", std::to_string(f.bitCount) + " bits per pixel, not 8 or 24");
    if (f.compression != kNoCompression)
        return Broken("compression", std::to_string(f.compression) + ", not 0");
    if (f.planes != 1)
        return Broken("planes", std::to_string(f.planes) + ", not 1");
    // Only 8-bit files need the exact 40-byte header, because their palette is read at a fixed
    // place.
    if (f.bitCount == 8) {
        if (Verdict broken = PaletteAtFixedOffset(file, f))
            return broken;
    } else if (f.headerBytes < kInfoHeaderBytes) {
        return Broken("header size", std::to_string(f.headerBytes) + " bytes, not 40 or more");
    }
    return PixelsInFile(file, f);
}

}  // namespace tamarell
