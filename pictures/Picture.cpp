#include "pictures/Picture.h"

#include "files/Exception.h"
#include "pictures/ExifOrientation.h"
#include "pictures/PictureCompleteness.h"
#include "files/FileRoutines.h"
#include "pictures/PictureKinds.h"
#include "pictures/TileFileDecoder.h"

#include <algorithm>
#include <memory>
#include <string>

namespace tamarell {
namespace {

// The kind of an extension, as the window reads it, or the
// unknown-extension error, which names the extension as it was given.
const PictureKind& WindowKindOf(std::string_view extension)
{
    const PictureKind* kind = FindPictureKind(extension);
    if (kind && kind->readByWindow)
        return *kind;
    if (!extension.empty() && extension.front() == '.')
        extension.remove_prefix(1);
    throw EInvalidGraphic("Unknown picture file extension (." + std::string(extension) + ")");
}

// Decodes a file by its content, in sRGB and turned upright as a photo
// viewer shows it; a decoder's error is given with the name of the file in
// front.
std::unique_ptr<TGraphic> DecodeByContent(const std::string& name, std::span<const std::uint8_t> bytes,
                                          const std::optional<ShownSize>& shown, const PictureDecoders& decoders)
{
    const PictureKind* kind = nullptr;
    try {
        kind = &PictureKindOf(bytes, std::filesystem::path(name).extension().string());
        // Before any decoder: the libraries and the browsers make different
        // pictures of what a file cut short holds, or none.
        if (const std::optional<std::string> cut = WhereCutShort(*kind, bytes))
            throw EInvalidGraphic(std::string(kind->name) + " image is incomplete (" + *cut +
                                  "); copy the whole file again");
        // Decoders that stand their pictures upright themselves (the
        // browser's) leave only the core's own kinds to be turned here.
        const int orientation = kind->codec && decoders.upright ? 1 : PictureOrientation(bytes);
        std::unique_ptr<TGraphic> graphic;
        if (shown && kind->shownCodec && decoders.*kind->shownCodec)
            graphic = (decoders.*kind->shownCodec)(bytes, *shown, orientation);
        if (!graphic)
            graphic = kind->Decode(bytes, decoders);
        // A picture kept as its file to be decoded into the fit (a large
        // PNG) is kept only when it is in sRGB and upright already.
        if (auto* pixels = dynamic_cast<TPixelGraphic*>(graphic.get()); pixels && decoders.toSrgb)
            decoders.toSrgb(*pixels, bytes);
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
    if (byName && byName->Extension() == kTileFileExtension && file.Size() != kTileFileBytes) {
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

void TPicture::LoadFromFileByContent(const std::filesystem::path& name, const std::optional<ShownSize>& shown,
                                     const PictureDecoders& decoders)
{
    const Bytes bytes = ReadPictureFile(name, true, TileFileLengthRefusal(DisplayName(name)));
    std::string messageName = DisplayName(name);
    graphic_ = DecodeByContent(messageName, bytes, shown, decoders);
    messageName_ = std::move(messageName);
    std::error_code error;
    fileName_ = std::filesystem::absolute(name, error);
    if (error)
        fileName_ = name;
}

void TPicture::LoadFromBytesByContent(const std::string& name, std::span<const std::uint8_t> bytes,
                                      const std::optional<ShownSize>& shown, const PictureDecoders& decoders)
{
    graphic_ = DecodeByContent(name, bytes, shown, decoders);
    fileName_.clear();
    messageName_ = name;
}

void TPicture::LoadFromFile(const std::filesystem::path& name, const PictureDecoders& decoders)
{
    // The kind is known from the name alone, so an unknown extension is
    // reported before the file is opened.
    const PictureKind& kind = WindowKindOf(name.extension().string());
    const Bytes bytes = ReadPictureFile(name, false, "Tile file is not valid");
    graphic_ = kind.Decode(bytes, decoders);
    messageName_.clear();
    std::error_code error;
    fileName_ = std::filesystem::absolute(name, error);
    if (error)
        fileName_ = name;
}

void TPicture::LoadFromBytes(std::string_view extension, std::span<const std::uint8_t> bytes,
                              const PictureDecoders& decoders)
{
    graphic_ = WindowKindOf(extension).Decode(bytes, decoders);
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
