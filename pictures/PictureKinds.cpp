/*
 * Holds the table of picture kinds and answers which row a file belongs to. A file's first bytes
 * are tried against the rows' signature tests in table order, and its extension is looked up only
 * when none of them matches. The row found then carries the choice of decoder: a function of the
 * core, reached through a small wrapper here, or a member of the decoders handed to the load. The
 * table is constant and shared by every function, so the lookups need no setup and may be called
 * in any order.
 */
#include "pictures/PictureKinds.h"

#include "files/AsciiCase.h"
#include "files/ByteReader.h"
#include "files/Exception.h"
#include "pictures/BgrFrameDecoder.h"
#include "pictures/BitmapDecoder.h"
#include "pictures/IconDecoder.h"
#include "pictures/MetafileDecoder.h"
#include "pictures/TileFileDecoder.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

namespace tamarell {
namespace {

// The table stores a core decoder as a plain function pointer of one signature, so each gets a
// wrapper of that shape. Only the icon's passes the decoders on; the others decode without a codec
// and leave the parameter unnamed.
std::unique_ptr<TGraphic> DecodeBitmapGraphic(std::span<const std::uint8_t> bytes, const PictureDecoders&)
{
    return DecodeBitmap(bytes);
}
std::unique_ptr<TGraphic> DecodeTileFileGraphic(std::span<const std::uint8_t> bytes, const PictureDecoders&)
{
    return DecodeTileFile(bytes);
}
std::unique_ptr<TGraphic> DecodeBgrFrameGraphic(std::span<const std::uint8_t> bytes, const PictureDecoders&)
{
    return DecodeBgrFrame(bytes);
}
std::unique_ptr<TGraphic> DecodeIconGraphic(std::span<const std::uint8_t> bytes, const PictureDecoders& decoders)
{
    return DecodeIcon(bytes, decoders);
}
std::unique_ptr<TGraphic> DecodeMetafileGraphic(std::span<const std::uint8_t> bytes, const PictureDecoders&)
{
    return DecodeMetafile(bytes);
}

// Whether `text` stands at `at` in `bytes`.
bool StandsAt(std::span<const std::uint8_t> bytes, std::string_view text, std::size_t at)
{
    // The length is compared first because subspan with an offset past the end is undefined; an
    // offset equal to the length gives an empty span, which is allowed.
    return bytes.size() >= at && StartsWith(bytes.subspan(at), text);
}

// The reader of a signature's words, each within the bytes' length, checked
// before it is read.
ByteReader SignatureReader(std::span<const std::uint8_t> bytes)
{
    return ByteReader(bytes, [] { throw EInvalidGraphic("A signature was read past its file's end"); });
}

bool IsJpeg(std::span<const std::uint8_t> b) { return StartsWith(b, "\xFF\xD8\xFF"); }
bool IsPng(std::span<const std::uint8_t> b) { return StartsWith(b, "\x89PNG\r\n\x1A\n"); }
// "BM" alone is two letters any file may start with: the size of the
// information header that follows must be one a bitmap has.
bool IsBitmap(std::span<const std::uint8_t> b)
{
    if (!StartsWith(b, "BM") || b.size() < 18)
        return false;
    // Bytes 14 to 17, the last of the 18 required above. A text that happens to start with "BM"
    // has letters here, which read as a number in the hundreds of millions and match none of the
    // sizes.
    const std::uint32_t header = SignatureReader(b).U32(14);
    return header == 12 || header == 16 || header == 40 || header == 52 || header == 56 || header == 64 ||
           header == 108 || header == 124;
}
// Reserved 0, type 1 (an icon; 2 is a cursor), and at least one image.
bool IsIcon(std::span<const std::uint8_t> b)
{
    // The explicit length 4 is needed because the text starts with a zero byte: built from the
    // literal alone, the view would be empty. The image count is two bytes, and either may be the
    // one that is set: 256 images are stored as 0, 1.
    return StartsWith(b, std::string_view("\0\0\1\0", 4)) && b.size() >= 6 && (b[4] | b[5]) != 0;
}
bool IsGif(std::span<const std::uint8_t> b) { return StartsWith(b, "GIF87a") || StartsWith(b, "GIF89a"); }
// Other formats, such as WAV sound, also start with "RIFF", so the form name at 8 decides. The
// size in between, at 4 to 7, is not looked at.
bool IsWebP(std::span<const std::uint8_t> b) { return StartsWith(b, "RIFF") && StandsAt(b, "WEBP", 8); }
bool IsTiff(std::span<const std::uint8_t> b)
{
    // One signature for each byte order. The length keeps the zero byte in the comparison.
    return StartsWith(b, std::string_view("II*\0", 4)) || StartsWith(b, std::string_view("MM\0*", 4));
}

// An ISO media file's brands: the major one at 8 and the compatible ones
// after the minor version, to the end of the leading "ftyp" box.
bool HasBrand(std::span<const std::uint8_t> b, std::initializer_list<std::string_view> brands)
{
    if (!StandsAt(b, "ftyp", 4))
        return false;
    // The match of "ftyp" at 4 to 7 has already shown that these first four bytes exist.
    const std::uint32_t boxSize = SignatureReader(b).BigU32(0);
    // The box size comes from the file, so it is held to the bytes present and to 4096, which
    // bounds the search. A size below 12 leaves no room for a brand, and the answer is false.
    const std::size_t end = std::min<std::size_t>(std::min<std::size_t>(boxSize, b.size()), 4096);
    // Steps from 8 to 16, over the minor version at 12, then by 4. A box of 28 bytes is searched
    // at 8, 16, 20 and 24.
    for (std::size_t at = 8; at + 4 <= end; at += at == 8 ? 8 : 4) {
        for (std::string_view brand : brands) {
            if (StandsAt(b, brand, at))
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

// Names for the table's positional flags. This pair and the next are both plain bool, so two flags
// given in the wrong order in a row would still compile.
constexpr bool kOffered = true;
// Not listed by the window's chooser.
constexpr bool kNotOffered = false;
constexpr bool kWindowReads = true;
// Read by the command line only, which tells it by its bytes.
constexpr bool kCommandLineOnly = false;
constexpr InBrowser kByCore = InBrowser::Core;
constexpr InBrowser kByBrowser = InBrowser::Browser;
constexpr InBrowser kNotInBrowser = InBrowser::Unreadable;

// A file is told by the first signature that matches, in this order: AVIF
// before HEIC, since an AVIF file lists the general HEIF brand too.
constexpr std::array kPictureKinds{
    PictureKind{"JPEG", {"jpg", "jpeg"}, "JPEG Image File", TGraphicKind::Jpeg, IsJpeg, nullptr,
                &PictureDecoders::jpeg, &PictureDecoders::jpegShown, kOffered, kWindowReads, "jpeg", kByBrowser},
    PictureKind{"bitmap", {"bmp"}, "Bitmaps", TGraphicKind::Bitmap, IsBitmap, DecodeBitmapGraphic, nullptr, nullptr,
                kOffered, kWindowReads, "bitmap", kByCore},
    PictureKind{"icon", {"ico"}, "Icons", TGraphicKind::Icon, IsIcon, DecodeIconGraphic, nullptr, nullptr, kOffered,
                kWindowReads, "icon", kByCore},
    PictureKind{"enhanced metafile", {"emf"}, "Enhanced Metafiles", TGraphicKind::Metafile, nullptr,
                DecodeMetafileGraphic, nullptr, nullptr, kOffered, kWindowReads, "emf", kByCore},
    PictureKind{"metafile", {"wmf"}, "Metafiles", TGraphicKind::Metafile, nullptr, DecodeMetafileGraphic, nullptr,
                nullptr, kOffered, kWindowReads, "wmf", kByCore},
    PictureKind{"PNG", {"png"}, "PNG Images", TGraphicKind::Png, IsPng, nullptr, &PictureDecoders::png,
                &PictureDecoders::pngShown, kNotOffered, kWindowReads, "png", kByBrowser},
    PictureKind{"tile file", {kTileFileExtension}, "GBARunner2 border tiles", TGraphicKind::Bitmap, nullptr,
                DecodeTileFileGraphic, nullptr, nullptr, kNotOffered, kWindowReads, "tiles", kByCore},
    PictureKind{"frame buffer file", {kBgrFrameExtension}, "open_agb_firm borders", TGraphicKind::Bitmap, nullptr,
                DecodeBgrFrameGraphic, nullptr, nullptr, kNotOffered, kCommandLineOnly, "bgr", kByCore},
    PictureKind{"WebP", {"webp"}, "WebP Images", TGraphicKind::Png, IsWebP, nullptr, &PictureDecoders::webp,
                &PictureDecoders::webpShown, kNotOffered, kCommandLineOnly, "webp", kByBrowser},
    PictureKind{"GIF", {"gif"}, "GIF Images", TGraphicKind::Png, IsGif, nullptr, &PictureDecoders::gif, nullptr,
                kNotOffered, kCommandLineOnly, "gif", kByBrowser},
    PictureKind{"TIFF", {"tif", "tiff"}, "TIFF Images", TGraphicKind::Png, IsTiff, nullptr, &PictureDecoders::tiff,
                nullptr, kNotOffered, kCommandLineOnly, "tiff", kNotInBrowser},
    PictureKind{"AVIF", {"avif"}, "AVIF Images", TGraphicKind::Png, IsAvif, nullptr, &PictureDecoders::avif, nullptr,
                kNotOffered, kCommandLineOnly, "avif", kByBrowser},
    PictureKind{"HEIC/HEIF", {"heic", "heif"}, "HEIC Images", TGraphicKind::Png, IsHeif, nullptr,
                &PictureDecoders::heic, nullptr, kNotOffered, kCommandLineOnly, "heic", kNotInBrowser},
};

}  // namespace

// The span views the constant table, so it and pointers to its rows stay valid for the whole run.
std::span<const PictureKind> PictureKinds() { return kPictureKinds; }

const PictureKind* FindPictureKind(std::string_view extension)
{
    // Takes off one dot at most; front() may not be called on an empty view, hence the first test.
    if (!extension.empty() && extension.front() == '.')
        extension.remove_prefix(1);
    const std::string lower = AsciiLower(std::string(extension));
    for (const PictureKind& kind : kPictureKinds) {
        // Extensions() leaves out an unused second slot. Were it searched too, a file without an
        // extension would match the empty text there and be taken for a bitmap.
        const std::span<const std::string_view> extensions = kind.Extensions();
        if (std::find(extensions.begin(), extensions.end(), lower) != extensions.end())
            return &kind;
    }
    return nullptr;
}

}  // namespace tamarell

namespace tamarell {

RecognisedKind RecognisePictureBytes(std::span<const std::uint8_t> bytes)
{
    for (const PictureKind& kind : kPictureKinds) {
        // Rows without a signature test hold a null pointer, which must not be called; an EMF file
        // therefore comes back unrecognised.
        if (kind.recognise && kind.recognise(bytes))
            return {kind.name, &kind};
    }
    return {};
}

const PictureKind& PictureKindOf(std::span<const std::uint8_t> bytes, std::string_view extension)
{
    // The bytes go first, so a PNG file named "photo.jpg" is read as PNG.
    const RecognisedKind recognised = RecognisePictureBytes(bytes);
    if (recognised.kind)
        return *recognised.kind;
    // The extension may also name a kind whose signature did not match: a damaged file ending in
    // ".png" still gets the PNG row, and refusing it is left to that decoder.
    if (const PictureKind* kind = FindPictureKind(extension))
        return *kind;
    throw EInvalidGraphic("Unknown kind of picture; the kinds read are " + KindsThatAreRead());
}

std::string KindsThatAreRead()
{
    // Gathered before joining, since the joining below must know which entry is last.
    std::vector<std::string> entries;
    for (const PictureKind& kind : kPictureKinds) {
        std::string extensions;
        for (const std::string_view extension : kind.Extensions())
            extensions += (extensions.empty() ? "." : ", .") + std::string(extension);
        entries.push_back(std::string(kind.label) + " (" + extensions + ")");
    }
    std::string text;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Three entries come out as "A, B and C", two as "A and B", and one stands alone.
        if (i > 0)
            text += i + 1 == entries.size() ? " and " : ", ";
        text += entries[i];
    }
    return text;
}

}  // namespace tamarell
