/*
 * Walks the block structure of a JPEG, PNG, GIF or WebP file, without decoding pixels, to find out
 * whether the data stops before the picture is whole. WhereCutShort picks the walker for the kind;
 * each walker moves an offset `at` from block to block and checks that bytes exist before reading
 * them. An empty result means only that no cut was found: a wrong signature or a broken structure
 * also gives it, and is left to the decoder. A cut gives a phrase that the caller sets in brackets
 * inside its own error message.
 */
#include "pictures/PictureCompleteness.h"

#include "pictures/PictureDecoders.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tamarell {
namespace {

constexpr char kEndsInside[] = "the file ends inside ";

// The caller must have checked that four bytes exist at `at`. Each byte is widened before its
// shift, since a plain byte becomes a signed int and 0x80 or more shifted by 24 would not fit it.
std::uint32_t BigEndian32(std::span<const std::uint8_t> file, std::size_t at)
{
    return std::uint32_t{file[at]} << 24 | std::uint32_t{file[at + 1]} << 16 | std::uint32_t{file[at + 2]} << 8 |
           file[at + 3];
}

std::uint32_t LittleEndian32(std::span<const std::uint8_t> file, std::size_t at)
{
    return std::uint32_t{file[at]} | std::uint32_t{file[at + 1]} << 8 | std::uint32_t{file[at + 2]} << 16 |
           std::uint32_t{file[at + 3]} << 24;
}

// ---- JPEG ---------------------------------------------------------------------

constexpr std::uint8_t kMarker = 0xFF;
constexpr std::uint8_t kStartOfImage = 0xD8;
constexpr std::uint8_t kEndOfImage = 0xD9;
constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kFirstRestart = 0xD0;
constexpr std::uint8_t kLastRestart = 0xD7;
constexpr std::uint8_t kTemporary = 0x01;  // TEM: a marker without a length

// Only an end-of-image marker reached by stepping over whole segments and scans counts as
// complete; running out of bytes anywhere before it is a cut.
std::optional<std::string> JpegCutShort(std::span<const std::uint8_t> file)
{
    if (file.size() < 2 || file[0] != kMarker || file[1] != kStartOfImage)
        return std::nullopt;
    std::size_t at = 2;
    for (;;) {
        // Fill bytes may stand before a marker.
        while (at < file.size() && file[at] == kMarker && at + 1 < file.size() && file[at + 1] == kMarker)
            ++at;
        if (at + 2 > file.size())
            return std::string(kEndsInside) + "its segments, before the end-of-image marker";
        if (file[at] != kMarker)
            return std::nullopt;  // broken, not cut: the decoder says so
        const std::uint8_t marker = file[at + 1];
        at += 2;
        if (marker == kEndOfImage)
            return std::nullopt;
        if (marker == kTemporary || (marker >= kFirstRestart && marker <= kLastRestart))
            continue;
        if (at + 2 > file.size())
            return std::string(kEndsInside) + "a segment's length";
        // The length counts its own two bytes, and `at` stands on them: 00 10 is 16, two for the
        // length and 14 of payload. A length of 0 or 1 outside a scan header leaves `at` on a 0x00
        // or 0x01 byte, which the next round rejects as no marker.
        const std::size_t length = std::size_t{file[at]} << 8 | file[at + 1];
        if (at + length > file.size())
            return std::string(kEndsInside) + "a segment";
        at += length;
        if (marker != kStartOfScan)
            continue;
        // The entropy-coded data runs to the next marker that is neither a
        // stuffed zero nor a restart.
        for (;;) {
            const auto* found = static_cast<const std::uint8_t*>(
                std::memchr(file.data() + at, kMarker, file.size() - at));
            // A 0xFF as the very last byte is a cut too, as the byte that would tell its meaning
            // is absent.
            if (!found || found + 1 >= file.data() + file.size())
                return std::string(kEndsInside) + "its image data";
            at = static_cast<std::size_t>(found - file.data());
            const std::uint8_t next = file[at + 1];
            if (next == 0x00 || (next >= kFirstRestart && next <= kLastRestart)) {
                at += 2;
                continue;
            }
            if (next == kMarker) {
                ++at;
                continue;
            }
            // `at` stays on the marker's 0xFF, so the outer loop reads it as the next segment:
            // further tables or another scan in a progressive file, or the end of the image.
            break;
        }
    }
}

// ---- PNG ----------------------------------------------------------------------

constexpr std::size_t kPngSignatureBytes = 8;
constexpr std::size_t kChunkFrameBytes = 12;  // length, type, CRC

std::optional<std::string> PngCutShort(std::span<const std::uint8_t> file)
{
    static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (file.size() < kPngSignatureBytes || !std::equal(std::begin(kSignature), std::end(kSignature), file.begin()))
        return std::nullopt;  // not a PNG file: its decoder says so
    std::size_t at = kPngSignatureBytes;
    // Tells whether the chunk just passed was IDAT. The pixels may be split over several IDAT
    // chunks in a row, so only the header of a different chunk after them proves that the last one
    // was reached.
    bool inImageData = false;
    while (at < file.size()) {
        if (at + 8 > file.size())
            return std::string(kEndsInside) + "a chunk's header";
        // Held in 64 bits so that adding a length near 4 GiB to the offset below cannot wrap round
        // and pass the check.
        const std::uint64_t length = BigEndian32(file, at);
        const bool imageData = std::memcmp(file.data() + at + 4, "IDAT", 4) == 0;
        // Tested before the chunk's length, so a file cut inside a later chunk, with all its
        // pixels present, is still accepted.
        if (inImageData && !imageData)
            return std::nullopt;  // the pixels are all there
        if (at + kChunkFrameBytes + length > file.size())
            return std::string(kEndsInside) + (imageData ? "its image data" : "a chunk before its image data");
        inImageData = imageData;
        at += kChunkFrameBytes + length;
    }
    return std::string("the file ends ") + (inImageData ? "after image data with no chunk behind it, not even the end chunk"
                                                        : "before its image data");
}

// ---- GIF ----------------------------------------------------------------------

constexpr std::size_t kGifHeaderBytes = 13;  // signature, screen descriptor
constexpr std::uint8_t kGifExtension = 0x21;
constexpr std::uint8_t kGifImage = 0x2C;
constexpr std::uint8_t kGifTrailer = 0x3B;
constexpr std::size_t kGifImageDescriptorBytes = 10;  // with its separator

// The top bit says that a table is present and the low three bits give its size, at three bytes a
// colour: 0x80 gives 3 << 1 = 6 bytes, 0xF7 gives 3 << 8 = 768.
std::size_t ColourTableBytes(std::uint8_t flags) { return (flags & 0x80) ? 3u << ((flags & 0x07) + 1) : 0; }

// Past the sub-blocks starting at `at`, or 0 when they run past the end.
std::size_t PastSubBlocks(std::span<const std::uint8_t> file, std::size_t at)
{
    while (at < file.size()) {
        const std::uint8_t size = file[at];
        ++at;
        if (size == 0)
            return at;
        // This may step past the end; the loop then stops and 0 is returned. A found end is at
        // least 1, so 0 cannot be mistaken for one.
        at += size;
    }
    return 0;
}

std::optional<std::string> GifCutShort(std::span<const std::uint8_t> file)
{
    if (file.size() < 4 || std::memcmp(file.data(), "GIF8", 4) != 0)
        return std::nullopt;
    if (file.size() < kGifHeaderBytes)
        return std::string(kEndsInside) + "its header";
    std::size_t at = kGifHeaderBytes + ColourTableBytes(file[10]);
    if (at > file.size())
        return std::string(kEndsInside) + "its colour table";
    bool anImage = false;
    while (at < file.size()) {
        const std::uint8_t block = file[at];
        if (block == kGifTrailer)
            return std::nullopt;
        if (block == kGifExtension) {
            if (at + 2 > file.size())
                return std::string(kEndsInside) + "an extension";
            // The sub-blocks start after the introducer and the label byte.
            at = PastSubBlocks(file, at + 2);
            if (at == 0)
                return std::string(kEndsInside) + "an extension";
        } else if (block == kGifImage) {
            if (at + kGifImageDescriptorBytes > file.size())
                return std::string(kEndsInside) + "an image's descriptor";
            // The descriptor's last byte, at + 9, holds the flags of the image's own colour table,
            // which lies between the descriptor and the code size.
            at += kGifImageDescriptorBytes + ColourTableBytes(file[at + 9]) + 1;  // and the LZW code size
            if (at > file.size() || (at = PastSubBlocks(file, at)) == 0)
                return std::string(kEndsInside) + "an image's data";
            anImage = true;
        } else {
            return std::nullopt;  // broken, not cut
        }
    }
    // A missing trailer alone is no cut: once one image has been passed whole, a file that ends
    // between blocks is accepted.
    return anImage ? std::nullopt : std::optional<std::string>("the file ends before its first image");
}

// ---- WebP ---------------------------------------------------------------------

constexpr std::size_t kRiffHeaderBytes = 12;  // "RIFF", size, "WEBP"
constexpr std::size_t kRiffChunkHeaderBytes = 8;

std::optional<std::string> WebpCutShort(std::span<const std::uint8_t> file)
{
    if (file.size() < kRiffHeaderBytes || std::memcmp(file.data(), "RIFF", 4) != 0 ||
        std::memcmp(file.data() + 8, "WEBP", 4) != 0)
        return std::nullopt;
    // The RIFF size leaves out the eight bytes of the tag and the size itself: a size of 100 means
    // a file of 108 bytes, and one of 100 bytes is reported as ending 8 bytes early.
    const std::uint64_t riffEnd = std::uint64_t{LittleEndian32(file, 4)} + 8;
    if (riffEnd > file.size())
        return "the file ends " + std::to_string(riffEnd - file.size()) + " bytes before its RIFF size says";
    std::size_t at = kRiffHeaderBytes;
    while (at + kRiffChunkHeaderBytes <= riffEnd) {
        const std::uint64_t length = LittleEndian32(file, at + 4);
        // Chunks are padded to an even length, but the check below leaves the pad byte out, so a
        // last chunk without it passes. With length 5 at offset 12, `end` is 26; if the RIFF data
        // ends at 25, `at` is held to 25.
        const std::uint64_t end = at + kRiffChunkHeaderBytes + length + (length & 1);
        if (at + kRiffChunkHeaderBytes + length > riffEnd)
            return std::string(kEndsInside) + "a chunk";
        at = static_cast<std::size_t>(std::min<std::uint64_t>(end, riffEnd));
    }
    return std::nullopt;
}

}  // namespace

// JPEG is told by its graphic kind, the others by which decoder member their codec points to. A
// kind with no walker here gives an empty result, so its file goes to the decoder unchecked.
std::optional<std::string> WhereCutShort(const PictureKind& kind, std::span<const std::uint8_t> file)
{
    if (kind.graphic == TGraphicKind::Jpeg)
        return JpegCutShort(file);
    if (kind.codec == &PictureDecoders::png)
        return PngCutShort(file);
    if (kind.codec == &PictureDecoders::gif)
        return GifCutShort(file);
    if (kind.codec == &PictureDecoders::webp)
        return WebpCutShort(file);
    return std::nullopt;
}

}  // namespace tamarell
