#include "pictures/PictureKinds.h"

#include "files/Exception.h"
#include "pictures/BitmapDecoder.h"
#include "pictures/IconDecoder.h"
#include "pictures/JpegDecoder.h"
#include "pictures/MetafileDecoder.h"
#include "pictures/PngDecoder.h"
#include "pictures/TileFileDecoder.h"
#ifdef __EMSCRIPTEN__
#include "pictures/browser/BrowserCodecs.h"
#else
#include "pictures/GifDecoder.h"
#include "pictures/HeifDecoder.h"
#include "pictures/TiffDecoder.h"
#include "pictures/WebpDecoder.h"
#endif

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

namespace tamarell {
namespace {

std::unique_ptr<TGraphic> DecodeBitmapGraphic(std::span<const std::uint8_t> bytes) { return DecodeBitmap(bytes); }
std::unique_ptr<TGraphic> DecodeJpegGraphic(std::span<const std::uint8_t> bytes) { return DecodeJpeg(bytes); }
std::unique_ptr<TGraphic> DecodePngGraphic(std::span<const std::uint8_t> bytes) { return DecodePng(bytes); }
std::unique_ptr<TGraphic> DecodeTileFileGraphic(std::span<const std::uint8_t> bytes) { return DecodeTileFile(bytes); }
std::unique_ptr<TGraphic> DecodeIconGraphic(std::span<const std::uint8_t> bytes) { return DecodeIcon(bytes); }
#ifdef __EMSCRIPTEN__
// The browser decodes these and the page hands their pixels over.
std::unique_ptr<TGraphic> DecodeWebpGraphic(std::span<const std::uint8_t> bytes) { return DecodeInBrowser(bytes, "WebP"); }
std::unique_ptr<TGraphic> DecodeGifGraphic(std::span<const std::uint8_t> bytes) { return DecodeInBrowser(bytes, "GIF"); }
std::unique_ptr<TGraphic> DecodeAvifGraphic(std::span<const std::uint8_t> bytes) { return DecodeInBrowser(bytes, "AVIF"); }
// No browser reads these.
std::unique_ptr<TGraphic> DecodeTiffGraphic(std::span<const std::uint8_t>) { throw NotReadByBrowser("TIFF"); }
std::unique_ptr<TGraphic> DecodeHeicGraphic(std::span<const std::uint8_t>) { throw NotReadByBrowser("HEIC"); }
#else
std::unique_ptr<TGraphic> DecodeWebpGraphic(std::span<const std::uint8_t> bytes) { return DecodeWebp(bytes); }
std::unique_ptr<TGraphic> DecodeGifGraphic(std::span<const std::uint8_t> bytes) { return DecodeGif(bytes); }
std::unique_ptr<TGraphic> DecodeTiffGraphic(std::span<const std::uint8_t> bytes) { return DecodeTiff(bytes).pixels; }
std::unique_ptr<TGraphic> DecodeAvifGraphic(std::span<const std::uint8_t> bytes) { return DecodeHeif(bytes, "AVIF").pixels; }
std::unique_ptr<TGraphic> DecodeHeicGraphic(std::span<const std::uint8_t> bytes) { return DecodeHeif(bytes, "HEIC").pixels; }
#endif
std::unique_ptr<TGraphic> DecodeMetafileGraphic(std::span<const std::uint8_t> bytes) { return DecodeMetafile(bytes); }

constexpr bool kOffered = true;
// Not listed by the window's chooser.
constexpr bool kNotOffered = false;
constexpr bool kWindowReads = true;
// Read by the command line only, which tells it by its bytes.
constexpr bool kCommandLineOnly = false;
constexpr InBrowser kByCore = InBrowser::Core;
constexpr InBrowser kByBrowser = InBrowser::Browser;
constexpr InBrowser kNotInBrowser = InBrowser::Unreadable;

// One row a line, in this shape: fuzz/CMakeLists.txt reads the extension and
// the corpus folder from these lines.
constexpr std::array kPictureKinds{
    PictureKind{"jpg", "JPEG Image File", TGraphicKind::Jpeg, DecodeJpegGraphic, kOffered, kWindowReads, "jpeg", kByBrowser},
    PictureKind{"jpeg", "JPEG Image File", TGraphicKind::Jpeg, DecodeJpegGraphic, kOffered, kWindowReads, "jpeg", kByBrowser},
    PictureKind{"bmp", "Bitmaps", TGraphicKind::Bitmap, DecodeBitmapGraphic, kOffered, kWindowReads, "bitmap", kByCore},
    PictureKind{"ico", "Icons", TGraphicKind::Icon, DecodeIconGraphic, kOffered, kWindowReads, "icon", kByCore},
    PictureKind{"emf", "Enhanced Metafiles", TGraphicKind::Metafile, DecodeMetafileGraphic, kOffered, kWindowReads, "emf", kByCore},
    PictureKind{"wmf", "Metafiles", TGraphicKind::Metafile, DecodeMetafileGraphic, kOffered, kWindowReads, "wmf", kByCore},
    PictureKind{"png", "PNG Images", TGraphicKind::Png, DecodePngGraphic, kNotOffered, kWindowReads, "png", kByBrowser},
    PictureKind{kTileFileExtension, "GBARunner2 border tiles", TGraphicKind::Bitmap, DecodeTileFileGraphic, kNotOffered, kWindowReads, "tiles", kByCore},
    PictureKind{"webp", "WebP Images", TGraphicKind::Png, DecodeWebpGraphic, kNotOffered, kCommandLineOnly, "webp", kByBrowser},
    PictureKind{"gif", "GIF Images", TGraphicKind::Png, DecodeGifGraphic, kNotOffered, kCommandLineOnly, "gif", kByBrowser},
    PictureKind{"tif", "TIFF Images", TGraphicKind::Png, DecodeTiffGraphic, kNotOffered, kCommandLineOnly, "tiff", kNotInBrowser},
    PictureKind{"tiff", "TIFF Images", TGraphicKind::Png, DecodeTiffGraphic, kNotOffered, kCommandLineOnly, "tiff", kNotInBrowser},
    PictureKind{"avif", "AVIF Images", TGraphicKind::Png, DecodeAvifGraphic, kNotOffered, kCommandLineOnly, "avif", kByBrowser},
    PictureKind{"heic", "HEIC Images", TGraphicKind::Png, DecodeHeicGraphic, kNotOffered, kCommandLineOnly, "heic", kNotInBrowser},
    PictureKind{"heif", "HEIC Images", TGraphicKind::Png, DecodeHeicGraphic, kNotOffered, kCommandLineOnly, "heic", kNotInBrowser},
};

bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

bool StartsWith(std::span<const std::uint8_t> bytes, std::string_view prefix, std::size_t at = 0)
{
    if (bytes.size() < at + prefix.size())
        return false;
    return std::equal(prefix.begin(), prefix.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char p, std::uint8_t b) { return static_cast<std::uint8_t>(p) == b; });
}

std::uint32_t Little32(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

bool IsJpeg(std::span<const std::uint8_t> b) { return StartsWith(b, "\xFF\xD8\xFF"); }
bool IsPng(std::span<const std::uint8_t> b) { return StartsWith(b, "\x89PNG\r\n\x1A\n"); }
// "BM" alone is two letters any file may start with: the size of the
// information header that follows must be one a bitmap has.
bool IsBitmap(std::span<const std::uint8_t> b)
{
    if (!StartsWith(b, "BM") || b.size() < 18)
        return false;
    const std::uint32_t header = Little32(b, 14);
    return header == 12 || header == 16 || header == 40 || header == 52 || header == 56 || header == 64 ||
           header == 108 || header == 124;
}
// Reserved 0, type 1 (an icon; 2 is a cursor), and at least one image.
bool IsIcon(std::span<const std::uint8_t> b)
{
    return StartsWith(b, std::string_view("\0\0\1\0", 4)) && b.size() >= 6 && (b[4] | b[5]) != 0;
}
bool IsGif(std::span<const std::uint8_t> b) { return StartsWith(b, "GIF87a") || StartsWith(b, "GIF89a"); }
bool IsWebP(std::span<const std::uint8_t> b) { return StartsWith(b, "RIFF") && StartsWith(b, "WEBP", 8); }
bool IsTiff(std::span<const std::uint8_t> b)
{
    return StartsWith(b, std::string_view("II*\0", 4)) || StartsWith(b, std::string_view("MM\0*", 4));
}

// An ISO media file's brands: the major one at 8 and the compatible ones
// after the minor version, to the end of the leading "ftyp" box.
bool HasBrand(std::span<const std::uint8_t> b, std::initializer_list<std::string_view> brands)
{
    if (!StartsWith(b, "ftyp", 4))
        return false;
    const std::uint32_t boxSize = static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
                                  static_cast<std::uint32_t>(b[2]) << 8 | b[3];
    const std::size_t end = std::min<std::size_t>(std::min<std::size_t>(boxSize, b.size()), 4096);
    for (std::size_t at = 8; at + 4 <= end; at += at == 8 ? 8 : 4) {
        for (std::string_view brand : brands) {
            if (StartsWith(b, brand, at))
                return true;
        }
    }
    return false;
}
bool IsAvif(std::span<const std::uint8_t> b) { return HasBrand(b, {"avif", "avis"}); }
bool IsHeif(std::span<const std::uint8_t> b)
{
    return HasBrand(b, {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1"});
}

// A signature, the kind's name in messages, and the extension of the row
// that reads it (empty: recognised, not read). AVIF before HEIF: an AVIF
// file lists the general HEIF brand too.
struct Signature {
    bool (*matches)(std::span<const std::uint8_t>);
    std::string_view name;
    std::string_view extension;
};
constexpr Signature kSignatures[] = {
    {IsJpeg, "JPEG", "jpg"},   {IsPng, "PNG", "png"}, {IsBitmap, "bitmap", "bmp"}, {IsIcon, "icon", "ico"},
    {IsGif, "GIF", "gif"},     {IsWebP, "WebP", "webp"}, {IsTiff, "TIFF", "tif"},    {IsAvif, "AVIF", "avif"},
    {IsHeif, "HEIC/HEIF", "heic"},
};

}  // namespace

std::span<const PictureKind> PictureKinds() { return kPictureKinds; }

const PictureKind* FindPictureKind(std::string_view extension)
{
    if (!extension.empty() && extension.front() == '.')
        extension.remove_prefix(1);
    for (const PictureKind& kind : kPictureKinds) {
        if (SameIgnoringCase(kind.extension, extension))
            return &kind;
    }
    return nullptr;
}

}  // namespace tamarell

namespace tamarell {

RecognisedKind RecognisePictureBytes(std::span<const std::uint8_t> bytes)
{
    for (const Signature& signature : kSignatures) {
        if (signature.matches(bytes))
            return {signature.name, signature.extension.empty() ? nullptr : FindPictureKind(signature.extension)};
    }
    return {};
}

const PictureKind& PictureKindOf(std::span<const std::uint8_t> bytes, std::string_view extension)
{
    const RecognisedKind recognised = RecognisePictureBytes(bytes);
    if (recognised.kind)
        return *recognised.kind;
    if (!recognised.name.empty())
        throw EInvalidGraphic(std::string(recognised.name) + " pictures are not read; the kinds read are " +
                              KindsThatAreRead());
    if (const PictureKind* kind = FindPictureKind(extension))
        return *kind;
    throw EInvalidGraphic("Unknown kind of picture; the kinds read are " + KindsThatAreRead());
}

std::string KindsThatAreRead()
{
    // Rows of one label in a row (.jpg and .jpeg) make one entry.
    std::vector<std::string> entries;
    std::string_view label;
    for (const PictureKind& kind : kPictureKinds) {
        if (kind.label != label || entries.empty()) {
            label = kind.label;
            entries.push_back(std::string(label) + " (." + std::string(kind.extension) + ")");
        } else {
            entries.back().insert(entries.back().size() - 1, ", ." + std::string(kind.extension));
        }
    }
    std::string text;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0)
            text += i + 1 == entries.size() ? " and " : ", ";
        text += entries[i];
    }
    return text;
}

}  // namespace tamarell
