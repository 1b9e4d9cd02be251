#include "targets/TwilightBorder.h"

#include "platform/Colour15.h"
#include "platform/PngDecoder.h"
#include "platform/PngWriter.h"
#include "targets/LoaderRules.h"

namespace tamarell {

Bytes EncodeTwilightBorder(const BorderRaster& raster, PaletteRemap)
{
    RgbPicture picture;
    picture.width = kRasterWidth;
    picture.height = kRasterHeight;
    picture.rgb.reserve(raster.size() * 3);
    for (std::uint16_t word : raster) {
        const Colour15 colour = Colour15::OfWord(word);
        picture.rgb.push_back(StoredLevel(colour.red));
        picture.rgb.push_back(StoredLevel(colour.green));
        picture.rgb.push_back(StoredLevel(colour.blue));
    }
    return EncodePng(picture);
}

Verdict CheckTwilightBorder(std::span<const std::uint8_t> file)
{
    const std::optional<PngHeaderSize> size = ReadPngHeaderSize(file);
    if (!size)
        return Broken("signature", "not a PNG picture");
    if (size->width != kRasterWidth || size->height != kRasterHeight)
        return Broken("size", std::to_string(size->width) + " x " + std::to_string(size->height) + ", not 256 x 192");
    if (file.size() > kTwilightMaxFileBytes)
        return Broken("file size", Count(file.size()) + " bytes, more than the " + Count(kTwilightMaxFileBytes) +
                                       " the menu reads (the rest is cut)");
    try {
        DecodePng(file);
    } catch (const std::exception&) {
        return Broken("contents", "the PNG picture does not decode");
    }
    return std::nullopt;
}

}  // namespace tamarell
