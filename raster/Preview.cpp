/*
 * Enlarges border rasters into an RGB picture by walking the output pixel by pixel, mapping each
 * back to the raster square it came from and averaging the frames there. Both writing routines
 * pass through that picture, which is encoded as a PNG, appended to the output and then committed.
 */
#include "raster/Preview.h"

#include "raster/Dither.h"

namespace tamarell {
namespace {

constexpr int kChannels = 3;
// The game's area is shown at this fraction of its brightness.
constexpr unsigned kGameAreaDimming = 3;
constexpr std::uint8_t kOutline = 0xE0;

// The strips test comes first because the column and row comparisons alone also match border
// pixels in line with the game's edges.
bool OnGameOutline(int x, int y)
{
    const bool inside = !InBorderStrips(x, y);
    return inside && (x == kGameLeft || x == kGameLeft + kGameWidth - 1 || y == kGameTop ||
                      y == kGameTop + kGameHeight - 1);
}

}  // namespace

RgbPicture MakeBorderPreview(std::span<const BorderRaster> frames, int scale, bool markGame)
{
    RgbPicture picture;
    picture.width = kRasterWidth * scale;
    picture.height = kRasterHeight * scale;
    picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * kChannels);
    const auto frameCount = static_cast<unsigned>(frames.size());
    for (int y = 0; y < picture.height; ++y) {
        // Integer division repeats each raster row: at scale 3, rows 0 to 2 read raster row 0.
        const int screenY = y / scale;
        std::uint8_t* out = picture.rgb.data() + static_cast<std::size_t>(y) * picture.width * kChannels;
        for (int x = 0; x < picture.width; ++x) {
            const int screenX = x / scale;
            const std::size_t at = static_cast<std::size_t>(screenY) * kRasterWidth + screenX;
            // The outline is one preview pixel wide at any scale: the
            // outermost pixels of the game area's edge squares.
            const bool outline = markGame && OnGameOutline(screenX, screenY) &&
                                 ((screenX == kGameLeft && x % scale == 0) ||
                                  (screenX == kGameLeft + kGameWidth - 1 && x % scale == scale - 1) ||
                                  (screenY == kGameTop && y % scale == 0) ||
                                  (screenY == kGameTop + kGameHeight - 1 && y % scale == scale - 1));
            for (int channel = 0; channel < kChannels; ++channel) {
                unsigned sum = 0;
                for (const BorderRaster& frame : frames)
                    sum += ShownLevel(LevelOf(frame[at], channel));
                // Adding half the count rounds to nearest, halves up: a two-frame sum of 25 gives
                // (25 + 1) / 2 = 13. `frames` must not be empty, since its size is the divisor.
                unsigned shown = (sum + frameCount / 2) / frameCount;
                if (markGame && !InBorderStrips(screenX, screenY))
                    shown /= kGameAreaDimming;
                *out++ = outline ? kOutline : static_cast<std::uint8_t>(shown);
            }
        }
    }
    return picture;
}

void TPreviewFile::Write(std::span<const BorderRaster> frames, int scale)
{
    // Drawing and encoding finish before anything is appended, so an exception there never reaches
    // Commit.
    output_.Append(EncodePng(MakeBorderPreview(frames, scale)));
    output_.Commit();
}

void WriteBorderPreview(const std::filesystem::path& name, std::span<const BorderRaster> frames, int scale,
                        std::span<const ProtectedInput> inputs)
{
    // The temporary opens its output before Write draws anything, and is destroyed when this
    // statement ends.
    TPreviewFile(name, inputs).Write(frames, scale);
}

}  // namespace tamarell
