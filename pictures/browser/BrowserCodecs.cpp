#include "pictures/browser/BrowserCodecs.h"

#include "files/Exception.h"
#include "pictures/ExifOrientation.h"
#include "pictures/IconDecoder.h"
#include "pictures/PictureCompleteness.h"
#include "pictures/PictureKinds.h"
#include "pictures/PngDecoder.h"
#include "pictures/PngWriter.h"
#include "pictures/UncompressedPng.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

namespace tamarell {
namespace {

constexpr std::uint32_t kAlphaMask = 0xFF000000;

using TooLarge = std::function<EInvalidGraphic(int width, int height)>;

EInvalidGraphic TooLargeFor(const std::string& kind, int width, int height)
{
    return EInvalidGraphic(kind + " image is too large (" + std::to_string(width) + " x " + std::to_string(height) +
                           " pixels): " + MostPixelsWords());
}

// The pixels handed over, in a graphic of type T. Raises
// EInvalidGraphic(invalid) when the browser could not decode them or nothing
// was handed over, and tooLarge(width, height) for a picture over
// kMaxPicturePixels.
template <typename T>
std::unique_ptr<TPixelGraphic> Adopt(std::optional<BrowserPictures::Handed> handed, const std::string& invalid,
                                     bool keepAlpha, const TooLarge& tooLarge)
{
    if (!handed || handed->width <= 0 || handed->height <= 0)
        throw EInvalidGraphic(invalid);
    if (std::uint64_t(handed->width) * std::uint64_t(handed->height) > kMaxPicturePixels)
        throw tooLarge(handed->width, handed->height);
    auto image = std::make_unique<T>(handed->width, handed->height, std::move(handed->pixels));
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

std::vector<std::span<const std::uint8_t>> PicturesForBrowser(std::span<const std::uint8_t> file,
                                                              std::string_view name)
{
    try {
        const PictureKind& kind = PictureKindOf(file, std::filesystem::path(name).extension().string());
        // A file cut short is refused by the load from its bytes, whatever
        // a browser would make of it: nothing to decode.
        if (WhereCutShort(kind, file))
            return {};
        if (kind.inBrowser == InBrowser::Browser)
            return {file};
        if (kind.graphic == TGraphicKind::Icon) {
            if (const std::optional<std::span<const std::uint8_t>> png = IconPngImage(file))
                return {*png};
        }
    } catch (const EInvalidGraphic&) {
    }
    return {};
}

void CheckBrowserPictureSizes(std::span<const std::uint8_t> file, std::string_view name)
{
    for (const std::span<const std::uint8_t> part : PicturesForBrowser(file, name)) {
        if (const std::optional<PngHeaderSize> size = ReadPngHeaderSize(part);
            size && std::uint64_t{size->width} * size->height > kMaxPicturePixels)
            throw PngTooLarge(size->width, size->height);
        if (const std::optional<ShownSize> size = JpegShownSize(part);
            size && std::uint64_t(size->width) * std::uint64_t(size->height) > kMaxPicturePixels)
            throw TooLargeFor("JPEG", size->width, size->height);
    }
}

std::uint32_t* BrowserPictures::Add(std::span<const std::uint8_t> bytes, int width, int height)
{
    Take(bytes);  // what was handed over before for these bytes
    Handed& handed = handed_.emplace_back(Handed{bytes, std::max(width, 0), std::max(height, 0), {}});
    const std::uint64_t pixels = std::uint64_t(handed.width) * std::uint64_t(handed.height);
    if (pixels == 0 || pixels > kMaxPicturePixels)
        return nullptr;
    handed.pixels.resize(static_cast<std::size_t>(pixels));
    return handed.pixels.data();
}

std::optional<BrowserPictures::Handed> BrowserPictures::Take(std::span<const std::uint8_t> bytes)
{
    const auto found = std::find_if(handed_.begin(), handed_.end(), [&](const Handed& handed) {
        return (handed.bytes.data() == bytes.data() && handed.bytes.size() == bytes.size()) ||
               std::equal(handed.bytes.begin(), handed.bytes.end(), bytes.begin(), bytes.end());
    });
    if (found == handed_.end())
        return std::nullopt;
    Handed handed = std::move(*found);
    handed_.erase(found);
    return handed;
}

PictureDecoders BrowserPictures::Decoders()
{
    // A kind every browser reads (GIF, WebP) that it could not decode is a
    // broken file; one a browser may lack the codec for (AVIF) may not be.
    const auto other = [this](std::string kind, bool everyBrowserReads) {
        return [this, kind, everyBrowserReads](std::span<const std::uint8_t> file) {
            if (kind == "GIF" && !GifFirstImageWhole(file))
                throw EInvalidGraphic("GIF image is not valid");
            const std::string invalid =
                everyBrowserReads ? kind + " image is not valid"
                                  : "this browser cannot decode " + kind +
                                        " pictures (or the file is damaged); open it in a photo viewer and save "
                                        "it as JPEG or PNG, then choose that";
            return Adopt<TPngImage>(Take(file), invalid, true,
                                    [&](int width, int height) { return TooLargeFor(kind, width, height); });
        };
    };
    const auto unreadable = [](std::string kind) {
        return [kind](std::span<const std::uint8_t>) -> std::unique_ptr<TPixelGraphic> {
            throw NotReadByBrowser(kind);
        };
    };
    return {
        // The browser's messages are not the libraries', so a JPEG file that
        // does not decode says so in words rather than by libjpeg's message
        // number.
        .jpeg = [this](std::span<const std::uint8_t> file) {
            return Adopt<TJPEGImage>(Take(file), "JPEG image is not valid", false,
                                     [](int width, int height) { return TooLargeFor("JPEG", width, height); });
        },
        // libpng reads the header before the image data, so a picture whose
        // header claims too many pixels is refused as too large even when its
        // data is broken, and the browser has then decoded nothing.
        .png = [this](std::span<const std::uint8_t> file) {
            if (const std::optional<PngHeaderSize> size = ReadPngHeaderSize(file);
                size && std::uint64_t{size->width} * size->height > kMaxPicturePixels)
                throw PngTooLarge(size->width, size->height);
            if (!PngChunksWhole(file))
                throw EInvalidGraphic("PNG image is not valid");
            return Adopt<TPngImage>(Take(file), "PNG image is not valid", true,
                                    [](int width, int height) { return PngTooLarge(width, height); });
        },
        .webp = other("WebP", true),
        .gif = other("GIF", true),
        .tiff = unreadable("TIFF"),
        .avif = other("AVIF", false),
        .heic = unreadable("HEIC"),
        .upright = true,
    };
}

EInvalidGraphic NotReadByBrowser(std::string_view kindName)
{
    // An iPhone's photos are HEIC: how to get a JPEG of one, step by step.
    if (kindName == "HEIC")
        return EInvalidGraphic("HEIC pictures cannot be read by this browser; save the photo as JPEG or PNG: on the "
                               "iPhone, open this page there and choose the photo from Photos (it comes as JPEG), "
                               "or set Settings > Camera > Formats > Most Compatible for new photos; on a Mac, open "
                               "it in Preview and choose File > Export > JPEG; or use the command line");
    return EInvalidGraphic(std::string(kindName) + " pictures cannot be read by this browser; use the command line, "
                                                   "or save the picture as JPEG or PNG");
}

Bytes EncodePng(const RgbPicture& picture) { return EncodeUncompressedPng(picture); }

}  // namespace tamarell
