#include "pictures/browser/BrowserCodecs.h"

#include "files/Exception.h"
#include "pictures/JpegDecoder.h"
#include "pictures/PngDecoder.h"
#include "pictures/PngWriter.h"
#include "pictures/UncompressedPng.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace tamarell {
namespace {

constexpr std::size_t kRgbaBytes = 4;
constexpr std::uint32_t kAlphaMask = 0xFF000000;

struct HandedOver {
    std::vector<std::uint8_t> file;
    std::optional<BrowserDecodedPicture> picture;
};

HandedOver& Handed()
{
    static HandedOver handed;
    return handed;
}

// The pixels handed over for `file`, in a graphic of type T; they are taken
// once, so that a large picture is not held twice. Raises
// EInvalidGraphic(invalid) when the browser could not decode it or nothing
// was handed over for it, and tooLarge(width, height) for a picture over
// kMaxPicturePixels.
template <typename T, typename TooLarge>
std::unique_ptr<T> TakeHandedOver(std::span<const std::uint8_t> file, const char* invalid, bool keepAlpha,
                                  TooLarge tooLarge)
{
    if (!Handed().picture || !std::equal(file.begin(), file.end(), Handed().file.begin(), Handed().file.end()))
        throw EInvalidGraphic(invalid);
    const HandedOver handed = std::exchange(Handed(), {});
    const BrowserDecodedPicture& picture = *handed.picture;
    const std::uint64_t pixels = std::uint64_t(picture.width) * std::uint64_t(picture.height);
    if (pixels > kMaxPicturePixels)
        throw tooLarge(picture.width, picture.height);
    if (picture.width <= 0 || picture.height <= 0 || pixels * kRgbaBytes != picture.rgba.size())
        throw EInvalidGraphic(invalid);
    auto image = std::make_unique<T>(picture.width, picture.height);
    // Canvas bytes R, G, B, A are the TColor word 0xAABBGGRR in little-endian
    // memory, which WebAssembly always is.
    std::memcpy(image->ScanLine(0), picture.rgba.data(), picture.rgba.size());
    if (!keepAlpha) {
        for (int y = 0; y < image->Height(); ++y) {
            std::uint32_t* row = image->ScanLine(y);
            std::for_each(row, row + image->Width(), [](std::uint32_t& pixel) { pixel &= ~kAlphaMask; });
        }
    }
    return image;
}

// Whether the PNG file's chunks after the signature are all whole. libpng
// fails on a file cut inside its image data; some browsers show the rows
// that arrived instead, so a chunk cut short is refused here first. (A cut
// exactly between two image data chunks still passes.)
bool PngChunksWhole(std::span<const std::uint8_t> file)
{
    constexpr std::size_t kSignatureSize = 8, kChunkFraming = 12;
    std::size_t at = kSignatureSize;
    while (at < file.size()) {
        if (file.size() - at < kChunkFraming)
            return false;
        const std::uint64_t length = std::uint64_t{file[at]} << 24 | std::uint64_t{file[at + 1]} << 16 |
                                     std::uint64_t{file[at + 2]} << 8 | file[at + 3];
        if (length > file.size() - at - kChunkFraming)
            return false;
        if (std::equal(file.begin() + at + 4, file.begin() + at + 8, "IEND"))
            return true;
        at += kChunkFraming + length;
    }
    return at == file.size();
}

// Whether a GIF file holds its first image whole: the blocks before it and
// its data's sub-blocks up to their terminator. giflib fails on a first
// image cut short; some browsers show the part that arrived instead.
bool GifFirstImageWhole(std::span<const std::uint8_t> file)
{
    constexpr std::size_t kHeader = 6, kScreenDescriptor = 7, kImageDescriptor = 9;
    constexpr std::uint8_t kColourTableFlag = 0x80, kExtension = 0x21, kImage = 0x2C;
    auto colourTable = [](std::uint8_t flags) {
        return (flags & kColourTableFlag) ? std::size_t{3} << ((flags & 7) + 1) : std::size_t{0};
    };
    // Skips data sub-blocks from `at`; the file's size when they run past it.
    auto skipSubBlocks = [&](std::size_t at) {
        while (at < file.size() && file[at] != 0)
            at += std::size_t{file[at]} + 1;
        return at < file.size() ? at + 1 : file.size() + 1;
    };
    std::size_t at = kHeader + kScreenDescriptor;
    if (file.size() < at)
        return false;
    at += colourTable(file[kHeader + 4]);
    while (at < file.size()) {
        if (file[at] == kExtension) {
            at = skipSubBlocks(at + 2);
        } else if (file[at] == kImage) {
            // The separator, the descriptor (its flags last), a local
            // colour table, the LZW code size, then the data.
            if (file.size() - at < 1 + kImageDescriptor + 1)
                return false;
            at += 1 + kImageDescriptor + colourTable(file[at + kImageDescriptor]) + 1;
            return skipSubBlocks(at) <= file.size();
        } else {
            return false;
        }
    }
    return false;
}

}  // namespace

void HandOverDecodedPicture(std::span<const std::uint8_t> file, std::optional<BrowserDecodedPicture> picture)
{
    HandedOver& handed = Handed();
    handed.file.assign(file.begin(), file.end());
    handed.picture = std::move(picture);
}

// The browser's messages are not the libraries', so a JPEG file that does
// not decode says so in words rather than by libjpeg's message number.
std::unique_ptr<TJPEGImage> DecodeJpeg(std::span<const std::uint8_t> file)
{
    return TakeHandedOver<TJPEGImage>(file, "JPEG image is not valid", false, [](int width, int height) {
        return EInvalidGraphic("JPEG image is too large (" + std::to_string(width) + " x " + std::to_string(height) +
                               " pixels; at most " + std::to_string(kMaxPicturePixels) + " are accepted)");
    });
}

// libpng reads the header before the image data, so a picture whose header
// claims too many pixels is refused as too large even when its data is
// broken, and the browser has then decoded nothing.
std::unique_ptr<TPngImage> DecodePng(std::span<const std::uint8_t> file)
{
    if (const std::optional<PngHeaderSize> size = ReadPngHeaderSize(file);
        size && std::uint64_t{size->width} * size->height > kMaxPicturePixels)
        throw PngTooLarge(size->width, size->height);
    if (!PngChunksWhole(file))
        throw EInvalidGraphic("PNG image is not valid");
    return TakeHandedOver<TPngImage>(file, "PNG image is not valid", true, PngTooLarge);
}

std::unique_ptr<TPngImage> DecodeInBrowser(std::span<const std::uint8_t> file, std::string_view kindName)
{
    const std::string kind(kindName);
    if (kind == "GIF" && !GifFirstImageWhole(file))
        throw EInvalidGraphic("GIF image is not valid");
    // Every browser reads GIF and WebP: a file of them it cannot decode is broken.
    const bool everyBrowserReads = kind == "GIF" || kind == "WebP";
    const std::string invalid = everyBrowserReads
                                    ? kind + " image is not valid"
                                    : "this browser cannot decode " + kind +
                                          " pictures (or the file is damaged); open it in a photo viewer and save "
                                          "it as JPEG or PNG, then choose that";
    return TakeHandedOver<TPngImage>(file, invalid.c_str(), true, [&](int width, int height) {
        return EInvalidGraphic(kind + " image is too large (" + std::to_string(width) + " x " + std::to_string(height) +
                               " pixels; at most " + std::to_string(kMaxPicturePixels) + " are accepted)");
    });
}

EInvalidGraphic NotReadByBrowser(std::string_view kindName)
{
    return EInvalidGraphic(std::string(kindName) + " pictures cannot be read by this browser; use the command line, "
                                                   "or save the picture as JPEG or PNG");
}

Bytes EncodePng(const RgbPicture& picture) { return EncodeUncompressedPng(picture); }

}  // namespace tamarell
