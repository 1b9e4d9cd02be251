/*
 * Lays down a counting byte pattern, then stamps fixed words over it in order: entry word,
 * pointer, markers, so a later marker wins where two overlap.
 */
#include "tools/TemplateWriter.h"

#include "builder/BorderCartridge.h"

namespace tamarell::tools {

std::vector<std::uint8_t> MakeTemplate(std::size_t length, const std::vector<std::size_t>& markers)
{
    CartridgeImage image(length);
    for (std::size_t i = 0; i < length; ++i)
        image[i] = static_cast<std::uint8_t>(i * 31 + 7);
    auto put = [&](std::size_t offset, std::uint32_t value) {
        // A word that would pass the end is left out whole.
        if (offset + 4 <= length)
            PutLong(image, offset, value);
    };
    put(kEntryWordOffset, kFixtureEntryWord);
    put(kRelocationPointerOffset, kCartridgeBusBase + kRelocatedOffset);
    for (std::size_t marker : markers) {
        put(marker, kImageMarkerFirst);
        put(marker + 4, kImageMarkerSecond);
    }
    return image;
}

// The marker takes 0x200 to 0x207.
std::vector<std::uint8_t> MakeRasterTemplate() { return MakeTemplate(0x208 + kRasterBytes, {0x200}); }

}  // namespace tamarell::tools
