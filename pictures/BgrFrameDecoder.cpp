#include "pictures/BgrFrameDecoder.h"

#include "files/Exception.h"

namespace tamarell {

std::unique_ptr<TBitmap> DecodeBgrFrame(std::span<const std::uint8_t> file)
{
    // The buffer's length is fixed: any other is not a frame of this screen.
    if (file.size() != kBgrFrameBytes)
        throw EInvalidGraphic("Frame buffer file is not valid");
    auto bitmap = std::make_unique<TBitmap>(kBgrFrameWidth, kBgrFrameHeight);
    for (int y = 0; y < kBgrFrameHeight; ++y) {
        std::uint32_t* row = bitmap->ScanLine(y);
        for (int x = 0; x < kBgrFrameWidth; ++x) {
            const std::size_t at = BgrPixelOffset(x, y);
            row[x] = RGB(file[at + kBgrRedByte], file[at + kBgrGreenByte], file[at + kBgrBlueByte]);
        }
    }
    return bitmap;
}

}  // namespace tamarell
