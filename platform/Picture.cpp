#include "platform/Picture.h"

#include "platform/BitmapDecoder.h"
#include "platform/Exception.h"
#include "platform/FileRoutines.h"
#include "platform/IconDecoder.h"
#include "platform/JpegDecoder.h"
#include "platform/MetafileDecoder.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace tamarell {
namespace {

using Decoder = std::unique_ptr<TGraphic> (*)(std::span<const std::uint8_t>);

struct PictureKind {
    std::string_view extension;  // lower case, without the dot
    Decoder decode;
};

std::unique_ptr<TGraphic> DecodeBitmapGraphic(std::span<const std::uint8_t> bytes) { return DecodeBitmap(bytes); }
std::unique_ptr<TGraphic> DecodeJpegGraphic(std::span<const std::uint8_t> bytes) { return DecodeJpeg(bytes); }
std::unique_ptr<TGraphic> DecodeIconGraphic(std::span<const std::uint8_t> bytes) { return DecodeIcon(bytes); }
std::unique_ptr<TGraphic> DecodeMetafileGraphic(std::span<const std::uint8_t> bytes) { return DecodeMetafile(bytes); }

// The extensions a picture can be loaded from, in the order the picture
// chooser lists them.
constexpr std::array kPictureKinds{
    PictureKind{"jpg", DecodeJpegGraphic},
    PictureKind{"jpeg", DecodeJpegGraphic},
    PictureKind{"bmp", DecodeBitmapGraphic},
    PictureKind{"ico", DecodeIconGraphic},
    PictureKind{"emf", DecodeMetafileGraphic},
    PictureKind{"wmf", DecodeMetafileGraphic},
};

std::string Lowercase(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Finds the decoder for an extension or raises the unknown-extension error,
// which names the extension as it was given.
Decoder DecoderFor(std::string_view extension)
{
    if (!extension.empty() && extension.front() == '.')
        extension.remove_prefix(1);
    const std::string lower = Lowercase(extension);
    for (const PictureKind& kind : kPictureKinds) {
        if (kind.extension == lower)
            return kind.decode;
    }
    throw EInvalidGraphic("Unknown picture file extension (." + std::string(extension) + ")");
}

}  // namespace

void TPicture::LoadFromFile(const std::filesystem::path& name)
{
    // The kind is known from the name alone, so an unknown extension is
    // reported before the file is opened.
    const Decoder decode = DecoderFor(name.extension().string());
    const Bytes bytes = ReadWholeFile(name, kMaxPictureFileBytes);
    graphic_ = decode(bytes);
    std::error_code error;
    fileName_ = std::filesystem::absolute(name, error);
    if (error)
        fileName_ = name;
}

void TPicture::LoadFromBytes(std::string_view extension, std::span<const std::uint8_t> bytes)
{
    graphic_ = DecoderFor(extension)(bytes);
    fileName_.clear();
}

const TBitmap* TPicture::Bitmap() const
{
    return graphic_ && graphic_->Kind() == TGraphicKind::Bitmap ? static_cast<const TBitmap*>(graphic_.get())
                                                                : nullptr;
}

TCanvas TImage::Canvas() const
{
    if (Picture.Graphic() && !Picture.Bitmap())
        throw EInvalidOperation("Can only modify an image if it contains a bitmap");
    return TCanvas(Picture.Bitmap());
}

}  // namespace tamarell
