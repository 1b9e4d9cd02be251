/*
 * Builds a PNG in memory from RGB rows. The rows, each behind its filter byte, are gathered in one
 * buffer, cut into stored blocks inside a zlib stream and closed with a checksum of the uncut
 * rows. PutChunk then frames the header, that stream and the empty end chunk, in the order PNG
 * requires. picture.rgb must hold at least width x height x 3 bytes.
 */
#include "pictures/UncompressedPng.h"

#include "pictures/PngDecoder.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace tamarell {
namespace {

constexpr std::uint8_t kBitDepth = 8;
constexpr std::uint8_t kColourTypeRgb = 2;
constexpr std::size_t kRgbBytes = 3;
// zlib's header for deflate with a 32 KiB window and no preset dictionary
// (0x7801 is a multiple of 31, as the header's check bits require).
constexpr std::uint8_t kZlibHeader[] = {0x78, 0x01};
// A stored block holds at most 65,535 bytes behind its five header bytes.
constexpr std::size_t kMaxStoredBlock = 0xFFFF;
constexpr std::uint32_t kAdlerModulus = 65521;

// Each entry is the CRC of one byte value worked out bit by bit, low bit first, so that Crc32 can
// advance a whole byte with one lookup.
constexpr std::array<std::uint32_t, 256> MakeCrcTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < table.size(); ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

std::uint32_t Crc32(std::span<const std::uint8_t> bytes)
{
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::uint8_t b : bytes)
        c = kCrcTable[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::uint32_t Adler32(std::span<const std::uint8_t> bytes)
{
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : bytes) {
        // Reducing at every byte keeps both sums under 65,521, so each fits its 16-bit half of the
        // result.
        a = (a + byte) % kAdlerModulus;
        b = (b + a) % kAdlerModulus;
    }
    return b << 16 | a;
}

void PutBig32(Bytes& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void PutChunk(Bytes& out, std::string_view type, std::span<const std::uint8_t> data)
{
    PutBig32(out, static_cast<std::uint32_t>(data.size()));
    // Kept as an offset because the inserts may move the buffer; it also leaves the length field
    // out of the checksum.
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    // The checksum covers the type and the data.
    PutBig32(out, Crc32(std::span(out).subspan(typeAt)));
}

}  // namespace

Bytes EncodeUncompressedPng(const RgbPicture& picture)
{
    const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * kRgbBytes;
    Bytes rows;
    rows.reserve((rowBytes + 1) * picture.height);
    for (int y = 0; y < picture.height; ++y) {
        rows.push_back(0);  // filter type None
        const auto row = picture.rgb.begin() + static_cast<std::ptrdiff_t>(y * rowBytes);
        rows.insert(rows.end(), row, row + static_cast<std::ptrdiff_t>(rowBytes));
    }

    Bytes zlib(std::begin(kZlibHeader), std::end(kZlibHeader));
    std::size_t done = 0;
    // The body runs once even without rows, so the stream still gets its final block. A 256 x 192
    // picture has 192 x 769 = 147,648 bytes, cut into blocks of 65,535, 65,535 and 16,578.
    do {
        const std::size_t length = std::min(kMaxStoredBlock, rows.size() - done);
        const bool last = done + length == rows.size();
        zlib.push_back(last ? 1 : 0);  // BFINAL, and BTYPE 00: stored
        zlib.push_back(static_cast<std::uint8_t>(length));
        zlib.push_back(static_cast<std::uint8_t>(length >> 8));
        // The length again with its bits inverted, which inflaters compare with the first; both go
        // low byte first.
        zlib.push_back(static_cast<std::uint8_t>(~length));
        zlib.push_back(static_cast<std::uint8_t>(~length >> 8));
        zlib.insert(zlib.end(), rows.begin() + static_cast<std::ptrdiff_t>(done),
                    rows.begin() + static_cast<std::ptrdiff_t>(done + length));
        done += length;
    } while (done < rows.size());
    // Taken over the rows alone, without block headers, and stored high byte first, unlike the
    // block lengths.
    PutBig32(zlib, Adler32(rows));

    Bytes header;
    PutBig32(header, static_cast<std::uint32_t>(picture.width));
    PutBig32(header, static_cast<std::uint32_t>(picture.height));
    header.insert(header.end(), {kBitDepth, kColourTypeRgb, 0, 0, 0});  // deflate, adaptive filters, no interlace

    Bytes file(kPngSignature.begin(), kPngSignature.end());
    PutChunk(file, "IHDR", header);
    PutChunk(file, "IDAT", zlib);
    PutChunk(file, "IEND", {});
    return file;
}

}  // namespace tamarell
