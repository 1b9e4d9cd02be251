#include "pictures/Picture.h"

#include "files/Exception.h"
#include "pictures/ExifOrientation.h"
#include "files/FileRoutines.h"
#include "pictures/PictureKinds.h"
#ifndef __EMSCRIPTEN__
#include "pictures/ColourProfile.h"
#include "pictures/JpegDecoder.h"
#endif
#include "pictures/TileFileDecoder.h"

#include <algorithm>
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

// The browser converts the web edition's colours itself.
void ConvertColours(TGraphic& graphic, std::span<const std::uint8_t> bytes)
{
#ifdef __EMSCRIPTEN__
    (void)graphic;
    (void)bytes;
#else
    if (auto* pixels = dynamic_cast<TPixelGraphic*>(&graphic))
        ConvertToSrgb(*pixels, PictureColourDescription(bytes));
#endif
}

// Decodes a file by its content, in sRGB and turned upright as a photo
// viewer shows it; a decoder's error is given with the name of the file in
// front.
std::unique_ptr<TGraphic> DecodeByContent(const std::string& name, std::span<const std::uint8_t> bytes,
                                          const std::optional<ShownSize>& shown)
{
    const PictureKind* kind = nullptr;
    try {
        kind = &PictureKindOf(bytes, std::filesystem::path(name).extension().string());
#ifdef __EMSCRIPTEN__
        // The browser stands what it decodes upright itself (createImageBitmap
        // takes the EXIF orientation from the image), so only the core's own
        // kinds are turned here.
        const int orientation = kind->inBrowser == InBrowser::Browser ? 1 : PictureOrientation(bytes);
#else
        const int orientation = PictureOrientation(bytes);
#endif
        std::unique_ptr<TGraphic> graphic;
#ifdef __EMSCRIPTEN__
        (void)shown;  // the browser decodes whole
#else
        if (shown && kind->graphic == TGraphicKind::Jpeg)
            graphic = DecodeJpegShown(bytes, *shown, QuarterTurned(orientation));
#endif
        if (!graphic)
            graphic = kind->decode(bytes);
        ConvertColours(*graphic, bytes);
        return Upright(std::move(graphic), orientation);
    } catch (const EInvalidGraphic& error) {
        // JPEG's library gives only its message's number, which alone does
        // not say that the picture is broken.
        if (kind && kind->graphic == TGraphicKind::Jpeg && std::string_view(error.what()).starts_with("JPEG error"))
            throw EInvalidGraphic(name + ": JPEG image is not valid (" + error.what() + ")");
        throw EInvalidGraphic(name + ": " + error.what());
    }
}

// Enough of a file's start for every signature RecognisePictureBytes knows.
constexpr std::size_t kSignatureBytes = 64;

// A picture file read whole. A tile file, which only its extension tells
// and which has one length, is refused with `refusal` before it is read when
// its length is another: as a tile file it could never decode, and it may
// be huge. `byContent`: unless its first bytes say it is a picture of
// another kind.
Bytes ReadPictureFile(const std::filesystem::path& name, bool byContent, const std::string& refusal)
{
    const TInputFile file(name);
    CheckWholeFileSize(name, file.Size(), kMaxPictureFileBytes);
    const PictureKind* byName = FindPictureKind(name.extension().string());
    if (byName && byName->extension == kTileFileExtension && file.Size() != kTileFileBytes) {
        Bytes head(static_cast<std::size_t>(std::min<std::uint64_t>(file.Size(), kSignatureBytes)));
        file.ReadAt(0, head);
        if (!byContent || RecognisePictureBytes(head).name.empty())
            throw EInvalidGraphic(refusal);
    }
    Bytes bytes(static_cast<std::size_t>(file.Size()));
    file.ReadAt(0, bytes);
    return bytes;
}

}  // namespace

void TPicture::LoadFromFileByContent(const std::filesystem::path& name, const std::optional<ShownSize>& shown)
{
    const Bytes bytes = ReadPictureFile(name, true, TileFileLengthRefusal(DisplayName(name)));
    std::string messageName = DisplayName(name);
    graphic_ = DecodeByContent(messageName, bytes, shown);
    messageName_ = std::move(messageName);
    std::error_code error;
    fileName_ = std::filesystem::absolute(name, error);
    if (error)
        fileName_ = name;
}

void TPicture::LoadFromBytesByContent(const std::string& name, std::span<const std::uint8_t> bytes,
                                      const std::optional<ShownSize>& shown)
{
    graphic_ = DecodeByContent(name, bytes, shown);
    fileName_.clear();
    messageName_ = name;
}

void TPicture::LoadFromFile(const std::filesystem::path& name)
{
    // The kind is known from the name alone, so an unknown extension is
    // reported before the file is opened.
    const PictureDecoder decode = DecoderFor(name.extension().string());
    const Bytes bytes = ReadPictureFile(name, false, "Tile file is not valid");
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
