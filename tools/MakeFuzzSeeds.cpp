// Writes the seed corpora for the fuzz targets:
//   make-fuzz-seeds fuzz/corpus
// Valid files of every variant each decoder reads, and truncated and
// corrupted copies of them.
#include "builder/BorderCartridge.h"
#include "card/CardSettings.h"
#include "pictures/Colour15.h"
#include "pictures/TileFileDecoder.h"
#include "pictures/metafile/MetafileRecords.h"
#include "targets/GbaRunner2Border.h"
#include "targets/GameCode.h"
#include "targets/LoaderTargets.h"
#include "targets/OpenAgbFirmBorder.h"
#include "tools/BmpWriter.h"
#include "tools/ByteWriter.h"
#include "tools/CheckFuzzNames.h"
#include "tools/PictureWriters.h"
#include "tools/TemplateWriter.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using namespace tamarell;
using tools::BmpLayout;
using tools::Bytes;

// The seed writers below all save through here. Missing parent folders are made first, so they
// never prepare the corpus tree themselves. A file that can't be written ends the program with
// status 1, which leaves the seeds written so far in place and spares callers a result to check.
void Write(const std::filesystem::path& name, const Bytes& bytes)
{
    std::filesystem::create_directories(name.parent_path());
    if (!tools::WriteFile(name, bytes)) {
        std::perror(name.c_str());
        std::exit(1);
    }
}

// Builds one bitmap's description from the format's own numbers: compression 0 is plain, 1 is
// RLE8, 2 is RLE4 and 3 is colour masks. A negative height means rows stored from the top down, so
// it goes into the header as it is but counts by its absolute value when the pixels are made.
BmpLayout Layout(int width, int height, int bitCount, std::uint32_t compression, std::uint32_t headerBytes)
{
    BmpLayout layout;
    layout.width = width;
    layout.height = height;
    layout.bitCount = bitCount;
    layout.compression = compression;
    layout.headerBytes = headerBytes;
    // Depths up to 8 store indexes, so the palette gets 2, 16 or 256 entries and no index lacks a
    // colour. Deeper pictures store colours and need none.
    if (bitCount <= 8) {
        for (int i = 0; i < (1 << bitCount); ++i)
            layout.palette.push_back(RGB(i * 37, i * 91, i * 13));
    }
    // Masks go in red, green, blue order. The 32-bit set puts red in the lowest byte, the reverse
    // of the usual blue-first layout, so a decoder that ignores the masks swaps red and blue.
    if (compression == 3)
        layout.masks = bitCount == 16 ? std::vector<std::uint32_t>{0xF800, 0x07E0, 0x001F}
                                      : std::vector<std::uint32_t>{0xFF, 0xFF00, 0xFF0000};
    // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32 * 4
    // gives 16 bytes for 15 of data.
    const std::size_t stride = (static_cast<std::size_t>(width) * bitCount + 31) / 32 * 4;
    // Hand-made streams that use the different codes. The RLE8 one is a run of three 1s, four
    // literal indexes, a move by (1, 1), a run of two 9s, an end of line, one 3 and the end of the
    // bitmap. The RLE4 one packs two indexes a byte: 4, 0x12 is 1, 2, 1, 2, and the three literals
    // 4, 5, 6 fill two bytes.
    if (compression == 1)
        layout.pixels = {3, 1, 0, 4, 5, 6, 7, 8, 0, 2, 1, 1, 2, 9, 0, 0, 1, 3, 0, 1};
    else if (compression == 2)
        layout.pixels = {4, 0x12, 0, 3, 0x45, 0x60, 0, 0, 2, 0x77, 0, 1};
    else
        for (std::size_t i = 0; i < stride * static_cast<std::size_t>(height < 0 ? -height : height); ++i)
            layout.pixels.push_back(static_cast<std::uint8_t>(i * 29 + 3));
    return layout;
}

// The file, its first two thirds, and a copy with two header bytes flipped.
void WriteVariants(const std::filesystem::path& folder, const std::string& name, const std::string& extension,
                   const Bytes& file, std::size_t corruptAt)
{
    Write(folder / (name + extension), file);
    // Rounded down: a file of 100 bytes keeps its first 66.
    Write(folder / (name + "-truncated" + extension),
          Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(file.size() * 2 / 3)));
    Bytes corrupted = file;
    // Both offsets wrap at the file's length, so a small file is still changed inside its bounds;
    // an empty one would divide by zero. The second byte is always counted nine after the first,
    // so callers choose `corruptAt` with both places in mind.
    corrupted[corruptAt % file.size()] ^= 0x80;
    corrupted[(corruptAt + 9) % file.size()] ^= 0x09;
    Write(folder / (name + "-corrupted" + extension), corrupted);
}

// The test picture most writers share; (2, 1) gives red 80, green 60, blue 60. Bits 24-31 stay
// zero, so callers that need alpha must OR it in.
TColor Colour(int x, int y) { return RGB(x * 40, y * 60, (x + y) * 20); }

void WriteJpegSeeds(const std::filesystem::path& folder)
{
    using tools::JpegColour;
    using tools::JpegOptions;
    // The four variants hold the same 6 x 4 picture, so they differ by coding and colour model
    // alone.
    WriteVariants(folder, "baseline", ".jpg", tools::MakeJpeg(6, 4, Colour), 0x9E);
    WriteVariants(folder, "progressive", ".jpg", tools::MakeJpeg(6, 4, Colour, JpegOptions{.progressive = true}), 0x9E);
    WriteVariants(folder, "grey", ".jpg", tools::MakeJpeg(6, 4, Colour, JpegOptions{.colour = JpegColour::Grey}), 0x9E);
    WriteVariants(folder, "cmyk", ".jpg", tools::MakeJpeg(6, 4, Colour, JpegOptions{.colour = JpegColour::Cmyk}), 0x9E);
    // Just the frame header's size changes: the compressed data still holds 6 x 4 pixels while the
    // header announces 3.6 billion, a count that overflows a signed 32-bit integer.
    Write(folder / "claims-large.jpg", tools::WithJpegSize(tools::MakeJpeg(6, 4, Colour), 60000, 60000));
}

void WritePngSeeds(const std::filesystem::path& folder)
{
    struct Variant {
        const char* name;
        int colourType;
        int depth;
        bool interlaced;
    };
    // Colour types are the PNG format's numbers, and the depths are ones it allows for that type;
    // an illegal pair would not give a valid starting file.
    const Variant variants[] = {
        {"grey-1bit", 0, 1, false},     {"grey-16bit", 0, 16, false}, {"rgb-8bit", 2, 8, false},
        {"rgb-16bit-interlaced", 2, 16, true}, {"palette-4bit", 3, 4, false}, {"grey-alpha", 4, 8, true},
        {"rgba-8bit", 6, 8, false},     {"rgba-16bit", 6, 16, false},
    };
    // Past the signature and the header chunk: inside the image data.
    constexpr std::size_t kImageDataAt = 8 + 25 + 10;
    for (const Variant& v : variants) {
        // At 7 x 5 all seven interlacing passes hold pixels, since the third starts at row 4 and
        // the second at column 4. Seven pixels of 1 or 4 bits also leave padding bits at the end
        // of a row.
        tools::PngLayout layout{.width = 7, .height = 5, .colourType = v.colourType, .bitDepth = v.depth,
                                .interlaced = v.interlaced};
        // `samplesAt` must return this many values a pixel; grey and palette pictures fall through
        // to one.
        const int channels = v.colourType == 2 ? 3 : v.colourType == 4 ? 2 : v.colourType == 6 ? 4 : 1;
        // Sixteen entries cover the 4-bit index range. Their alpha climbs from 0 to 240 in steps
        // of 16, so entry 0 is clear and none is fully opaque.
        if (v.colourType == 3) {
            for (int i = 0; i < 16; ++i)
                layout.palette.push_back(Colour(i, i / 2) | static_cast<TColor>(i * 16) << 24);
            layout.paletteAlpha = true;
        }
        // The lambda refers to `v` and `channels` of this round, so `layout` must be written
        // before the round ends. The remainder keeps a sample within its depth: for a 4-bit index,
        // pixel (6, 4) gives 18 + 20 = 38, stored as 6.
        layout.samplesAt = [&](int x, int y) {
            std::vector<std::uint16_t> samples;
            for (int c = 0; c < channels; ++c)
                samples.push_back(static_cast<std::uint16_t>((x * 3 + y * 5 + c * 7) % (1 << v.depth)));
            return samples;
        };
        // The offset counts 8 signature bytes, the 25 of the header chunk and the next chunk's 8
        // of length and type, so it lands on the third data byte of whichever chunk follows the
        // header.
        WriteVariants(folder, v.name, ".png", tools::WritePng(layout), kImageDataAt);
    }
    Bytes large = tools::MakePng(1, 1, [](int, int) { return 0xFF000000u; });
    // PNG stores the width in bytes 16-19 and the height in 20-23, high byte first. Changing the
    // third byte of each keeps the 1 in the last, which makes both 0x4001.
    large[18] = 0x40;  // 16384 x 16384, over every pixel limit (its header checksum is
    large[22] = 0x40;  // left stale: the fuzzing build does not check it)
    Write(folder / "claims-large.png", large);
}

void WriteWebpSeeds(const std::filesystem::path& folder)
{
    auto opaque = [](int x, int y) { return Colour(x, y) | 0xFF000000u; };
    // Alpha varies over the picture, and the shift drops what exceeds eight bits: pixel (6, 4)
    // gives 380, which is stored as 124.
    auto clear = [](int x, int y) { return Colour(x, y) | static_cast<std::uint32_t>(x * 50 + y * 20) << 24; };
    // Past the RIFF and chunk headers: inside the bitstream.
    constexpr std::size_t kBitstreamAt = 30;
    // Kept in a variable because the size claim at the end patches these same bytes, and
    // `WithWebpSize` takes a lossless file.
    const Bytes lossless = tools::MakeWebp(7, 5, clear);
    WriteVariants(folder, "lossless-alpha", ".webp", lossless, kBitstreamAt);
    WriteVariants(folder, "lossless", ".webp", tools::MakeWebp(7, 5, opaque), kBitstreamAt);
    WriteVariants(folder, "lossy", ".webp", tools::MakeWebp(7, 5, opaque, {.lossless = false}), kBitstreamAt);
    // The RIFF header takes 12 bytes and the first chunk's header 8. A lossy file with alpha opens
    // with a 10-byte VP8X chunk, so here the offset is the first byte after that chunk rather than
    // a place inside pixel data.
    WriteVariants(folder, "lossy-alpha", ".webp", tools::MakeWebp(7, 5, clear, {.lossless = false}), kBitstreamAt);
    Write(folder / "claims-large.webp", tools::WithWebpSize(lossless, 16384, 16384));
}

void WriteGifSeeds(const std::filesystem::path& folder)
{
    // GIF palettes must hold a power of two colours; these sixteen take the 48 bytes counted in
    // `kFrameAt`, after 6 of signature and 7 of screen description.
    std::vector<TColor> palette;
    for (int i = 0; i < 16; ++i)
        palette.push_back(Colour(i, i / 2));
    // Stays within the sixteen colours for any frame number here, and adding `f` shifts the
    // colours so that successive frames differ.
    auto index = [](int f, int x, int y) { return (x * 3 + y * 5 + f) % 16; };
    // Past the header, the screen and its palette: inside the first frame.
    constexpr std::size_t kFrameAt = 13 + 48 + 4;
    const tools::GifLayout still{.width = 7, .height = 5, .palette = palette, .indexAt = index};
    WriteVariants(folder, "still", ".gif", tools::WriteGif(still), kFrameAt);
    // Five rows are enough for all four GIF interlacing passes: row 0, row 4, row 2, then rows 1
    // and 3. Index 3 does occur, at pixel (1, 0) for one, so the picture has clear pixels.
    tools::GifLayout clear = still;
    clear.transparent = 3;
    clear.interlaced = true;
    WriteVariants(folder, "interlaced-transparent", ".gif", tools::WriteGif(clear), kFrameAt);
    // The frames cover columns 2 to 5 and rows 1 to 3 of the 7 x 5 screen. That leaves a margin on
    // all sides which no frame paints, so a decoder must fill it itself.
    tools::GifLayout frames = still;
    frames.frames = 3;
    frames.localPalette = true;
    frames.left = 2;
    frames.top = 1;
    frames.frameWidth = 4;
    frames.frameHeight = 3;
    WriteVariants(folder, "three-frames", ".gif", tools::WriteGif(frames), kFrameAt);
    Bytes large = tools::WriteGif(still);
    // The frame inside still describes 7 x 5 pixels; just the screen around it grows.
    large[6] = large[7] = large[8] = large[9] = 0xFF;  // a screen of 65535 x 65535
    Write(folder / "claims-large.gif", large);
}

void WriteTiffSeeds(const std::filesystem::path& folder)
{
    using Layout = tools::TiffLayout;
    auto clear = [](int x, int y) { return Colour(x, y) | static_cast<std::uint32_t>(x * 50 + y * 20) << 24; };
    std::vector<TColor> palette;
    for (int i = 0; i < 16; ++i)
        palette.push_back(Colour(i, i / 2));
    // Stays below 16, which fits a 4-bit index and also keeps the 8-bit variant within its sixteen
    // given colours.
    auto index = [](int x, int y) { return (x * 3 + y * 5) % 16; };
    struct Variant {
        const char* name;
        Layout layout;
    };
    // The entries spread colour model, depth, alpha, compression, tiling and orientation over a
    // few files instead of crossing them all. A 7 x 5 picture fills just a corner of its one 16 x
    // 16 tile, so the tiled file is mostly padding. Orientation 6 is a quarter turn, so that
    // picture is shown 5 wide and 7 high. The first entry is used again below for the size claim.
    const Variant variants[] = {
        {"rgb8", Layout{.width = 7, .height = 5, .rgbaAt = clear}},
        {"rgb16-lzw", Layout{.width = 7, .height = 5, .bits = 16, .compression = 5, .rgbaAt = clear}},
        {"rgba8-straight", Layout{.width = 7, .height = 5, .alpha = Layout::Alpha::Straight, .rgbaAt = clear}},
        {"rgba16-premultiplied-tiled", Layout{.width = 7, .height = 5, .bits = 16, .alpha = Layout::Alpha::Premultiplied,
                                              .tiled = true, .rgbaAt = clear}},
        {"grey8-deflate", Layout{.width = 7, .height = 5, .colour = Layout::Colour::Grey, .compression = 8, .rgbaAt = clear}},
        {"grey16-alpha", Layout{.width = 7, .height = 5, .colour = Layout::Colour::Grey, .bits = 16,
                                .alpha = Layout::Alpha::Straight, .rgbaAt = clear}},
        {"palette4-packbits", Layout{.width = 7, .height = 5, .colour = Layout::Colour::Palette, .bits = 4,
                                     .compression = 32773, .palette = palette, .indexAt = index}},
        {"palette8-turned", Layout{.width = 7, .height = 5, .colour = Layout::Colour::Palette, .orientation = 6,
                                   .palette = palette, .indexAt = index}},
    };
    // Past the header: inside the first strip or tile, which comes before
    // the directory.
    constexpr std::size_t kDataAt = 8 + 4;
    for (const Variant& variant : variants)
        WriteVariants(folder, variant.name, ".tif", tools::WriteTiff(variant.layout), kDataAt);
    // 65535 x 65535 is 4,294,836,225, which still fits an unsigned 32-bit count; three or four
    // bytes a pixel no longer do.
    Write(folder / "claims-large.tif", tools::WithTiffSize(tools::WriteTiff(variants[0].layout), 65535, 65535));
}

void WriteHeifSeeds(const std::filesystem::path& avifFolder, const std::filesystem::path& heicFolder)
{
    auto opaque = [](int x, int y) { return Colour(x, y) | 0xFF000000u; };
    auto clear = [](int x, int y) { return Colour(x, y) | static_cast<std::uint32_t>(x * 50 + y * 20) << 24; };
    // Past the file type and the start of the metadata: inside the item
    // properties.
    constexpr std::size_t kPropertiesAt = 0x120;
    // Both codecs get the same three pictures and options. The `alpha` option must be set for the
    // varying alpha to be stored, and the turned picture is shown 5 x 7.
    for (bool avif : {true, false}) {
        const std::filesystem::path& folder = avif ? avifFolder : heicFolder;
        const std::string extension = avif ? ".avif" : ".heic";
        WriteVariants(folder, "opaque", extension, tools::MakeHeif(7, 5, opaque, {.avif = avif}), kPropertiesAt);
        WriteVariants(folder, "alpha", extension, tools::MakeHeif(7, 5, clear, {.avif = avif, .alpha = true}),
                      kPropertiesAt);
        WriteVariants(folder, "turned", extension, tools::MakeHeif(7, 5, opaque, {.avif = avif, .orientation = 6}),
                      kPropertiesAt);
    }
}

void WriteIconSeeds(const std::filesystem::path& folder)
{
    // Shared by the indexed depths below, which take as many colours from its front as they need.
    std::vector<TColor> palette;
    for (int i = 0; i < 16; ++i)
        palette.push_back(RGB(i * 16, 255 - i * 16, i * 8));
    for (int bits : {1, 4, 8, 24, 32}) {
        tools::IconImage image{.width = 3, .height = 2, .bitCount = bits};
        // Depth 1 gets two colours, depths 4 and 8 get sixteen. The 8-bit icon thus has a palette
        // far shorter than its index range.
        if (bits <= 8)
            image.palette = std::vector<TColor>(palette.begin(), palette.begin() + (1 << std::min(bits, 4)));
        // Indexes use the same limit as the palette above, so none points past it. Deeper images
        // carry alpha 128, which is stored for 32 bits and left out for 24.
        image.pixelAt = [bits](int x, int y) -> std::uint32_t {
            return bits <= 8 ? static_cast<std::uint32_t>(x + y) % (1u << std::min(bits, 4)) : Colour(x, y) | 0x80000000;
        };
        // Masks the diagonal, pixels (0, 0) and (1, 1), so both mask states occur in the 3 x 2
        // image.
        image.maskedAt = [](int x, int y) { return x == y; };
        // Byte 6 is the width in the first directory entry, so 3 becomes 131. Nine bytes on is the
        // second byte of the image's stated length, which grows by 0x0900.
        WriteVariants(folder, std::to_string(bits) + "bit", ".ico", tools::MakeIcon({image}), 6);
    }
    tools::IconImage png{.width = 2, .height = 2};
    png.png = tools::MakePng(2, 2, [](int x, int y) { return Colour(x, y) | 0xFF000000; });
    // The 6-byte header and one 16-byte entry put the embedded file at 22. The first flip turns
    // its leading 0x89 into 0x09, so it no longer starts with the PNG signature; the second
    // enlarges its first chunk's length.
    WriteVariants(folder, "png", ".ico", tools::MakeIcon({png}), 22);
}

void WriteMetafileSeeds(const std::filesystem::path& emfFolder, const std::filesystem::path& wmfFolder)
{
    // Packs a point as the 16-bit EMF records store it, x in the low half: xy(12, 2) is
    // 0x0002000C. The masks keep a negative coordinate from spilling into the other half.
    auto xy = [](int x, int y) { return static_cast<std::uint32_t>(x & 0xFFFF) | static_cast<std::uint32_t>(y & 0xFFFF) << 16; };
    // The frame and device agree with the bounds: 6.35 mm at 960 pixels per 254 mm is 24 pixels,
    // columns 0 to 23. Objects are created before they are selected, the brush as handle 1 and the
    // pen as 2, because EMF keeps 0 for itself. The 16-bit polylines give four words of bounds, a
    // count, then that many points. The transform, 0x3F000000 being 0.5 as a float, comes last but
    // one, so it halves the final rectangle alone.
    const Bytes emf = tools::EmfWriter({0, 0, 23, 23}, {0, 0, 635, 635}, 960, 960, 254, 254)
                          .Record(kEmrCreateBrushIndirect, {1, 0, RGB(255, 0, 0), 0})
                          .Record(kEmrSelectObject, {1})
                          .Record(kEmrCreatePen, {2, 0, 3, 0, RGB(0, 0, 255)})
                          .Record(kEmrSelectObject, {2})
                          .Record(kEmrRectangle, {2, 3, 10, 12})
                          .Record(kEmrEllipse, {4, 4, 20, 16})
                          .Record(kEmrArc, {0, 0, 23, 23, 23, 12, 0, 12})
                          .Record(kEmrPie, {2, 2, 20, 20, 20, 10, 10, 2})
                          .Record(kEmrMoveToEx, {1, 1})
                          .Record(kEmrLineTo, {22, 22})
                          .Record(kEmrPolyline16, {0, 0, 0, 0, 3, xy(0, 0), xy(5, 5), xy(10, 0)})
                          .Record(kEmrPolygon16, {0, 0, 0, 0, 3, xy(1, 20), xy(12, 2), xy(22, 20)})
                          .Record(kEmrSetWorldTransform, {0x3F000000, 0, 0, 0x3F000000, 0, 0})
                          .Record(kEmrRectangle, {0, 0, 23, 23})
                          .Finish();
    // Byte 8 starts the bounds in the header record: the left edge becomes 128, and the flip at 17
    // raises the right edge from 23 to 2327.
    WriteVariants(emfFolder, "shapes", ".emf", emf, 8);

    // WMF parameters run backwards: the extent is 500 high by 1000 wide, and a rectangle is
    // bottom, right, top, left. Polygon points are the exception, a count and then x before y.
    // Created objects take the lowest free slot, so the brush is 0 and the pen 1; reordering the
    // two would swap what the selections mean. The last record deletes the brush while it is still
    // selected. At 1000 units an inch the picture is 1 by 0.5 inches.
    const Bytes wmf = tools::WmfWriter(tools::PlaceableHeader{0, 0, 1000, 500, 1000})
                          .Record(kMetaSetWindowOrg, {0, 0})
                          .Record(kMetaSetWindowExt, {500, 1000})
                          .Record(kMetaCreateBrushIndirect, {0, 0x00FF, 0, 0})
                          .Record(kMetaSelectObject, {0})
                          .Record(kMetaCreatePenIndirect, {0, 3, 0, 0xFF00, 0})
                          .Record(kMetaSelectObject, {1})
                          .Record(kMetaRectangle, {250, 500, 0, 0})
                          .Record(kMetaEllipse, {400, 900, 100, 600})
                          .Record(kMetaPolygon, {3, 0, 0, 1000, 0, 1000, 500})
                          .Record(kMetaMoveTo, {10, 10})
                          .Record(kMetaLineTo, {490, 990})
                          .Record(kMetaDeleteObject, {0})
                          .Finish();
    // Byte 6 is the placeable header's left edge. Byte 15 is the high byte of its units per inch,
    // which turns 1000 into 2792, and the header's checksum is not renewed.
    WriteVariants(wmfFolder, "shapes", ".wmf", wmf, 6);
    // With no placeable header, the window extent, 40 wide and 30 high, is the size the file
    // itself gives.
    WriteVariants(wmfFolder, "no-placeable-header", ".wmf",
                  tools::WmfWriter(std::nullopt).Record(kMetaSetWindowExt, {30, 40}).Record(kMetaLineTo, {7, 12}).Finish(), 0);
}

}  // namespace

// GBARunner2 tile files: one as the encoder writes it (of 200 colours, so
// its palette is exact and owes nothing to the quantizer), one whose map flips
// cells and names tiles past the file's, and cut or corrupted copies.
void WriteTileSeeds(const std::filesystem::path& folder)
{
    BorderRaster raster{};
    // Scatters the colours instead of drawing areas of one, while the remainder limits them to
    // 200. The largest, 199 * 163 = 32437, fits in 15 bits, so the multiplication doesn't fold two
    // of them together. The opaque bit is set on each pixel.
    for (std::size_t i = 0; i < raster.size(); ++i)
        raster[i] = static_cast<std::uint16_t>(kOpaqueBit | ((i * 2654435761u >> 24) % 200 * 163 & kColourBits));
    const Bytes file = EncodeTileFileBorder(QuantizeBorder(raster, PaletteRemap::Nearest, PaletteZero::Black));
    // Two bytes into the map is the low byte of cell 1, whose tile number changes by 128. Nine
    // further is the high byte of cell 5, where 0x09 flips a tile number bit and the vertical flip
    // bit.
    WriteVariants(folder, "border", ".bin", file, kTileMapOffset + 2);
    Bytes flipped = file;
    for (std::size_t cell = 0; cell < kTileMapBytes / 2; ++cell) {
        // A GBA map entry holds the tile in bits 0-9, the two flips in 10 and 11 and the palette
        // in 12-15. Since 37 is odd, the tile numbers don't repeat within 1024 cells. Cell 5 gives
        // tile 185, a horizontal flip and palette 5, so 0x54B9, stored as B9 54.
        const auto entry = static_cast<std::uint16_t>(cell * 37 % 1024 | (cell % 4) << 10 | (cell % 16) << 12);
        flipped[kTileMapOffset + 2 * cell] = static_cast<std::uint8_t>(entry);
        flipped[kTileMapOffset + 2 * cell + 1] = static_cast<std::uint8_t>(entry >> 8);
    }
    Write(folder / "flipped.bin", flipped);
}

// 3DS top-screen frame buffer files: one as the encoder writes it, one a
// byte short and one a byte long (both refused by their length), and a PNG
// picture renamed .bgr.
void WriteBgrSeeds(const std::filesystem::path& folder)
{
    std::vector<TColor> screen(kTopScreen3ds.Pixels());
    // Red follows the column and green the row, so a mix-up of the two axes changes the picture.
    // Blue repeats every 256 pixels: pixel 300 gives 2100 % 256 = 52.
    for (std::size_t i = 0; i < screen.size(); ++i)
        screen[i] = RGB(static_cast<unsigned>(i % kTopScreen3ds.width), static_cast<unsigned>(i / kTopScreen3ds.width),
                        static_cast<unsigned>(i * 7 % 256));
    const Bytes file = EncodeOpenAgbFirmBorder(screen);
    Write(folder / "border.bgr", file);
    Write(folder / "short.bgr", Bytes(file.begin(), file.end() - 1));
    Bytes longer = file;
    longer.push_back(0);
    Write(folder / "long.bgr", longer);
    Write(folder / "renamed-png.bgr", tools::MakePng(7, 3, [](int, int) { return 0xFF00FF00u; }));
}

// --check's inputs: a byte that picks the file's name from CheckFuzzNames.h
// (for each target the first name that points to it alone), then the file:
// each loader's border as its encoder writes it, cut copies, and a
// cartridge under the name of no loader's.
void WriteCheckSeeds(const std::filesystem::path& folder, const Bytes& cartridge)
{
    BorderRaster raster{};
    // Stripes of 97 pixels in forty colours, repeating after 3880 pixels; the largest value, 39 *
    // 811 = 31629, fits in 15 bits.
    for (std::size_t i = 0; i < raster.size(); ++i)
        raster[i] = static_cast<std::uint16_t>(kOpaqueBit | ((i / 97) % 40 * 811 & kColourBits));
    for (const LoaderTarget& target : LoaderTargets()) {
        const auto& names = tools::kCheckFuzzNames;
        // Equality with a list of one demands that the name suggest this loader and no other. The
        // list holds addresses, so `target` must stay a reference into `LoaderTargets()`; a copy
        // would never match.
        const auto pointing = std::find_if(names.begin(), names.end(), [&](const char* name) {
            return SuggestedLoaders(name, {}) == std::vector<const LoaderTarget*>{&target};
        });
        // Stopping here means a loader without a name of its own can't silently go without a seed.
        if (pointing == names.end()) {
            std::fprintf(stderr, "make-fuzz-seeds: no name in tools/CheckFuzzNames.h points to %.*s alone\n",
                         static_cast<int>(target.name.size()), target.name.data());
            std::exit(1);
        }
        Bytes file;
        // Loaders with half steps take two rasters, here the same one twice; the others take one.
        if (target.screen->Dithers()) {
            const std::vector<BorderRaster> shown(target.halfSteps ? 2 : 1, raster);
            file = EncodeLoaderBorder(target, shown);
        } else {
            // A true-colour screen of its own size, the same stripes in 8 bits.
            ScreenImage image{target.screen, std::vector<TColor>(target.screen->Pixels())};
            // Multiplying by 0x0101 adds a copy of the value one byte higher, so stripe 1 becomes
            // 0x032E2B. Even the largest stays below 24 bits, which leaves the top byte zero.
            for (std::size_t i = 0; i < image.pixels.size(); ++i)
                image.pixels[i] = static_cast<TColor>((i / 97) % 40 * 811 * 0x0101u & 0xFFFFFF);
            file = target.encode(LoaderBorder{{}, std::nullopt, std::move(image)});
        }
        Bytes input(file.begin(), file.end());
        // The position is stored in one byte, so the name list can't grow past 256 entries. Coming
        // first, it also survives in the halved copy below, which therefore still reaches the same
        // loader.
        input.insert(input.begin(), static_cast<std::uint8_t>(pointing - names.begin()));
        Write(folder / std::string(target.name), input);
        Write(folder / (std::string(target.name) + "-truncated"),
              Bytes(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(input.size() / 2)));
    }
    Bytes input(cartridge.begin(), cartridge.end());
    input.insert(input.begin(), static_cast<std::uint8_t>(tools::kCheckFuzzNoLoaderName));
    Write(folder / "cartridge", input);
}

// ROM headers: a game's, one too short, and codes no file may be named by.
void WriteGameCodeSeeds(const std::filesystem::path& folder)
{
    // A header of zeros except for the code, which must end within its 0xC0 bytes as the copy
    // checks no bounds.
    const auto rom = [](std::string_view code) {
        Bytes header(0xC0, 0);
        std::copy(code.begin(), code.end(), header.begin() + kGameCodeOffset);
        return header;
    };
    Write(folder / "game", rom("BPEE"));
    // Parentheses, not braces: 175 bytes of 0x41. The four-byte code at 0xAC of a GBA header ends
    // at 0xB0, so this is one byte short of holding it.
    Write(folder / "short", Bytes(0xAF, 0x41));
    Write(folder / "dots", rom("../."));
    Write(folder / "hidden", rom(".ABC"));
}

// Settings files: the first byte says which files hold the text, a bit
// for each of the settings files the card's readers read, in their order
// (CardSettingsFuzzer.cpp).
void WriteCardSeeds(const std::filesystem::path& folder)
{
    // Bit positions come from this list at run time, so a change in its order changes the seeds'
    // first bytes and they must be written again.
    const std::vector<std::string> files = WhatCardReadersRead().settingsFiles;
    // Turns file names into the leading bit set and puts the text after it: names at positions 0
    // and 2 give 1 + 4 = 5.
    const auto text = [&](std::initializer_list<std::string_view> holding, std::string_view body) {
        std::uint8_t bits = 0;
        for (std::string_view file : holding) {
            const auto at = std::find(files.begin(), files.end(), file);
            // One byte has room for eight files. An unknown name or a later position stops the
            // program, since its bit would be lost and the seed would test something else.
            if (at == files.end() || at - files.begin() >= 8) {
                std::fprintf(stderr, "make-fuzz-seeds: %.*s is not a settings file the card fuzzer can hold\n",
                             static_cast<int>(file.size()), file.data());
                std::exit(1);
            }
            bits = static_cast<std::uint8_t>(bits | 1u << (at - files.begin()));
        }
        Bytes input(body.begin(), body.end());
        input.insert(input.begin(), bits);
        return input;
    };
    // The three files all receive the whole text, so a reader also meets sections and keys that it
    // doesn't look for.
    Write(folder / "ini", text({kTwilightSettingsFile, kAkmenuSettingsFile, kGbaRunner2SettingsFile},
                               "[SRLOADER]\nGBA_BORDER = mine.png\n[system]\nuiName=zelda\n"
                               "[emulation]\nframe=false\ncenterMask=true\n; note\n"));
    // The values step out of their folder with "..", in a path and as a bare name.
    Write(folder / "ini-escapes", text({kTwilightSettingsFile, kAkmenuSettingsFile},
                                       "[SRLOADER]\nGBA_BORDER=../up.png\n[system]\nuiName = ..\n"));
    // Tabs separate key and value here. The key appears twice, quoted and then bare with ".."
    // inside, so the reader must settle on one.
    Write(folder / "exploader",
          text({kExpLoaderSettingsFile}, "# comment\nSignDir\t\"/GBA_SIGN/mine\"\n!x\nSignDir\t/A/../B\n"));
    Write(folder / "json", text({kGbaRunner3SettingsFile},
                                R"({"displaySettings": {"enableCenterAndMask": false, "borderImage": "none"}})"));
    const std::string_view brokenText = "[unclosed\n{\"a\": [1, 2\n";
    Bytes broken(brokenText.begin(), brokenText.end());
    // Sets a bit for each file up to the eighth: three files give 7, eight or more give 255. The
    // unclosed section and the unclosed JSON thus reach all those readers.
    broken.insert(broken.begin(), static_cast<std::uint8_t>((1u << std::min<std::size_t>(files.size(), 8)) - 1));
    Write(folder / "broken", broken);
}

// The seeds go into one folder per fuzz target under the given root. The order matters in one
// place: the cartridge assembled for the builder seeds is used again by the check seeds.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-fuzz-seeds CORPUS-FOLDER\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    struct Variant {
        const char* name;
        BmpLayout layout;
    };
    // The last number is the header's length: 12 for the old core header, 40 for the common one,
    // 108 and 124 for versions 4 and 5. Nine pixels of 1 bit spill into a second byte, and the
    // height of -3 gives top-down rows.
    const Variant variants[] = {
        {"1bit", Layout(9, 3, 1, 0, 40)},          {"4bit", Layout(5, 3, 4, 0, 40)},
        {"8bit", Layout(5, 3, 8, 0, 40)},          {"16bit", Layout(5, 3, 16, 0, 40)},
        {"16bit-565", Layout(5, 3, 16, 3, 40)},    {"16bit-v4", Layout(5, 3, 16, 3, 108)},
        {"24bit", Layout(5, 3, 24, 0, 40)},        {"24bit-topdown", Layout(5, -3, 24, 0, 40)},
        {"32bit", Layout(5, 3, 32, 0, 40)},        {"32bit-fields-v5", Layout(5, 3, 32, 3, 124)},
        {"rle8", Layout(8, 3, 8, 1, 40)},          {"rle4", Layout(8, 3, 4, 2, 40)},
        {"core-8bit", Layout(5, 3, 8, 0, 12)},     {"core-24bit", Layout(5, 3, 24, 0, 12)},
    };
    for (const Variant& variant : variants) {
        const Bytes file = tools::MakeBmp(variant.layout);
        Write(root / "bitmap" / (std::string(variant.name) + ".bmp"), file);
        Write(root / "bitmap" / (std::string(variant.name) + "-truncated.bmp"),
              Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(file.size() * 2 / 3)));
        Bytes corrupted = file;
        corrupted[18] ^= 0x80;  // the width's low byte
        // A width of 5 becomes 133 through the line above, and a depth of 24 becomes 17 here. The
        // 12-byte header keeps its depth at byte 24, so in those files this flip falls behind the
        // header.
        corrupted[28] ^= 0x09;  // the depth
        Write(root / "bitmap" / (std::string(variant.name) + "-corrupted.bmp"), corrupted);
    }

    WriteJpegSeeds(root / "jpeg");
    WriteIconSeeds(root / "icon");
    WritePngSeeds(root / "png");
    WriteWebpSeeds(root / "webp");
    WriteGifSeeds(root / "gif");
    WriteTiffSeeds(root / "tiff");
    WriteHeifSeeds(root / "avif", root / "heic");
    WriteTileSeeds(root / "tiles");
    WriteBgrSeeds(root / "bgr");
    WriteMetafileSeeds(root / "emf", root / "wmf");

    // Builder inputs: lengths, template, loader, picture.
    auto builderInput = [](const Bytes& templ, const Bytes& loader, const Bytes& picture) {
        // Lengths are low byte first, four bytes for the template and two for the loader, so a
        // loader must stay under 65536 bytes: 0x301 and 430 give 01 03 00 00 AE 01. The picture
        // has no length and is whatever remains.
        Bytes input;
        for (int shift = 0; shift < 32; shift += 8)
            input.push_back(static_cast<std::uint8_t>(templ.size() >> shift));
        input.push_back(static_cast<std::uint8_t>(loader.size()));
        input.push_back(static_cast<std::uint8_t>(loader.size() >> 8));
        input.insert(input.end(), templ.begin(), templ.end());
        input.insert(input.end(), loader.begin(), loader.end());
        input.insert(input.end(), picture.begin(), picture.end());
        return input;
    };
    const Bytes picture = tools::MakeBmp(Layout(5, 3, 24, 0, 40));
    // The same sixteen bytes go into the assembled cartridge and into the first two seeds, so the
    // loader in "chained" matches the one its template already carries.
    Bytes chainLoader(16, 0x90);
    chainLoader[12] = 'F';
    chainLoader[13] = 'O';
    chainLoader[14] = 'M';
    const Bytes rasterTemplate = tools::MakeRasterTemplate();
    // A finished cartridge with an all-zero raster. The "chained" seed hands it back as a
    // template, so the builder meets its own output as input.
    const CartridgeImage chained =
        AssembleBorderCartridge(rasterTemplate, chainLoader, BorderRaster{});
    Write(root / "builder" / "raster-template", builderInput(rasterTemplate, chainLoader, picture));
    Write(root / "builder" / "chained", builderInput(Bytes(chained.begin(), chained.end()), chainLoader, picture));
    Write(root / "builder" / "no-marker", builderInput(tools::MakeTemplate(0x301), Bytes(430, 0x11), picture));
    // With no loader and no picture the input ends right after the template, which covers both
    // lengths of zero.
    Write(root / "builder" / "short-room", builderInput(tools::MakeTemplate(0x400, {0x200}), {}, {}));
    Write(root / "builder" / "too-short", builderInput(tools::MakeTemplate(0xC3), {}, picture));

    WriteCheckSeeds(root / "check", Bytes(chained.begin(), chained.end()));
    WriteGameCodeSeeds(root / "gamecode");
    WriteCardSeeds(root / "card");
    return 0;
}
