// The picture kinds the core loads: one table that the decoder lookup, the
// window's picture chooser, the picture fuzzer (fuzz/PictureFuzzer.cpp), the
// web page's choice of files and the kinds test all come from. A new kind is one row of kPictureKinds in
// PictureKinds.cpp; a new TGraphicKind makes the compiler point at every
// switch that must handle it, and a row without a fuzz corpus fails the
// fuzz test.
#pragma once

#include "pictures/Graphics.h"
#include "pictures/PictureDecoders.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace tamarell {

// A decoder of the core's own, which decodes any picture nested in the file
// with `decoders`.
using PictureDecoder = std::unique_ptr<TGraphic> (*)(std::span<const std::uint8_t>, const PictureDecoders& decoders);

// Who decodes a kind in the web edition: the core itself (bitmaps, icons,
// metafiles, tile files), the browser, whose pixels the page hands over
// (pictures/browser/BrowserCodecs.h), or nobody: the browsers cannot, and
// the page says so and what to do instead.
enum class InBrowser { Core, Browser, Unreadable };

struct PictureKind {
    std::string_view name;        // in messages: "JPEG", "bitmap"
    // Lower case, without the dot: the kind's own, then another one its
    // files are given ("jpeg" beside "jpg"), or empty.
    std::array<std::string_view, 2> extensions;
    std::string_view label;       // the chooser's name for its entries
    TGraphicKind graphic;         // what a file of this kind decodes to
    // Whether a file's first bytes say it is of this kind; nullptr for kinds
    // without a signature (metafiles, tile files), told by their extension.
    bool (*recognise)(std::span<const std::uint8_t>);
    // Who decodes it: the core (`own`), or the codec of the decoders the
    // load is given (`codec`, a member of PictureDecoders); one of them is set.
    PictureDecoder own;
    PixelDecoder PictureDecoders::*codec;
    // The codec that decodes a file only as large as it is shown, where the
    // kind has one (a member of PictureDecoders), else nullptr.
    ShownDecoder PictureDecoders::*shownCodec;
    bool offeredByChooser;        // whether the window's chooser lists it
    bool readByWindow;            // whether the window loads it at all (by its extension)
    std::string_view fuzzCorpus;  // its seeds' folder under fuzz/corpus
    InBrowser inBrowser;          // who decodes it in the web edition

    std::string_view Extension() const { return extensions[0]; }
    std::span<const std::string_view> Extensions() const
    {
        return std::span(extensions).first(extensions[1].empty() ? 1 : 2);
    }
    // Decodes a file of this kind.
    std::unique_ptr<TGraphic> Decode(std::span<const std::uint8_t> bytes,
                                     const PictureDecoders& decoders = LibraryDecoders()) const
    {
        if (own)
            return own(bytes, decoders);
        return (decoders.*codec)(bytes);
    }
};

// Every kind, in the order the picture chooser lists the ones it offers
// (each of its extensions an entry).
std::span<const PictureKind> PictureKinds();

// The kind for an extension, with or without its leading dot, without
// regard to case; nullptr when no kind has it.
const PictureKind* FindPictureKind(std::string_view extension);

// What a file's first bytes say it is: `name` the kind's name in messages
// ("JPEG", "WebP"), and `kind` its row. Both empty when no signature
// matches: metafiles and tile files have none a file can be told by.
struct RecognisedKind {
    std::string_view name;
    const PictureKind* kind = nullptr;
};
RecognisedKind RecognisePictureBytes(std::span<const std::uint8_t> bytes);

// The kind that reads a file: the one its first bytes name, else the one its
// extension names (with or without the dot, any case), so that the extension
// decides only for kinds whose bytes do not tell. Raises EInvalidGraphic for
// bytes and an extension that name no kind, listing the kinds that are read.
const PictureKind& PictureKindOf(std::span<const std::uint8_t> bytes, std::string_view extension);

// "JPEG Image File (.jpg, .jpeg), Bitmaps (.bmp), ... and GBARunner2 border
// tiles (.bin)": every kind that is read, by its label, in table order.
std::string KindsThatAreRead();

}  // namespace tamarell
