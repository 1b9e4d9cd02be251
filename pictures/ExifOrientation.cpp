/*
 * Finds the EXIF orientation of a picture file and turns decoded pixels to match it.
 * PictureOrientation picks a container reader by signature, the reader cuts out the EXIF block,
 * and ExifBlockOrientation parses it; a block that is absent or broken counts as upright. Upright
 * then takes that number and builds a turned copy by asking StoredAt where each shown pixel lies.
 * JpegShownSize uses the same orientation to give a JPEG's displayed size from its headers alone.
 */
#include "pictures/ExifOrientation.h"

#include "files/ByteReader.h"
#include "files/Exception.h"
#include "pictures/JpegSegments.h"

#include <optional>
#include <string_view>

namespace tamarell {
namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;
constexpr std::size_t kDirectoryEntryBytes = 12;

// A broken EXIF block is not a broken picture: it is only read past.
struct BrokenExif {};
[[noreturn]] void FailExif() { throw BrokenExif{}; }

// Looks only at the first directory, and the first orientation entry found there decides. Offsets
// count from the start of the block, so the caller must pass it without any container header.
int ReadOrientation(const ByteReader& r)
{
    bool big;
    if (StartsWith(r.All(), std::string_view("II*\0", 4)))
        big = false;
    else if (StartsWith(r.All(), std::string_view("MM\0*", 4)))
        big = true;
    else
        return kUprightOrientation;
    // The byte order mark governs every number in the block, so all later reads go through these
    // two.
    auto u16 = [&](std::size_t at) { return big ? r.BigU16(at) : r.U16(at); };
    auto u32 = [&](std::size_t at) { return big ? r.BigU32(at) : r.U32(at); };
    const std::size_t directory = u32(4);
    const std::uint16_t entries = u16(directory);
    for (std::size_t i = 0; i < entries; ++i) {
        // The entries follow a two-byte count. With the directory at 8, entry 1 starts at 8 + 2 +
        // 12 = 22. Within an entry the tag is at 0, the type at 2, the count at 4 and the value at
        // 8.
        const std::size_t entry = directory + 2 + i * kDirectoryEntryBytes;
        if (u16(entry) != kOrientationTag)
            continue;
        // One SHORT, stored in the first two bytes of the value field.
        if (u16(entry + 2) != kShortType || u32(entry + 4) != 1)
            return kUprightOrientation;
        const int value = u16(entry + 8);
        // Values outside 1 to 8, such as 0 or 9, name no orientation.
        return value >= 1 && value <= 8 ? value : kUprightOrientation;
    }
    return kUprightOrientation;
}

// Runs a reader and turns BrokenExif into upright; other exceptions pass through.
template <typename Read>
int Guarded(Read read)
{
    try {
        return read();
    } catch (const BrokenExif&) {
        return kUprightOrientation;
    }
}

// Where a shown pixel (x, y) is stored, in a stored picture of
// width x height.
struct Source {
    int x, y;
};
// Maps backwards, from shown to stored; width and height are the stored ones, even where the shown
// picture has them swapped. For orientation 6 and a stored 4 x 3 picture, the shown one is 3 x 4:
// its pixel (0, 0) comes from (0, 2), the stored bottom left, and (2, 3) comes from (3, 0).
Source StoredAt(int orientation, int x, int y, int width, int height)
{
    switch (orientation) {
    case 2:
        return {width - 1 - x, y};
    case 3:
        return {width - 1 - x, height - 1 - y};
    case 4:
        return {x, height - 1 - y};
    case 5:
        return {y, x};
    case 6:
        return {y, height - 1 - x};
    case 7:
        return {width - 1 - y, height - 1 - x};
    case 8:
        return {width - 1 - y, x};
    default:
        return {x, y};
    }
}

// Image is the concrete class, so the copy is of the same kind as the original.
template <typename Image>
std::unique_ptr<TGraphic> Turned(const Image& stored, int orientation)
{
    const int width = stored.Width(), height = stored.Height();
    // Orientations 5 to 8 exchange rows and columns, so the copy needs its sides exchanged before
    // StoredAt's results fit inside the stored picture.
    const bool swaps = orientation >= 5;
    auto shown = std::make_unique<Image>(swaps ? height : width, swaps ? width : height);
    for (int y = 0; y < shown->Height(); ++y) {
        std::uint32_t* line = shown->ScanLine(y);
        for (int x = 0; x < shown->Width(); ++x) {
            const Source from = StoredAt(orientation, x, y, width, height);
            line[x] = stored.ScanLine(from.y)[from.x];
        }
    }
    return shown;
}

}  // namespace

// The guard sits here so that a broken block reads as upright for each container reader alike.
int ExifBlockOrientation(std::span<const std::uint8_t> tiff)
{
    return Guarded([&] { return ReadOrientation(ByteReader(tiff, FailExif)); });
}

int JpegOrientation(std::span<const std::uint8_t> file)
{
    // EXIF comes before the first scan.
    int orientation = kUprightOrientation;
    WalkJpegSegments(file, [&](std::uint8_t marker, std::span<const std::uint8_t> payload) {
        // APP1 segments also carry other data, such as XMP, so the marker alone is not enough. The
        // first EXIF segment ends the walk even if it gives no orientation.
        if (marker != 0xE1 || !StartsWith(payload, std::string_view("Exif\0\0", 6)))
            return false;
        orientation = ExifBlockOrientation(payload.subspan(6));
        return true;
    });
    return orientation;
}

std::optional<ShownSize> JpegShownSize(std::span<const std::uint8_t> file)
{
    // A frame header (SOF0 to SOF15 but for DHT, JPG and DAC, which share
    // the range): precision, height, width, each big-endian.
    std::optional<ShownSize> stored;
    WalkJpegSegments(file, [&](std::uint8_t marker, std::span<const std::uint8_t> payload) {
        if (marker < 0xC0 || marker > 0xCF || marker == 0xC4 || marker == 0xC8 || marker == 0xCC)
            return false;
        // The bytes 0x04 0xB0 give 1200. A payload too short for both sides counts as 0, and then
        // no size is returned.
        const int height = payload.size() >= 5 ? payload[1] << 8 | payload[2] : 0;
        const int width = payload.size() >= 5 ? payload[3] << 8 | payload[4] : 0;
        if (width > 0 && height > 0)
            stored = ShownSize{width, height};
        return true;
    });
    // The frame header describes the stored picture, so a quarter turn swaps the sides: 4000 x
    // 3000 with orientation 6 is shown as 3000 x 4000.
    if (stored && QuarterTurned(JpegOrientation(file)))
        return ShownSize{stored->height, stored->width};
    return stored;
}

int PngOrientation(std::span<const std::uint8_t> file)
{
    return Guarded([&] {
        const ByteReader r(file, FailExif);
        if (!StartsWith(file, "\x89PNG\r\n\x1A\n"))
            return kUprightOrientation;
        // Goes on past the image data, because PNG allows eXIf after it. The walk ends at that
        // chunk, at IEND or at a read that fails.
        for (std::size_t at = 8;;) {
            const std::size_t length = r.BigU32(at);
            const std::span<const std::uint8_t> type = r.Bytes(at + 4, 4);
            if (StartsWith(type, "IEND"))
                return kUprightOrientation;
            const std::span<const std::uint8_t> data = r.Bytes(at + 8, length);
            if (StartsWith(type, "eXIf"))
                return ExifBlockOrientation(data);
            at += 12 + length;  // length, type, data, checksum
        }
    });
}

int WebpOrientation(std::span<const std::uint8_t> file)
{
    return Guarded([&] {
        const ByteReader r(file, FailExif);
        // Reading through the ByteReader makes a file too short for its header fail into the
        // guard.
        if (!StartsWith(file, "RIFF") || !StartsWith(r.Bytes(8, 4), "WEBP"))
            return kUprightOrientation;
        for (std::size_t at = 12; at < file.size();) {
            const std::span<const std::uint8_t> type = r.Bytes(at, 4);
            const std::size_t length = r.U32(at + 4);
            std::span<const std::uint8_t> data = r.Bytes(at + 8, length);
            if (StartsWith(type, "EXIF")) {
                // Some writers keep JPEG's "Exif" header in front of the block.
                if (StartsWith(data, std::string_view("Exif\0\0", 6)))
                    data = data.subspan(6);
                return ExifBlockOrientation(data);
            }
            at += 8 + length + (length & 1);  // chunks are padded to even lengths
        }
        return kUprightOrientation;
    });
}

int PictureOrientation(std::span<const std::uint8_t> file)
{
    if (StartsWith(file, "\xFF\xD8"))
        return JpegOrientation(file);
    // Four bytes are enough to choose the reader; PngOrientation checks the full signature itself.
    if (StartsWith(file, "\x89PNG"))
        return PngOrientation(file);
    if (StartsWith(file, "RIFF"))
        return WebpOrientation(file);
    // A TIFF file is itself an EXIF block: its first directory holds the tag.
    if (StartsWith(file, std::string_view("II*\0", 4)) || StartsWith(file, std::string_view("MM\0*", 4)))
        return ExifBlockOrientation(file);
    return kUprightOrientation;
}

// Takes the picture over and hands back either the same object or a turned copy, in which case the
// original is destroyed. Null comes back as null.
std::unique_ptr<TGraphic> Upright(std::unique_ptr<TGraphic> graphic, int orientation)
{
    if (!graphic || orientation <= kUprightOrientation || orientation > 8)
        return graphic;
    // The casts below rely on Kind naming the object's real class. Bitmaps, icons and metafiles
    // are returned as they are stored.
    switch (graphic->Kind()) {
    case TGraphicKind::Jpeg:
        return Turned(static_cast<const TJPEGImage&>(*graphic), orientation);
    case TGraphicKind::Png:
        return Turned(static_cast<const TPngImage&>(*graphic), orientation);
    case TGraphicKind::Bitmap:
    case TGraphicKind::Icon:
    case TGraphicKind::Metafile:
        break;
    case TGraphicKind::PngRows:
        // Kept as its file only when it stands upright as stored.
        throw EInvalidOperation("A picture kept as its file cannot be turned");
    }
    return graphic;
}

}  // namespace tamarell
