// The names --check's fuzzer (fuzz/CheckFuzzer.cpp) gives its input, picked
// by the input's first byte: names that point to each loader by their
// extension, folder and file name, and one that points to none. The seed
// generator (MakeFuzzSeeds.cpp) gives each target's seed the first of them
// that points to that target alone.
#pragma once

#include <array>
#include <cstddef>

namespace tamarell::tools {

inline constexpr std::array<const char*, 11> kCheckFuzzNames = {
    "border.png", "default.bin", "BPEE.bin", "border.bmp", "gbaframe.bmp", "_gba/borders/BPEE.bmp",
    "_nds/akmenunext/ui/zelda/gbaframe.bmp", "GBA_SIGN/My Game.bmp", "picture.bmp", "frame", "border.bgr",
};
// The name that points to no loader, for inputs that are no loader's file.
inline constexpr std::size_t kCheckFuzzNoLoaderName = 9;

}  // namespace tamarell::tools
