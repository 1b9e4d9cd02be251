// Where a build puts things in the cartridge image, and the limits it keeps.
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

#include <cstddef>
#include <cstdint>

namespace tamarell {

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

// The entry word a build writes: ARM "branch always", its distance in words
// in the low 24 bits.
inline constexpr std::uint32_t kBranchAlways = 0xEA000000;
inline constexpr std::uint32_t kBranchFieldMask = 0x00FFFFFF;
inline constexpr std::size_t kWindowMiB = kCartridgeWindowBytes >> 20;

// A template that can show two alternating frames holds, after its first
// raster, a second marker (AA BB BB AA DD 22 22 DD in the file), a flag
// word and room for a second raster. Its console program puts the second
// raster into the other VRAM bank only when the flag word is
// kSecondFramePresent; otherwise both banks get the first raster.
inline constexpr std::uint32_t kSecondFrameMarkerFirst = 0xAABBBBAA;
inline constexpr std::uint32_t kSecondFrameMarkerSecond = 0xDD2222DD;
inline constexpr std::uint32_t kSecondFramePresent = 1;
inline constexpr std::size_t kSecondFrameFlagBytes = 4;

}  // namespace tamarell
