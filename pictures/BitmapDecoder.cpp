#include "pictures/BitmapDecoder.h"

#include "files/ByteReader.h"

#include "files/Exception.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string>
#include <vector>

namespace tamarell {
namespace {

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kCoreHeaderBytes = 12;    // OS/2 1.x: 16-bit sizes, 3-byte colours
constexpr std::size_t kInfoHeaderBytes = 40;
constexpr std::size_t kOs2ShortHeaderBytes = 16;  // OS/2 2.x, fields after the bit count omitted
constexpr std::size_t kOs2HeaderBytes = 64;
constexpr std::size_t kV2HeaderBytes = 52;  // with colour masks
constexpr std::size_t kV3HeaderBytes = 56;  // and an alpha mask
constexpr std::size_t kV4HeaderBytes = 108;
constexpr std::size_t kV5HeaderBytes = 124;

enum Compression : std::uint32_t {
    kRgb = 0,
    kRle8 = 1,
    kRle4 = 2,
    kBitFields = 3,
    kAlphaBitFields = 6,
};

[[noreturn]] void Invalid() { throw EInvalidGraphic("Bitmap image is not valid"); }

// One colour channel held in a run of bits of a pixel word.
class Channel {
public:
    Channel() = default;
    explicit Channel(std::uint32_t mask)
    {
        if (mask == 0)
            return;
        shift_ = std::countr_zero(mask);
        bits_ = std::popcount(mask);
        if ((mask >> shift_) != (std::uint32_t{0xFFFFFFFF} >> (32 - bits_)))
            Invalid();  // the bits of a channel must be contiguous
    }
    // The channel scaled to 8 bits: wider channels keep their top bits,
    // narrower ones repeat theirs so that full intensity gives 255.
    std::uint32_t Extract(std::uint32_t pixel) const
    {
        if (bits_ == 0)
            return 0;
        const std::uint32_t value = (pixel >> shift_) & (std::uint32_t{0xFFFFFFFF} >> (32 - bits_));
        if (bits_ >= 8)
            return value >> (bits_ - 8);
        std::uint32_t scaled = 0;
        for (int filled = 0; filled < 8; filled += bits_)
            scaled |= (value << (8 - bits_)) >> filled;
        return scaled & 0xFF;
    }

private:
    int shift_ = 0;
    int bits_ = 0;
};

struct DibLayout {
    int width = 0;
    int rows = 0;
    bool topDown = false;
    int bitCount = 0;
    std::uint32_t compression = kRgb;
    std::array<Channel, 3> channels;  // red, green, blue
    std::vector<TColor> palette;
    std::size_t pixelOffset = 0;
};

DibLayout ReadLayout(const ByteReader& dib, std::optional<std::size_t> pixelOffset, std::optional<int> rows)
{
    DibLayout layout;
    const std::size_t headerBytes = dib.U32(0);
    const bool core = headerBytes == kCoreHeaderBytes;
    const bool os2 = headerBytes == kOs2ShortHeaderBytes || headerBytes == kOs2HeaderBytes;
    if (!core && !os2 && headerBytes != kInfoHeaderBytes && headerBytes != kV2HeaderBytes &&
        headerBytes != kV3HeaderBytes && headerBytes != kV4HeaderBytes && headerBytes != kV5HeaderBytes)
        Invalid();
    dib.Bytes(0, headerBytes);  // the whole header must be there

    // Fields the short OS/2 header leaves out read as zero.
    auto field = [&](std::size_t offset) { return offset + 4 <= headerBytes ? dib.U32(offset) : 0u; };
    std::int64_t width, height;
    if (core) {
        width = dib.U16(4);
        height = dib.U16(6);
        layout.bitCount = dib.U16(10);
    } else {
        width = static_cast<std::int32_t>(dib.U32(4));
        height = static_cast<std::int32_t>(dib.U32(8));
        layout.bitCount = dib.U16(14);
        layout.compression = field(16);
    }
    layout.topDown = height < 0;
    if (rows)
        height = *rows;
    height = height < 0 ? -height : height;
    if (width <= 0 || height <= 0)
        Invalid();
    // A picture that is only too large says so: the user can shrink it.
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxPicturePixels)
        throw EInvalidGraphic("Bitmap image is too large (" + std::to_string(width) + " x " + std::to_string(height) +
                              " pixels): " + MostPixelsWords());
    if (static_cast<std::uint64_t>(width) > kMaxPictureSide || static_cast<std::uint64_t>(height) > kMaxPictureSide)
        throw EInvalidGraphic("Bitmap image is too large (" + std::to_string(width) + " x " + std::to_string(height) +
                              " pixels; at most " + std::to_string(kMaxPictureSide) + " a side are accepted)");
    layout.width = static_cast<int>(width);
    layout.rows = static_cast<int>(height);

    // Which compression goes with which depth; OS/2 uses 3 and 4 for
    // Huffman and RLE24, which no one writes.
    const int bits = layout.bitCount;
    switch (layout.compression) {
    case kRgb:
        if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
            Invalid();
        break;
    case kRle8:
        if (bits != 8 || layout.topDown)
            Invalid();
        break;
    case kRle4:
        if (bits != 4 || layout.topDown)
            Invalid();
        break;
    case kBitFields:
    case kAlphaBitFields:
        if (os2 || (bits != 16 && bits != 32))
            Invalid();
        break;
    default:
        Invalid();
    }

    // Colour masks: in the header from version 2 on, else right behind a
    // plain info header that asks for bit fields.
    std::size_t position = headerBytes;
    std::uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};  // 16 bits: 5-5-5
    if (bits == 32)
        std::copy_n(std::array<std::uint32_t, 3>{0xFF0000, 0xFF00, 0xFF}.begin(), 3, masks);
    if (layout.compression == kBitFields || layout.compression == kAlphaBitFields) {
        std::size_t maskOffset = headerBytes;
        if (headerBytes == kInfoHeaderBytes) {
            position += layout.compression == kAlphaBitFields ? 16 : 12;
        } else {
            maskOffset = kInfoHeaderBytes;
        }
        for (int i = 0; i < 3; ++i)
            masks[i] = dib.U32(maskOffset + 4 * i);
        if (bits == 16 && (masks[0] | masks[1] | masks[2]) > 0xFFFF)
            Invalid();
    }
    for (int i = 0; i < 3; ++i)
        layout.channels[i] = Channel(masks[i]);

    // The colour table: as many colours as the header says it uses, at most
    // one per possible index; every index when it says none.
    std::uint64_t colours = core ? 0 : field(32);
    if (bits <= 8) {
        const std::uint64_t possible = std::uint64_t{1} << bits;
        colours = colours == 0 ? possible : std::min(colours, possible);
    }
    const std::size_t entryBytes = core ? 3 : 4;
    // Where the pixels are known to begin, the table ends there at the
    // latest: old files often hold fewer colours than their depth allows.
    if (pixelOffset && *pixelOffset >= position)
        colours = std::min<std::uint64_t>(colours, (*pixelOffset - position) / entryBytes);
    if (colours > (dib.size() - std::min(dib.size(), position)) / entryBytes)
        Invalid();
    if (bits <= 8) {
        layout.palette.resize(static_cast<std::size_t>(colours));
        for (std::size_t i = 0; i < layout.palette.size(); ++i) {
            const std::size_t at = position + i * entryBytes;
            layout.palette[i] = RGB(dib.U8(at + 2), dib.U8(at + 1), dib.U8(at));
        }
    }
    position += static_cast<std::size_t>(colours) * entryBytes;
    layout.pixelOffset = pixelOffset.value_or(position);
    if (layout.pixelOffset > dib.size())
        Invalid();
    return layout;
}

TColor PaletteColour(const std::vector<TColor>& palette, unsigned index)
{
    // An index past the colour table is black.
    return index < palette.size() ? palette[index] : RGB(0, 0, 0);
}

std::uint64_t Stride(const DibLayout& layout)
{
    return (static_cast<std::uint64_t>(layout.width) * layout.bitCount + 31) / 32 * 4;
}

// The bytes uncompressed rows take; the last row's padding may be missing.
std::uint64_t RowBytes(const DibLayout& layout)
{
    const std::uint64_t lastRow = (static_cast<std::uint64_t>(layout.width) * layout.bitCount + 7) / 8;
    return Stride(layout) * static_cast<std::uint64_t>(layout.rows - 1) + lastRow;
}

void DecodeRows(const ByteReader& dib, const DibLayout& layout, TBitmap& bitmap)
{
    const std::uint64_t stride = Stride(layout);
    const std::uint8_t* pixels = dib.Bytes(layout.pixelOffset, static_cast<std::size_t>(RowBytes(layout))).data();
    const auto& [red, green, blue] = layout.channels;

    for (int row = 0; row < layout.rows; ++row) {
        const std::uint8_t* in = pixels + stride * static_cast<std::uint64_t>(row);
        TColor* out = bitmap.ScanLine(layout.topDown ? row : layout.rows - 1 - row);
        const int width = layout.width;
        switch (layout.bitCount) {
        case 1:
        case 4:
        case 8: {
            const int bits = layout.bitCount;
            const unsigned mask = (1u << bits) - 1;
            for (int x = 0; x < width; ++x) {
                const std::size_t bit = static_cast<std::size_t>(x) * bits;
                const unsigned index = in[bit / 8] >> (8 - bits - bit % 8) & mask;
                out[x] = PaletteColour(layout.palette, index);
            }
            break;
        }
        case 16:
            for (int x = 0; x < width; ++x) {
                const std::uint32_t word = in[2 * x] | in[2 * x + 1] << 8;
                out[x] = RGB(red.Extract(word), green.Extract(word), blue.Extract(word));
            }
            break;
        case 24:
            for (int x = 0; x < width; ++x)
                out[x] = RGB(in[3 * x + 2], in[3 * x + 1], in[3 * x]);
            break;
        case 32:
            for (int x = 0; x < width; ++x) {
                const std::uint32_t word = in[4 * x] | in[4 * x + 1] << 8 | in[4 * x + 2] << 16 |
                                           static_cast<std::uint32_t>(in[4 * x + 3]) << 24;
                out[x] = RGB(red.Extract(word), green.Extract(word), blue.Extract(word));
            }
            break;
        }
    }
}

// Run-length encoded pixels, 8 or 4 bits an index. Pixels the runs never
// reach keep colour index 0; data that ends without an end-of-bitmap code
// ends the picture there.
void DecodeRunLengths(const ByteReader& dib, const DibLayout& layout, TBitmap& bitmap)
{
    const bool nibbles = layout.compression == kRle4;
    std::fill(bitmap.ScanLine(0), bitmap.ScanLine(0) + static_cast<std::size_t>(layout.width) * layout.rows,
              PaletteColour(layout.palette, 0));
    std::int64_t x = 0, y = 0;  // y counts rows from the bottom
    auto put = [&](unsigned index) {
        if (x < layout.width)
            bitmap.ScanLine(layout.rows - 1 - static_cast<int>(y))[x] = PaletteColour(layout.palette, index);
        ++x;
    };
    std::size_t at = layout.pixelOffset;
    while (at + 1 < dib.size() && y < layout.rows) {
        const unsigned count = dib.U8(at);
        const unsigned value = dib.U8(at + 1);
        at += 2;
        if (count > 0) {
            const unsigned run = static_cast<unsigned>(std::min<std::int64_t>(count, std::max<std::int64_t>(layout.width - x, 0)));
            for (unsigned i = 0; i < run; ++i)
                put(nibbles ? (i % 2 == 0 ? value >> 4 : value & 0xF) : value);
            x += count - run;
        } else if (value == 0) {  // end of line
            x = 0;
            ++y;
        } else if (value == 1) {  // end of bitmap
            break;
        } else if (value == 2) {  // move right and up
            if (at + 1 >= dib.size())
                break;
            x += dib.U8(at);
            y += dib.U8(at + 1);
            at += 2;
        } else {  // `value` pixels given one by one, padded to a whole word
            const std::size_t bytes = nibbles ? (value + 1) / 2 : value;
            if (at + bytes > dib.size())
                break;
            for (unsigned i = 0; i < value; ++i) {
                const unsigned byte = dib.U8(at + (nibbles ? i / 2 : i));
                put(nibbles ? (i % 2 == 0 ? byte >> 4 : byte & 0xF) : byte);
            }
            at += bytes + bytes % 2;
        }
    }
}

}  // namespace

std::unique_ptr<TBitmap> DecodeDib(std::span<const std::uint8_t> bytes, std::optional<std::size_t> pixelOffset,
                                   std::optional<int> rows)
{
    const ByteReader dib(bytes, Invalid);
    const DibLayout layout = ReadLayout(dib, pixelOffset, rows);
    const bool runLengths = layout.compression == kRle8 || layout.compression == kRle4;
    // Uncompressed rows must all be there before the picture is allocated,
    // so that a small file cannot claim a large picture.
    if (!runLengths && RowBytes(layout) > dib.size() - layout.pixelOffset)
        Invalid();
    auto bitmap = std::make_unique<TBitmap>(layout.width, layout.rows);
    if (runLengths)
        DecodeRunLengths(dib, layout, *bitmap);
    else
        DecodeRows(dib, layout, *bitmap);
    return bitmap;
}

std::unique_ptr<TBitmap> DecodeBitmap(std::span<const std::uint8_t> file)
{
    const ByteReader reader(file, Invalid);
    if (reader.U8(0) != 'B' || reader.U8(1) != 'M')
        Invalid();
    const std::size_t pixelsAt = reader.U32(10);
    const std::span<const std::uint8_t> dib = reader.Bytes(kFileHeaderBytes, file.size() - kFileHeaderBytes);
    // A zero offset is written by some tools: the pixels then follow the
    // colour table. An offset inside the headers is a broken file.
    std::optional<std::size_t> pixelOffset;
    if (pixelsAt != 0) {
        if (pixelsAt < kFileHeaderBytes + ByteReader(dib, Invalid).U32(0))
            Invalid();
        pixelOffset = pixelsAt - kFileHeaderBytes;
    }
    return DecodeDib(dib, pixelOffset);
}

}  // namespace tamarell
