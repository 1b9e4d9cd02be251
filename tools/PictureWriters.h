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

// A PNG chunk: its length, type, data and checksum.
Bytes PngChunk(const char (&type)[5], const Bytes& data);

// A PNG as large as a photo, written fast: `rowAt(y)` gives row y's samples
// as the header's colour type and depth store them (no filter byte), and
// the rows are deflated one after another at zlib's `level` (1 fastest, 9
// smallest). `extra` (whole chunks, as PngChunk makes them) comes before the
// image data.
Bytes DeflatedPng(int width, int height, int colourType, int bitDepth, const std::function<Bytes(int y)>& rowAt,
                  const Bytes& extra = {}, int level = 1);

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

namespace tamarell::tools {

// TIFF ----------------------------------------------------------------------

// A TIFF file written by libtiff: one image of width x height, RGB, grey or
// palette, 8 or 16 bits a sample (palette: 4 or 8 bits an index), with an
// alpha sample stored straight or premultiplied or without one, in strips
// or 16 x 16 tiles, uncompressed or with `compression` (libtiff's number:
// 5 LZW, 8 Deflate, 32773 PackBits), and its Orientation tag when it is
// not 0. Colours come from rgbaAt (straight alpha; grey takes red), or for
// a palette from indexAt into `palette`.
struct TiffLayout {
    enum class Colour { Rgb, Grey, Palette };
    enum class Alpha { None, Straight, Premultiplied };
    int width = 1;
    int height = 1;
    Colour colour = Colour::Rgb;
    int bits = 8;
    Alpha alpha = Alpha::None;
    int orientation = 0;
    bool tiled = false;
    int compression = 1;
    std::function<std::uint32_t(int x, int y)> rgbaAt = [](int, int) { return 0xFF000000u; };
    std::vector<TColor> palette = {};
    std::function<int(int x, int y)> indexAt = [](int, int) { return 0; };
    std::vector<std::uint8_t> iccProfile = {};  // its ICC profile tag, when not empty
};
Bytes WriteTiff(const TiffLayout& layout);
// A little-endian file (from WriteTiff) whose first directory claims another
// size: its width and length tags made LONGs of these values.
Bytes WithTiffSize(Bytes tiff, std::uint32_t width, std::uint32_t height);

// AVIF and HEIC ---------------------------------------------------------------

// An AVIF (AV1, through libaom) or HEIC (HEVC, through x265) file written by
// libheif: one image of the colours and straight alpha rgbaAt gives (alpha
// as an auxiliary image when `alpha`), at `quality` (0 to 100), and turned
// by irot/imir properties as the EXIF `orientation` (1 to 8) would turn it.
struct HeifOptions {
    bool avif = true;
    bool alpha = false;
    int quality = 90;
    int orientation = 1;
};
Bytes MakeHeif(int width, int height, const std::function<std::uint32_t(int x, int y)>& rgbaAt,
               const HeifOptions& options = {});

}  // namespace tamarell::tools
