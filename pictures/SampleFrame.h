// The default border picture: the window's starting picture and what the
// command line builds from when given none. Built into the core.
#pragma once

#include <cstdint>
#include <span>

namespace tamarell {

// The sample frame as a 256 x 192, 24-bit bitmap file.
std::span<const std::uint8_t> SampleFrameBmp();

}  // namespace tamarell
