// The picture kinds the core loads: one table that the decoder lookup, the
// window's picture chooser, the picture fuzzer (fuzz/PictureFuzzer.cpp), the
// web page's choice of files and the kinds test all come from. A new kind is one row of kPictureKinds in
// PictureKinds.cpp; a new TGraphicKind makes the compiler point at every
// switch that must handle it, and a row without a fuzz corpus fails the
// fuzz test.
#pragma once

#include "platform/Graphics.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace tamarell {

using PictureDecoder = std::unique_ptr<TGraphic> (*)(std::span<const std::uint8_t>);

struct PictureKind {
    std::string_view extension;   // lower case, without the dot
    std::string_view label;       // the chooser's name for its entry
    TGraphicKind graphic;         // what a file of this kind decodes to
    PictureDecoder decode;
    bool offeredByChooser;        // whether the window's chooser lists it
    std::string_view fuzzCorpus;  // its seeds' folder under fuzz/corpus
};

// Every kind, in the order the picture chooser lists the ones it offers.
std::span<const PictureKind> PictureKinds();

// The kind for an extension, with or without its leading dot, without
// regard to case; nullptr when no kind has it.
const PictureKind* FindPictureKind(std::string_view extension);

}  // namespace tamarell
