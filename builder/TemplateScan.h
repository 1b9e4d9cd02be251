// Reading a template: whether it is already chained, where its markers lie,
// and whether a build can use it. The same whether the template is in memory
// or read piece by piece from its file.
#pragma once

#include "builder/CartridgeLayout.h"
#include "files/FileRoutines.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace tamarell {

// Fills `into` with the template's bytes from `offset` on, from memory or
// from its file: the template is examined the same way from either.
using TemplateReader = std::function<void(std::size_t offset, std::span<std::uint8_t> into)>;

// Reads a template held in memory; `bytes` must outlive the reader.
TemplateReader MemoryReader(std::span<const std::uint8_t> bytes);

// What a build needs to know of its template, found by reading it once.
struct TemplateFacts {
    std::size_t length = 0;
    Bytes head;  // the first kMinimumCartridgeBytes: the header and the entry word
    bool chained = false;
    std::optional<std::size_t> rasterOffset;  // just past the first aligned image marker
    std::optional<std::size_t> secondFrameFlag;  // found only for a build with a second frame
};

// Whether the template is already the output of a build: the bytes "FOM"
// sixteen bytes past the target of its entry branch. A template shorter than
// a cartridge header is not.
bool IsChainedTemplate(std::span<const std::uint8_t> templateImage);

// The offset just past the first image marker at a word-aligned offset.
std::optional<std::size_t> FindRasterOffset(std::size_t length, const TemplateReader& read);

// The offset of the second frame's flag word, behind the first second-frame
// marker past the first raster (whose pixels may spell anything). `base` is
// added to the offsets the messages give. Raises Exception:
//   "The template has no place for a second frame (no second marker after its picture)"
//   "The second frame's marker at offset N is not followed by room for the 98304-byte picture"
std::size_t FindSecondFrameFlag(std::size_t length, const TemplateReader& read, std::size_t rasterOffset,
                                std::size_t base);

// Reads what the build needs of the template and refuses one it cannot
// build from: too short, an output that would not fit the cartridge window,
// a marker without room for the raster behind it, and, for a build with a
// second frame, a template without a place for it.
TemplateFacts ExamineTemplate(std::size_t length, const TemplateReader& read, const std::string& name,
                              bool secondFrame);

}  // namespace tamarell
