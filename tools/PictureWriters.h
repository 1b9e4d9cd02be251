// Writers of JPEG, icon and metafile files for test fixtures and fuzzing
// seeds: tiny pictures whose every byte we choose, valid or broken on
// purpose.
#pragma once

#include "pictures/Graphics.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

namespace tamarell::tools {

using Bytes = std::vector<std::uint8_t>;
using ColourAt = std::function<TColor(int x, int y)>;

// JPEG ----------------------------------------------------------------------

enum class JpegColour { Rgb, Grey, Cmyk };

struct JpegOptions {
    int quality = 100;
    bool progressive = false;
    // A legal progressive script of more than five hundred scans: every
    // coefficient of every component on its own, in three refinements.
    bool everyCoefficientScans = false;
    JpegColour colour = JpegColour::Rgb;
};

// A JPEG file of the colours `colourAt` gives (CMYK files are written as
// Adobe does, inverted, with its marker).
Bytes MakeJpeg(int width, int height, const ColourAt& colourAt, const JpegOptions& options = {});

// The same file claiming another size in its frame header.
Bytes WithJpegSize(Bytes jpeg, std::uint16_t width, std::uint16_t height);

// PNG -----------------------------------------------------------------------

// A true-colour PNG with alpha (straight), stored without compression.
Bytes MakePng(int width, int height, const std::function<std::uint32_t(int x, int y)>& rgbaAt);

// Any kind of PNG, written by libpng: `colourType` and `bitDepth` as the
// format numbers them (0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGB and
// alpha; 1, 2, 4, 8 or 16 bits a sample as the type allows).
struct PngLayout {
    int width = 1;
    int height = 1;
    int colourType = 6;
    int bitDepth = 8;
    bool interlaced = false;
    // For palette pictures; alpha in bits 24-31 becomes a transparency chunk
    // when `paletteAlpha` is set.
    std::vector<TColor> palette = {};
    bool paletteAlpha = false;
    // A transparency chunk naming the grey or RGB samples that are clear.
    std::vector<std::uint16_t> colourKey = {};
    // The stored samples of each pixel, one a channel (a palette index for
    // palette pictures).
    std::function<std::vector<std::uint16_t>(int x, int y)> samplesAt = {};
};

Bytes WritePng(const PngLayout& layout);

// WebP ----------------------------------------------------------------------

// A still WebP file of the colours and straight alpha `rgbaAt` gives, written
// by libwebp: lossless, or lossy at `quality` (0 to 100).
struct WebpOptions {
    bool lossless = true;
    float quality = 90;
};
Bytes MakeWebp(int width, int height, const std::function<std::uint32_t(int x, int y)>& rgbaAt,
               const WebpOptions& options = {});

// A lossless file (from MakeWebp) claiming another size in its header.
Bytes WithWebpSize(Bytes webp, int width, int height);

// GIF -----------------------------------------------------------------------

// A GIF file written by giflib: a screen of width x height, and `frames`
// frames that each cover the rectangle at (left, top) of frameWidth x
// frameHeight (0: the screen's size), frame f's pixel (x, y) of colour
// index indexAt(f, x, y) in `palette` (a power of two, 2 to 256 colours),
// index `transparent` clear when it is not -1.
struct GifLayout {
    int width = 1;
    int height = 1;
    std::vector<TColor> palette = {RGB(0, 0, 0), RGB(255, 255, 255)};
    int transparent = -1;
    bool interlaced = false;
    bool localPalette = false;  // the palette with each frame rather than the file
    int frames = 1;
    int left = 0, top = 0, frameWidth = 0, frameHeight = 0;
    std::function<int(int frame, int x, int y)> indexAt = [](int, int, int) { return 0; };
};
Bytes WriteGif(const GifLayout& layout);

// Icons ---------------------------------------------------------------------

struct IconImage {
    int width = 1;
    int height = 1;
    int bitCount = 32;                  // 1, 4, 8, 16, 24 or 32
    std::vector<TColor> palette = {};  // for 8 bits or fewer
    // The stored value of each pixel: a palette index, a 5-5-5 word, or
    // 0xAABBGGRR for 24 and 32 bits (alpha written for 32 bits only).
    std::function<std::uint32_t(int x, int y)> pixelAt = {};
    // Pixels the AND mask marks transparent; none when empty.
    std::function<bool(int x, int y)> maskedAt = {};
    bool withMask = true;
    Bytes png = {};  // when not empty, the image is stored as these bytes instead
    // What the directory claims, when it should differ from the image.
    std::optional<std::uint8_t> directoryWidth = {}, directoryHeight = {};
};

Bytes MakeIcon(const std::vector<IconImage>& images);

// Metafiles -----------------------------------------------------------------

// Records are added in order; Finish() appends the end record and fills in
// the header's totals.
class EmfWriter {
public:
    struct Rect {
        std::int32_t left, top, right, bottom;
    };
    // `frame` in 0.01 mm; the reference device is `devicePixels` wide and
    // high on `deviceMillimetres`.
    EmfWriter(Rect bounds, Rect frame, std::int32_t devicePixelsX = 1024, std::int32_t devicePixelsY = 768,
              std::int32_t deviceMillimetresX = 320, std::int32_t deviceMillimetresY = 240);
    // A record of `type` whose parameters are these 32-bit words.
    EmfWriter& Record(std::uint32_t type, std::initializer_list<std::uint32_t> words);
    EmfWriter& Record(std::uint32_t type, const std::vector<std::uint32_t>& words);
    Bytes Finish();

private:
    Bytes bytes_;
    std::uint32_t records_ = 1;
};

struct PlaceableHeader {
    std::int16_t left = 0, top = 0, right = 0, bottom = 0;
    std::uint16_t unitsPerInch = 96;
};

class WmfWriter {
public:
    explicit WmfWriter(std::optional<PlaceableHeader> placeable, std::uint16_t objectSlots = 8);
    // A record of `function` whose parameters are these 16-bit words.
    WmfWriter& Record(std::uint16_t function, std::initializer_list<std::uint16_t> words);
    WmfWriter& Record(std::uint16_t function, const std::vector<std::uint16_t>& words);
    Bytes Finish();

private:
    Bytes bytes_;
    std::size_t headerAt_ = 0;
    std::uint32_t largestRecord_ = 3;
};

}  // namespace tamarell::tools
