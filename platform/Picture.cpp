#include "platform/Picture.h"

#include "platform/Exception.h"
#include "platform/FileRoutines.h"
#include "platform/PictureKinds.h"

#include <string>

namespace tamarell {
namespace {

// The decoder for an extension, or the unknown-extension error, which names
// the extension as it was given.
PictureDecoder DecoderFor(std::string_view extension)
{
    if (const PictureKind* kind = FindPictureKind(extension))
        return kind->decode;
    if (!extension.empty() && extension.front() == '.')
        extension.remove_prefix(1);
    throw EInvalidGraphic("Unknown picture file extension (." + std::string(extension) + ")");
}

}  // namespace

void TPicture::LoadFromFile(const std::filesystem::path& name)
{
    // The kind is known from the name alone, so an unknown extension is
    // reported before the file is opened.
    const PictureDecoder decode = DecoderFor(name.extension().string());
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

TCanvas BitmapCanvas(const TPicture& picture)
{
    if (picture.Graphic() && !picture.Bitmap())
        throw EInvalidOperation("Can only modify an image if it contains a bitmap");
    return TCanvas(picture.Bitmap());
}

}  // namespace tamarell
