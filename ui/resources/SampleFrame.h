// The window's starting picture, built into the program.
#pragma once

#include <cstdint>
#include <span>

namespace tamarell {

// The sample frame as a 256 x 192, 24-bit bitmap file.
std::span<const std::uint8_t> SampleFrameBmp();

}  // namespace tamarell
