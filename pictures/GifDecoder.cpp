#include "pictures/GifDecoder.h"

#include "files/Exception.h"
#include "pictures/PictureLibrary.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace tamarell {
namespace {

// giflib's functions that the decoder calls.
#define TAMARELL_GIF_FUNCTIONS(X) \
    X(DGifCloseFile) \
    X(DGifGetExtension) \
    X(DGifGetExtensionNext) \
    X(DGifGetImageDesc) \
    X(DGifGetLine) \
    X(DGifGetRecordType) \
    X(DGifOpen)
TAMARELL_GIF_FUNCTIONS(TAMARELL_LIBRARY_POINTER)

// Opens giflib on the first picture that needs it (PictureLibrary.h).
TAMARELL_LIBRARY_OPENER(OpenGiflib, kGifLibrary, "GIF pictures", TAMARELL_GIF_FUNCTIONS)

[[noreturn]] void NotValid() { throw EInvalidGraphic("GIF image is not valid"); }

struct Reading {
    std::span<const std::uint8_t> file;
    std::size_t at = 0;
};

int ReadBytes(GifFileType* gif, GifByteType* buffer, int wanted)
{
    auto* reading = static_cast<Reading*>(gif->UserData);
    const std::size_t count = std::min(static_cast<std::size_t>(std::max(wanted, 0)), reading->file.size() - reading->at);
    if (count > 0)  // an empty file has no data pointer to copy from
        std::memcpy(buffer, reading->file.data() + reading->at, count);
    reading->at += count;
    return static_cast<int>(count);
}

// Closes the file however the decoding ends.
struct GifCloser {
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

// The first frame's graphic control: its transparent colour index, or -1.
// Skips every extension's blocks.
int ReadExtension(GifFileType* gif, int transparent)
{
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
        NotValid();
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
        transparent = (block[1] & 0x01) ? block[4] : -1;
    while (block) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
            NotValid();
    }
    return transparent;
}

// The rows of an interlaced frame in the order they are stored: every eighth
// from 0, every eighth from 4, every fourth from 2, every second from 1.
std::vector<int> RowOrder(int height, bool interlaced)
{
    std::vector<int> rows;
    if (!interlaced) {
        for (int y = 0; y < height; ++y)
            rows.push_back(y);
        return rows;
    }
    for (auto [start, step] : {std::pair{0, 8}, std::pair{4, 8}, std::pair{2, 4}, std::pair{1, 2}})
        for (int y = start; y < height; y += step)
            rows.push_back(y);
    return rows;
}

}  // namespace

std::unique_ptr<TPngImage> DecodeGif(std::span<const std::uint8_t> file)
{
    OpenGiflib();
    Reading reading{file};
    int error = 0;
    GifHandle gif(DGifOpen(&reading, ReadBytes, &error));
    if (!gif)
        NotValid();
    const std::uint64_t width = static_cast<std::uint64_t>(std::max(gif->SWidth, 0));
    const std::uint64_t height = static_cast<std::uint64_t>(std::max(gif->SHeight, 0));
    if (width == 0 || height == 0)
        NotValid();
    if (width * height > kMaxPicturePixels)
        throw EInvalidGraphic("GIF image is too large (" + std::to_string(width) + " x " + std::to_string(height) +
                              " pixels): " + MostPixelsWords());

    int transparent = -1;
    while (true) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR)
            NotValid();
        if (record == EXTENSION_RECORD_TYPE) {
            transparent = ReadExtension(gif.get(), transparent);
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE)
            NotValid();  // the end, or anything else, before a frame
        break;
    }
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
        NotValid();
    const GifImageDesc& frame = gif->Image;
    const ColorMapObject* palette = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (!palette || frame.Width <= 0 || frame.Height <= 0)
        NotValid();
    // A frame is decoded whole even where it passes the screen: its size is
    // held to the same limit, or a small file could ask for billions of pixels.
    if (static_cast<std::uint64_t>(frame.Width) * static_cast<std::uint64_t>(frame.Height) > kMaxPicturePixels)
        throw EInvalidGraphic("GIF image is too large (a frame of " + std::to_string(frame.Width) + " x " +
                              std::to_string(frame.Height) + " pixels): " + MostPixelsWords());

    // Clear where the frame does not reach.
    auto picture = std::make_unique<TPngImage>(static_cast<int>(width), static_cast<int>(height));
    std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
    for (int row : RowOrder(frame.Height, frame.Interlace)) {
        if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR)
            NotValid();
        const int y = frame.Top + row;
        if (y < 0 || y >= gif->SHeight)
            continue;
        std::uint32_t* target = picture->ScanLine(y);
        for (int i = 0; i < frame.Width; ++i) {
            const int x = frame.Left + i;
            const int index = line[static_cast<std::size_t>(i)];
            if (x < 0 || x >= gif->SWidth || index == transparent)
                continue;
            if (index >= palette->ColorCount) {
                target[x] = 0xFF000000u;  // as browsers show an index past the palette: black
                continue;
            }
            const GifColorType& c = palette->Colors[index];
            target[x] = RGB(c.Red, c.Green, c.Blue) | 0xFF000000u;
        }
    }
    return picture;
}

}  // namespace tamarell
