/*
 * Wraps the linked-in bitmap bytes in a span, without copying or owning them.
 */
#include "pictures/SampleFrame.h"

#include <cstddef>

extern const unsigned char kSampleFrameBmp[];
extern const std::size_t kSampleFrameBmp_size;

namespace tamarell {

std::span<const std::uint8_t> SampleFrameBmp() { return {kSampleFrameBmp, kSampleFrameBmp_size}; }

}  // namespace tamarell
