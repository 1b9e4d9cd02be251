#include "pictures/Picture.h"

#include "files/Exception.h"
#include "pictures/ExifOrientation.h"
#include "files/FileRoutines.h"
#include "pictures/PictureKinds.h"

#include <memory>
#include <string>

namespace tamarell {
namespace {

// The decoder for an extension, as the window reads it, or the
// unknown-extension error, which names the extension as it was given.
PictureDecoder DecoderFor(std::string_view extension)
{
    const PictureKind* kind = FindPictureKind(extension);
    if (kind && kind->readByWindow)
        return kind->decode;
    if (!extension.empty() && extension.front() == '.')
        extension.remove_prefix(1);
    throw EInvalidGraphic("Unknown picture file extension (." + std::string(extension) + ")");
}

// Decodes a file by its content, turned upright as a photo viewer shows it;
// a decoder's error is given with the name of the file in front.
std::unique_ptr<TGraphic> DecodeByContent(const std::string& name, std::span<const std::uint8_t> bytes)
{
    const PictureKind* kind = nullptr;
    try {
        kind = &PictureKindOf(bytes, std::filesystem::path(name).extension().string());
        return Upright(kind->decode(bytes), PictureOrientation(bytes));
    } catch (const EInvalidGraphic& error) {
        // JPEG's library gives only its message's number, which alone does
        // not say that the picture is broken.
        if (kind && kind->graphic == TGraphicKind::Jpeg)
            throw EInvalidGraphic(name + ": JPEG image is not valid (" + error.what() + ")");
        throw EInvalidGraphic(name + ": " + error.what());
    }
}

}  // namespace

void TPicture::LoadFromFileByContent(const std::filesystem::path& name)
{
    const Bytes bytes = ReadWholeFile(name, kMaxPictureFileBytes);
    std::string messageName = DisplayName(name);
    graphic_ = DecodeByContent(messageName, bytes);
    messageName_ = std::move(messageName);
    std::error_code error;
    fileName_ = std::filesystem::absolute(name, error);
    if (error)
        fileName_ = name;
}

void TPicture::LoadFromBytesByContent(const std::string& name, std::span<const std::uint8_t> bytes)
{
    graphic_ = DecodeByContent(name, bytes);
    fileName_.clear();
    messageName_ = name;
}

void TPicture::LoadFromFile(const std::filesystem::path& name)
{
    // The kind is known from the name alone, so an unknown extension is
    // reported before the file is opened.
    const PictureDecoder decode = DecoderFor(name.extension().string());
    const Bytes bytes = ReadWholeFile(name, kMaxPictureFileBytes);
    graphic_ = decode(bytes);
    messageName_.clear();
    std::error_code error;
    fileName_ = std::filesystem::absolute(name, error);
    if (error)
        fileName_ = name;
}

void TPicture::LoadFromBytes(std::string_view extension, std::span<const std::uint8_t> bytes)
{
    graphic_ = DecoderFor(extension)(bytes);
    fileName_.clear();
    messageName_.clear();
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
