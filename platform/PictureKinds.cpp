/*
 * Connects file extensions to picture decoders. Wrapper functions give the decoders one signature,
 * so a constant table can hold a plain function pointer in each row, and the lookup scans the rows
 * from the top until an extension matches. The table is built at compile time and does not change,
 * so the span and the pointers handed out stay valid for the whole run.
 */
#include "platform/PictureKinds.h"

#include "platform/BitmapDecoder.h"
#include "platform/IconDecoder.h"
#include "platform/JpegDecoder.h"
#include "platform/MetafileDecoder.h"
#include "platform/PngDecoder.h"
#include "platform/TileFileDecoder.h"

#include <algorithm>
#include <array>

namespace tamarell {
namespace {

std::unique_ptr<TGraphic> DecodeBitmapGraphic(std::span<const std::uint8_t> bytes) { return DecodeBitmap(bytes); }
std::unique_ptr<TGraphic> DecodeJpegGraphic(std::span<const std::uint8_t> bytes) { return DecodeJpeg(bytes); }
std::unique_ptr<TGraphic> DecodePngGraphic(std::span<const std::uint8_t> bytes) { return DecodePng(bytes); }
std::unique_ptr<TGraphic> DecodeTileFileGraphic(std::span<const std::uint8_t> bytes) { return DecodeTileFile(bytes); }
std::unique_ptr<TGraphic> DecodeIconGraphic(std::span<const std::uint8_t> bytes) { return DecodeIcon(bytes); }
// DecodeMetafile returns a unique_ptr to TMetafile, and a pointer to such a function does not
// convert to PictureDecoder; the wrapper's return converts the result and passes on its ownership.
std::unique_ptr<TGraphic> DecodeMetafileGraphic(std::span<const std::uint8_t> bytes) { return DecodeMetafile(bytes); }

constexpr bool kOffered = true;
// Read by the command line only.
constexpr bool kNotOffered = false;

// One row a line, in this shape: fuzz/CMakeLists.txt reads the extension and
// the corpus folder from these lines.
constexpr std::array kPictureKinds{
    PictureKind{"jpg", "JPEG Image File", TGraphicKind::Jpeg, DecodeJpegGraphic, kOffered, "jpeg"},
    PictureKind{"jpeg", "JPEG Image File", TGraphicKind::Jpeg, DecodeJpegGraphic, kOffered, "jpeg"},
    PictureKind{"bmp", "Bitmaps", TGraphicKind::Bitmap, DecodeBitmapGraphic, kOffered, "bitmap"},
    PictureKind{"ico", "Icons", TGraphicKind::Icon, DecodeIconGraphic, kOffered, "icon"},
    PictureKind{"emf", "Enhanced Metafiles", TGraphicKind::Metafile, DecodeMetafileGraphic, kOffered, "emf"},
    PictureKind{"wmf", "Metafiles", TGraphicKind::Metafile, DecodeMetafileGraphic, kOffered, "wmf"},
    PictureKind{"png", "PNG Images", TGraphicKind::Png, DecodePngGraphic, kNotOffered, "png"},
    PictureKind{"bin", "GBARunner2 border tiles", TGraphicKind::Bitmap, DecodeTileFileGraphic, kNotOffered, "tiles"},
};

bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    // The four-iterator std::equal is false for unequal lengths, so "jp" does not match "jpg".
    // Only A to Z are folded, whatever the locale: 'G' gives 71 - 65 + 97 = 103, which is 'g'.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

}  // namespace

std::span<const PictureKind> PictureKinds() { return kPictureKinds; }

const PictureKind* FindPictureKind(std::string_view extension)
{
    // front() needs a non-empty view, hence the order of the tests. A single dot goes: ".JPG" is
    // looked up as "JPG".
    if (!extension.empty() && extension.front() == '.')
        extension.remove_prefix(1);
    for (const PictureKind& kind : kPictureKinds) {
        if (SameIgnoringCase(kind.extension, extension))
            return &kind;
    }
    return nullptr;
}

}  // namespace tamarell
