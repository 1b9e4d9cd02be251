#include "platform/Picture.h"

#include "platform/Exception.h"
#include "platform/ExifOrientation.h"
#include "platform/FileRoutines.h"
#include "platform/PictureKinds.h"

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

// Decodes a file by its content; a decoder's error is given with the name
// of the file in front.
std::unique_ptr<TGraphic> DecodeByContent(const std::string& name, std::span<const std::uint8_t> bytes)
{
    const std::string prefix = name + ": ";
    try {
        const PictureKind& kind = PictureKindOf(bytes, std::filesystem::path(name).extension().string());
        try {
            // Photos stand as a viewer shows them.
            return Upright(kind.decode(bytes), PictureOrientation(bytes));
        } catch (const EInvalidGraphic& error) {
            // The library's numbered message alone does not say it is the
            // picture that is broken.
            if (kind.graphic == TGraphicKind::Jpeg)
                throw EInvalidGraphic(prefix + "JPEG image is not valid (" + error.what() + ")");
            throw;
        }
    } catch (const EInvalidGraphic& error) {
        const std::string message = error.what();
        if (message.rfind(prefix, 0) == 0)
            throw;
        throw EInvalidGraphic(prefix + message);
    }
}

}  // namespace

void TPicture::LoadFromFileByContent(const std::filesystem::path& name)
{
    const Bytes bytes = ReadWholeFile(name, kMaxPictureFileBytes);
    graphic_ = DecodeByContent(DisplayName(name), bytes);
    std::error_code error;
    fileName_ = std::filesystem::absolute(name, error);
    if (error)
        fileName_ = name;
}

void TPicture::LoadFromBytesByContent(const std::string& name, std::span<const std::uint8_t> bytes)
{
    graphic_ = DecodeByContent(name, bytes);
    fileName_.clear();
}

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

TCanvas TImage::Canvas() const
{
    if (Picture.Graphic() && !Picture.Bitmap())
        throw EInvalidOperation("Can only modify an image if it contains a bitmap");
    return TCanvas(Picture.Bitmap());
}

}  // namespace tamarell
