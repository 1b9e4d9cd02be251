// A picture loaded from a file, and the picture control that holds one.
#pragma once

#include "pictures/Graphics.h"
#include "pictures/PictureDecoders.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tamarell {

// Picture files are read whole; no picture a user means as a border comes
// near this size.
inline constexpr std::size_t kMaxPictureFileBytes = std::size_t{256} << 20;

class TPicture {
public:
    // Every load decodes the kinds left to a codec with `decoders`
    // (PictureDecoders.h): the libraries' unless the caller has others.
    //
    // Loads the file as the window does, choosing the picture kind by its
    // extension without regard to case, among the kinds the window reads.
    // On failure the picture keeps its earlier graphic.
    void LoadFromFile(const std::filesystem::path& name, const PictureDecoders& decoders = LibraryDecoders());
    // Decodes `bytes` as a picture of the kind that `extension` (with or
    // without its leading dot) names.
    void LoadFromBytes(std::string_view extension, std::span<const std::uint8_t> bytes,
                       const PictureDecoders& decoders = LibraryDecoders());
    // As the command line and the web page load a picture: the kind is
    // chosen by the file's first bytes, by its extension only for kinds whose
    // bytes do not tell (PictureKindOf), a photo is turned upright as its
    // EXIF orientation says (JPEG and PNG), and every error names the file
    // ("photo.jpg: JPEG image is not valid (JPEG error #53)"). Its colours
    // are turned into sRGB as its profile, or a PNG file's gamma and
    // primaries, say (ColourProfile.h), where `decoders` convert colours.
    // With `shown`, a JPEG photo is decoded only as large as showing it at
    // that size needs (DecodeJpegShown), where `decoders` can, so the
    // graphic may be smaller than the file's picture.
    void LoadFromFileByContent(const std::filesystem::path& name, const std::optional<ShownSize>& shown = {},
                               const PictureDecoders& decoders = LibraryDecoders());
    void LoadFromBytesByContent(const std::string& name, std::span<const std::uint8_t> bytes,
                                const std::optional<ShownSize>& shown = {},
                                const PictureDecoders& decoders = LibraryDecoders());

    const TGraphic* Graphic() const { return graphic_.get(); }
    // The same graphic, to be given to another picture (SetGraphic).
    std::shared_ptr<const TGraphic> SharedGraphic() const { return graphic_; }
    void SetGraphic(std::shared_ptr<const TGraphic> graphic)
    {
        graphic_ = std::move(graphic);
        fileName_.clear();
        messageName_.clear();
    }
    // The file the graphic was loaded from, made absolute when it was loaded
    // (the current directory may move since), or empty for a graphic that
    // came from elsewhere. The build refuses to write its output over it.
    const std::filesystem::path& FileName() const { return fileName_; }
    // The name that errors about the picture start with, as the file was
    // named when it was loaded by its content ("shapes.emf"), so that what
    // goes wrong later (a metafile past its painting budget when drawn at
    // the screen's size) names the file too; empty for a picture loaded as
    // the window loads one, or that came from elsewhere.
    const std::string& MessageName() const { return messageName_; }
    // The graphic as a bitmap, or nullptr when it is of another kind.
    const TBitmap* Bitmap() const;
    int Width() const { return graphic_ ? graphic_->Width() : 0; }
    int Height() const { return graphic_ ? graphic_->Height() : 0; }

private:
    std::shared_ptr<const TGraphic> graphic_;
    std::filesystem::path fileName_;
    std::string messageName_;
};

// The canvas of a picture. Only a bitmap has one: any other kind of picture
// raises EInvalidOperation. An empty picture gives an empty canvas, every
// pixel of which is outside.
TCanvas BitmapCanvas(const TPicture& picture);

// The picture control's model: the window shows it, the build reads it.
class TImage {
public:
    TPicture Picture;
};

}  // namespace tamarell
