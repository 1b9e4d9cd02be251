// Loads the input as a picture of one kind (TAMARELL_FUZZ_EXTENSION) and,
// when it is a bitmap, captures the border raster from it. Any failure must
// be one of our exceptions: a crash, a leak, a hang or an allocation beyond
// the picture limits is a finding.
#include "platform/Exception.h"
#include "platform/Picture.h"
#include "raster/BorderRaster.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tamarell::TImage image;
    try {
        image.Picture.LoadFromBytes(TAMARELL_FUZZ_EXTENSION, {data, size});
    } catch (const tamarell::Exception&) {
        return 0;
    }
    if (image.Picture.Width() <= 0 || image.Picture.Height() <= 0)
        __builtin_trap();  // a loaded picture always has a size
    if (image.Picture.Bitmap()) {
        const tamarell::BorderRaster raster = tamarell::CaptureBorderRaster(image);
        for (std::uint16_t word : raster) {
            if ((word & 0x8000) == 0)
                __builtin_trap();
        }
    }
    return 0;
}
