// The picture kinds the core loads: one table that the decoder lookup, the
// window's picture chooser, the picture fuzzer (fuzz/PictureFuzzer.cpp), the
// web page's choice of files and the kinds test all come from. A new kind is one row of kPictureKinds in
// PictureKinds.cpp; a new TGraphicKind makes the compiler point at every
// switch that must handle it, and a row without a fuzz corpus fails the
// fuzz test.
#pragma once

#include "pictures/Graphics.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace tamarell {

using PictureDecoder = std::unique_ptr<TGraphic> (*)(std::span<const std::uint8_t>);

// Who decodes a kind in the web edition: the core itself (bitmaps, icons,
// metafiles, tile files), the browser, whose pixels the page hands over
// (pictures/browser/BrowserCodecs.h), or nobody: the browsers cannot, and
// the page says so and what to do instead.
enum class InBrowser { Core, Browser, Unreadable };

struct PictureKind {
    std::string_view extension;   // lower case, without the dot
    std::string_view label;       // the chooser's name for its entry
    TGraphicKind graphic;         // what a file of this kind decodes to
    PictureDecoder decode;
    bool offeredByChooser;        // whether the window's chooser lists it
    bool readByWindow;            // whether the window loads it at all (by its extension)
    std::string_view fuzzCorpus;  // its seeds' folder under fuzz/corpus
    InBrowser inBrowser;          // who decodes it in the web edition
};

// Every kind, in the order the picture chooser lists the ones it offers.
std::span<const PictureKind> PictureKinds();

// The kind for an extension, with or without its leading dot, without
// regard to case; nullptr when no kind has it.
const PictureKind* FindPictureKind(std::string_view extension);

// What a file's first bytes say it is: `name` the kind's name in messages
// ("JPEG", "WebP"), and `kind` the row that reads it, or nullptr for a kind
// that is recognised but not read. Both empty when no signature matches:
// metafiles and tile files have none a file can be told by.
struct RecognisedKind {
    std::string_view name;
    const PictureKind* kind = nullptr;
};
RecognisedKind RecognisePictureBytes(std::span<const std::uint8_t> bytes);

// The kind that reads a file: the one its first bytes name, else the one its
// extension names (with or without the dot, any case), so that the extension
// decides only for kinds whose bytes do not tell. Raises EInvalidGraphic for
// a kind that is recognised but not read, or for bytes and an extension that
// name no kind; both messages list the kinds that are read.
const PictureKind& PictureKindOf(std::span<const std::uint8_t> bytes, std::string_view extension);

// "JPEG Image File (.jpg, .jpeg), Bitmaps (.bmp), ... and GBARunner2 border
// tiles (.bin)": every kind that is read, by its label, in table order.
std::string KindsThatAreRead();

}  // namespace tamarell
