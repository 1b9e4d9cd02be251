#include "pictures/IconDecoder.h"

#include "pictures/BitmapDecoder.h"
#include "files/ByteReader.h"
#include "files/Exception.h"
#include "pictures/PngDecoder.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <vector>

namespace tamarell {
namespace {

constexpr std::size_t kDirectoryBytes = 6;
constexpr std::size_t kEntryBytes = 16;
constexpr std::uint16_t kIconType = 1;
constexpr int kStandardSide = 32;

constexpr std::size_t kInfoHeaderBytes = 40;
constexpr std::uint32_t kUncompressed = 0;

constexpr std::uint32_t kMaxPngSide = 1024;
// An image may be larger than its directory entry says (the entry's bytes
// top out at 256), but not by more than this each way: a few bytes of header
// must not make us decode a picture the directory does not announce.
constexpr int kMaxSizeOverDirectory = 2;

[[noreturn]] void Invalid() { throw EInvalidGraphic("Icon image is not valid"); }

struct Entry {
    int width;   // as the directory says; 0 there means 256
    int height;
    int depth;   // bits a pixel, from the directory's bit count or colour count
    std::span<const std::uint8_t> data;
    bool png;
};

int DirectoryDepth(std::uint8_t colours, std::uint16_t bitCount)
{
    if (bitCount != 0)
        return bitCount;
    if (colours == 0)
        return 8;  // 256 colours, or more: the count does not fit a byte
    int depth = 1;
    while ((1 << depth) < colours)
        ++depth;
    return depth;
}

std::vector<Entry> ReadDirectory(std::span<const std::uint8_t> file)
{
    const ByteReader in(file, Invalid);
    if (in.U16(0) != 0 || in.U16(2) != kIconType)
        Invalid();
    const std::size_t count = in.U16(4);
    if (count == 0 || count > (file.size() - kDirectoryBytes) / kEntryBytes)
        Invalid();
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = kDirectoryBytes + i * kEntryBytes;
        const std::uint32_t size = in.U32(at + 8);
        const std::uint32_t offset = in.U32(at + 12);
        if (size < kInfoHeaderBytes)
            Invalid();
        const std::span<const std::uint8_t> data = in.Bytes(offset, size);
        entries.push_back({file[at] == 0 ? 256 : file[at], file[at + 1] == 0 ? 256 : file[at + 1],
                           DirectoryDepth(file[at + 2], in.U16(at + 6)), data,
                           HasPngSignature(data)});
    }
    return entries;
}

// Nearest to the standard size, then larger, then more colours, then first.
const Entry& ChooseEntry(const std::vector<Entry>& entries)
{
    const bool anyDib = std::any_of(entries.begin(), entries.end(), [](const Entry& e) { return !e.png; });
    const Entry* best = nullptr;
    auto distance = [](const Entry& e) { return std::abs(e.width - kStandardSide) + std::abs(e.height - kStandardSide); };
    for (const Entry& entry : entries) {
        if (entry.png && anyDib)
            continue;
        if (!best) {
            best = &entry;
            continue;
        }
        const int d = distance(entry), bestD = distance(*best);
        const int area = entry.width * entry.height, bestArea = best->width * best->height;
        if (d < bestD || (d == bestD && (area > bestArea || (area == bestArea && entry.depth > best->depth))))
            best = &entry;
    }
    return *best;
}

std::unique_ptr<TIcon> DecodePngEntry(std::span<const std::uint8_t> png, const PictureDecoders& decoders)
{
    const ByteReader in(png, Invalid);
    if (in.BigU32(8) != 13 || in.BigU32(12) != 0x49484452)  // "IHDR"
        Invalid();
    const std::uint32_t width = in.BigU32(16), height = in.BigU32(20);
    if (width == 0 || height == 0 || width > kMaxPngSide || height > kMaxPngSide)
        Invalid();
    auto icon = std::make_unique<TIcon>(static_cast<int>(width), static_cast<int>(height));
    icon->SetPng(std::vector<std::uint8_t>(png.begin(), png.end()));
    // The window draws such an icon from its bytes and shows nothing when
    // they do not decode, so a broken PNG is not an error here either: its
    // pixels stay transparent.
    try {
        const std::unique_ptr<TPixelGraphic> pixels = decoders.png(png);
        if (pixels->Width() == icon->Width() && pixels->Height() == icon->Height())
            std::copy(pixels->Pixels().begin(), pixels->Pixels().end(), icon->ScanLine(0));
    } catch (const EInvalidGraphic&) {
    }
    return icon;
}

std::unique_ptr<TIcon> DecodeDibEntry(const Entry& entry)
{
    const std::span<const std::uint8_t> dib = entry.data;
    const ByteReader in(dib, Invalid);
    const std::uint32_t headerBytes = in.U32(0);
    const std::int32_t width = in.S32(4);
    const std::int32_t stackedRows = in.S32(8);
    const std::uint16_t bits = in.U16(14);
    const std::uint32_t compression = in.U32(16);
    const std::uint32_t coloursUsed = in.U32(32);
    // The header's height counts the colour rows and the mask rows.
    const int rows = stackedRows / 2;
    if (headerBytes < kInfoHeaderBytes || headerBytes > dib.size() || width <= 0 || rows <= 0 ||
        compression != kUncompressed ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32))
        Invalid();
    if (width > entry.width * kMaxSizeOverDirectory || rows > entry.height * kMaxSizeOverDirectory)
        Invalid();
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(rows) > kMaxPicturePixels)
        Invalid();

    // The colour rows follow the colour table; the mask rows follow them.
    std::uint64_t colours = coloursUsed;
    if (bits <= 8)
        colours = colours == 0 ? (1u << bits) : std::min<std::uint64_t>(colours, 1u << bits);
    const std::uint64_t colourAt = headerBytes + colours * 4;
    const std::uint64_t colourStride = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
    const std::uint64_t maskAt = colourAt + colourStride * static_cast<std::uint64_t>(rows);
    if (maskAt > dib.size())
        Invalid();

    std::unique_ptr<TBitmap> colour;
    try {
        colour = DecodeDib(dib, static_cast<std::size_t>(colourAt), rows);
    } catch (const EInvalidGraphic&) {
        Invalid();
    }
    auto icon = std::make_unique<TIcon>(width, rows);

    // Alpha from the 32-bit pixels' fourth byte, unless all of it is zero.
    bool ownAlpha = false;
    if (bits == 32) {
        for (int row = 0; row < rows && !ownAlpha; ++row) {
            const std::size_t at = static_cast<std::size_t>(colourAt + colourStride * static_cast<std::uint64_t>(row));
            for (int x = 0; x < width && !ownAlpha; ++x)
                ownAlpha = dib[at + 4 * static_cast<std::size_t>(x) + 3] != 0;
        }
    }
    const std::uint64_t maskStride = (static_cast<std::uint64_t>(width) + 31) / 32 * 4;
    const bool hasMask = maskStride * static_cast<std::uint64_t>(rows) <= dib.size() - maskAt;

    for (int row = 0; row < rows; ++row) {
        // Rows are stored bottom-up.
        const int y = rows - 1 - row;
        const std::uint32_t* in = colour->ScanLine(y);
        std::uint32_t* out = icon->ScanLine(y);
        const std::size_t colourRow = static_cast<std::size_t>(colourAt + colourStride * static_cast<std::uint64_t>(row));
        const std::size_t maskRow = static_cast<std::size_t>(maskAt + maskStride * static_cast<std::uint64_t>(row));
        for (int x = 0; x < width; ++x) {
            std::uint32_t alpha = 0xFF;
            if (ownAlpha) {
                alpha = dib[colourRow + 4 * static_cast<std::size_t>(x) + 3];
            } else if (hasMask && (dib[maskRow + static_cast<std::size_t>(x) / 8] >> (7 - x % 8) & 1)) {
                alpha = 0;
            }
            // A transparent pixel keeps no colour: the mask's "invert the
            // screen" pixels have no meaning in a picture.
            out[x] = alpha == 0 ? 0 : (in[x] & 0xFFFFFF) | alpha << 24;
        }
    }
    return icon;
}

}  // namespace

std::unique_ptr<TIcon> DecodeIcon(std::span<const std::uint8_t> file, const PictureDecoders& decoders)
{
    const std::vector<Entry> entries = ReadDirectory(file);
    const Entry& entry = ChooseEntry(entries);
    return entry.png ? DecodePngEntry(entry.data, decoders) : DecodeDibEntry(entry);
}

std::optional<std::span<const std::uint8_t>> IconPngImage(std::span<const std::uint8_t> file)
{
    try {
        const std::vector<Entry> entries = ReadDirectory(file);
        const Entry& entry = ChooseEntry(entries);
        if (entry.png)
            return entry.data;
    } catch (const EInvalidGraphic&) {
    }
    return std::nullopt;
}

}  // namespace tamarell
