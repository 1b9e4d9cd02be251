// The Create command: a GBA cartridge image that shows the border picture.
//
// Output layout for a template of T bytes (the loader's copy of it chained
// behind the template):
//   0                  the template; its entry word at 0xC0 branches to ChainOffset
//   T                  1-4 fill bytes, the template's own first bytes
//   ChainOffset        a copy of the template holding the raster behind its
//                      image marker, the loader at +4, the template's entry
//                      word at +8 and its own address at +0x1A8
//   ChainOffset + T    1-4 fill bytes
// A template already chained this way is copied unchanged.
#pragma once

#include "builder/CartridgeHeader.h"
#include "raster/BorderRaster.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace tamarell {

class TImage;

inline constexpr char kTemplateFileName[] = "kestrin.dat";
inline constexpr char kLoaderFileName[] = "test.bin";
inline constexpr char kOutputFileName[] = "border.ds.gba";

// The two marker words, AA BB BB AA DD 00 00 DD in the file, that the raster follows.
inline constexpr std::uint32_t kImageMarkerFirst = 0xAABBBBAA;
inline constexpr std::uint32_t kImageMarkerSecond = 0xDD0000DD;
// The word at this offset of the template points at its own offset 0x200.
inline constexpr std::size_t kRelocationPointerOffset = 0x1A8;
inline constexpr std::uint32_t kCartridgeBusBase = 0x08000000;
inline constexpr std::uint32_t kRelocatedOffset = 0x200;
inline constexpr std::size_t kLoaderOffset = 4;
inline constexpr std::size_t kSavedEntryOffset = 8;
// The entry branch counts its distance from its own address plus 8.
inline constexpr std::size_t kBranchBase = kEntryWordOffset + 8;
// The console sees a cartridge through a 32 MiB address window, 0x08000000
// to 0x09FFFFFF: a byte past it is never read, so the whole output, the
// chained copy's end included, must lie inside.
inline constexpr std::size_t kCartridgeWindowBytes = std::size_t{1} << 25;
// The longest template whose output fits the window: its ChainOffset (its
// length rounded down to a multiple of 4, plus 4) is at most half the
// window. The entry branch, which reaches 32 MiB forward, always gets there.
inline constexpr std::size_t kMaxTemplateBytes = kCartridgeWindowBytes / 2 - 1;
// The loader is read into memory; nothing longer than the window can fit.
inline constexpr std::size_t kMaxLoaderBytes = kCartridgeWindowBytes;

struct CartridgeFiles {
    std::filesystem::path Template = kTemplateFileName;
    std::filesystem::path Loader = kLoaderFileName;
    std::filesystem::path Output = kOutputFileName;
    // The folders the lookup searched after the current directory. A
    // template or loader left at its plain name, which it is when the lookup
    // found it nowhere, says when it cannot be opened where it was looked for.
    std::vector<std::filesystem::path> DataFolders;
};

// The files a build uses when none are named: the template and the loader
// found as FindDataFile finds them (the current directory first), and the
// output in the current directory. Look them up at each build: the current
// directory may have changed since the last.
CartridgeFiles FindCartridgeFiles();

// Whether the template is already the output of a build: the bytes "FOM"
// sixteen bytes past the target of its entry branch. A template shorter than
// a cartridge header is not.
bool IsChainedTemplate(std::span<const std::uint8_t> templateImage);

// A template that can show two alternating frames holds, after its first
// raster, a second marker (AA BB BB AA DD 22 22 DD in the file), a flag
// word and room for a second raster. Its console program puts the second
// raster into the other VRAM bank only when the flag word is
// kSecondFramePresent; otherwise both banks get the first raster.
inline constexpr std::uint32_t kSecondFrameMarkerFirst = 0xAABBBBAA;
inline constexpr std::uint32_t kSecondFrameMarkerSecond = 0xDD2222DD;
inline constexpr std::uint32_t kSecondFramePresent = 1;
inline constexpr std::size_t kSecondFrameFlagBytes = 4;

// The whole output for the given inputs, in memory: the reference for what
// BuildBorderCartridge writes. Raises Exception, naming the template and the
// loader as `templateName` and `loaderName`, for a template that is too short,
// one whose output would not fit the cartridge window (too long to chain, a
// chained one longer than the window, or a loader that would end past it),
// and one whose image marker is not followed by room for the raster. With
// `secondFrame`, that raster goes behind the template's second marker and
// its flag is set; a template without that place is refused:
//   "The template has no place for a second frame (no second marker after its picture)"
//   "The second frame's marker at offset N is not followed by room for the 98304-byte picture"
// (a chained template is still copied unchanged).
CartridgeImage AssembleBorderCartridge(std::span<const std::uint8_t> templateImage,
                                       std::span<const std::uint8_t> loaderBlob, const BorderRaster& raster,
                                       std::string_view templateName = kTemplateFileName,
                                       std::string_view loaderName = kLoaderFileName,
                                       const BorderRaster* secondFrame = nullptr);

// Builds the same output from files without holding it in memory: the
// template's bytes are copied into the output by the kernel, and only the
// patched words, the raster and the loader are written from memory. Raises
// what AssembleBorderCartridge raises, the data files' open and read errors
// with their reason ("Cannot open file kestrin.dat (No such file or
// directory; looked for in ...)"), the raster's, and TOutputFile's (an output
// that is a folder, a device, or the same file as the picture, the template
// or the loader). Nothing is created or changed unless every input is good,
// and an earlier output is replaced only by a complete new one.
void BuildBorderCartridge(const TImage& preview, const CartridgeFiles& files = {});

// Puts `second` into the chained copy of `output`, an assembled cartridge,
// behind the first word-aligned second marker past the first raster, and
// sets the flag word, as a build with a second frame does. Raises
// Exception, changing nothing:
//   "A second frame goes only into a built cartridge, and this image is not one"
//   "The built cartridge has no image marker in its second copy"
//   "The template has no place for a second frame (no second marker after its picture)"
//   "The second frame's marker at offset N is not followed by room for the 98304-byte picture"
void PutSecondFrame(CartridgeImage& output, const BorderRaster& second);

// The same build with a raster made beforehand (the command line's fitted
// and dithered border) and, for a two-frame border, the raster of the other
// frame; `picture` names the file they were made from, which the output is
// refused to replace as it is for the preview's picture.
void BuildBorderCartridge(const BorderRaster& raster, const CartridgeFiles& files,
                          const std::filesystem::path& picture, const BorderRaster* secondFrame = nullptr);

}  // namespace tamarell
