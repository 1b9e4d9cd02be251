// Splits the input into a template, a loader and a bitmap picture and
// assembles a cartridge from them. Besides crashing, the assembly must keep
// its promises: refuse with our exception, copy a chained template whole, or
// give an output that starts with the patched template and carries "PASS".
//
// Input: 4 bytes template length, 2 bytes loader length (both little-endian,
// cut to what is there), then the template, the loader and the picture.
#include "builder/BorderCartridge.h"
#include "files/Exception.h"
#include "pictures/Picture.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tamarell;
    if (size < 6)
        return 0;
    std::span<const std::uint8_t> input(data, size);
    std::size_t templateBytes = GetLong(input, 0);
    std::size_t loaderBytes = input[4] | input[5] << 8;
    input = input.subspan(6);
    templateBytes = std::min(templateBytes, input.size());
    const auto templateImage = input.first(templateBytes);
    input = input.subspan(templateBytes);
    loaderBytes = std::min(loaderBytes, input.size());
    const auto loader = input.first(loaderBytes);
    const auto picture = input.subspan(loaderBytes);

    TImage image;
    try {
        image.Picture.LoadFromBytes("bmp", picture);
    } catch (const Exception&) {
        // No picture: the raster comes out white.
    }
    const BorderRaster raster = CaptureBorderRaster(image.Picture);

    CartridgeImage output;
    try {
        output = AssembleBorderCartridge(templateImage, loader, raster);
    } catch (const Exception&) {
        return 0;
    }
    if (IsChainedTemplate(templateImage)) {
        if (!std::equal(output.begin(), output.end(), templateImage.begin(), templateImage.end()))
            __builtin_trap();
        return 0;
    }
    const std::size_t chainOffset = (templateBytes & ~std::size_t{3}) + 4;
    if (output.size() < 2 * chainOffset || std::memcmp(output.data() + kGameCodeOffset, "PASS", 4) != 0 ||
        GetLong(output, kEntryWordOffset) != (0xEA000000 | (chainOffset - kBranchBase) / 4))
        __builtin_trap();
    return 0;
}
