/*
 * Enlarges a screen's pixels into an RGB picture and writes it out as a PNG. Both Make functions
 * hand PreviewOf a callback that yields one channel of one screen pixel, from border rasters or
 * from a true-colour image, and PreviewOf does the scaling, dimming and outlining. TPreviewFile
 * encodes the result into its output and then commits it.
 */
#include "raster/Preview.h"

#include "files/Exception.h"
#include "raster/Dither.h"

namespace tamarell {
namespace {

constexpr int kChannels = 3;
// The game's area is shown at this fraction of its brightness.
constexpr unsigned kGameAreaDimming = 3;
constexpr std::uint8_t kOutline = 0xE0;

// The screen at `scale`, each pixel's channels as `shown(at, channel)` gives
// them, the game's area marked.
template <typename Shown>
RgbPicture PreviewOf(const Screen& screen, int scale, bool markGame, Shown shown)
{
    // right and bottom are the last column and row inside the area, hence the - 1. At scale 3, a
    // left of 8 is outlined at x = 24 and a right of 247 at x = 743.
    const int left = screen.gameLeft, top = screen.gameTop;
    const int right = left + screen.gameWidth - 1, bottom = top + screen.gameHeight - 1;
    RgbPicture picture;
    picture.width = screen.width * scale;
    picture.height = screen.height * scale;
    picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * kChannels);
    for (int y = 0; y < picture.height; ++y) {
        const int screenY = y / scale;
        std::uint8_t* out = picture.rgb.data() + static_cast<std::size_t>(y) * picture.width * kChannels;
        for (int x = 0; x < picture.width; ++x) {
            const int screenX = x / scale;
            // Row-major index of the screen pixel; it is the same for the whole scale x scale
            // square.
            const std::size_t at = static_cast<std::size_t>(screenY) * screen.width + screenX;
            const bool inGame = !screen.InBorderStrips(screenX, screenY);
            // The outline is one preview pixel wide at any scale: the
            // outermost pixels of the game area's edge squares.
            const bool outline = markGame && inGame &&
                                 ((screenX == left && x % scale == 0) || (screenX == right && x % scale == scale - 1) ||
                                  (screenY == top && y % scale == 0) || (screenY == bottom && y % scale == scale - 1));
            for (int channel = 0; channel < kChannels; ++channel) {
                // Dimming truncates, so 200 becomes 66; the outline replaces the dimmed value and
                // keeps its own brightness.
                unsigned value = shown(at, channel);
                if (markGame && inGame)
                    value /= kGameAreaDimming;
                *out++ = outline ? kOutline : static_cast<std::uint8_t>(value);
            }
        }
    }
    return picture;
}

}  // namespace

RgbPicture MakeBorderPreview(std::span<const BorderRaster> frames, int scale, bool markGame)
{
    const auto frameCount = static_cast<unsigned>(frames.size());
    return PreviewOf(kDsScreen, scale, markGame, [&](std::size_t at, int channel) {
        unsigned sum = 0;
        for (const BorderRaster& frame : frames)
            sum += ShownLevel(LevelOf(frame[at], channel));
        // Adding half the divisor rounds to nearest: levels 100 and 101 give (201 + 1) / 2 = 101.
        // The frame count is the divisor, so frames must not be empty.
        return (sum + frameCount / 2) / frameCount;
    });
}

RgbPicture MakeScreenPreview(const ScreenImage& image, int scale, bool markGame)
{
    // PreviewOf derives its indexes from the screen's size alone, so a shorter pixel vector would
    // be read past its end.
    if (image.pixels.size() != image.screen->Pixels())
        throw EInvalidOperation("The picture does not fill its screen");
    return PreviewOf(*image.screen, scale, markGame, [&](std::size_t at, int channel) {
        // Channel 0 is the lowest byte: 0x332211 gives 0x11, 0x22, 0x33.
        return static_cast<unsigned>(image.pixels[at] >> (8 * channel) & 0xFF);
    });
}

void TPreviewFile::Write(std::span<const BorderRaster> frames, int scale)
{
    output_.Append(EncodePng(MakeBorderPreview(frames, scale)));
    output_.Commit();
}

void TPreviewFile::Write(const ScreenImage& image, int scale)
{
    // An image that does not fill its screen throws here, before Commit is reached.
    output_.Append(EncodePng(MakeScreenPreview(image, scale)));
    output_.Commit();
}

void WriteBorderPreview(const std::filesystem::path& name, std::span<const BorderRaster> frames, int scale,
                        std::span<const ProtectedInput> inputs)
{
    TPreviewFile(name, inputs).Write(frames, scale);
}

}  // namespace tamarell

namespace tamarell {

void WriteScreenPreview(const std::filesystem::path& name, const ScreenImage& image, int scale,
                        std::span<const ProtectedInput> inputs)
{
    // The constructor runs before Write, so a refused name is reported ahead of a wrongly sized
    // image.
    TPreviewFile(name, inputs).Write(image, scale);
}

}  // namespace tamarell
