// Cartridge templates for tests and fuzzing seeds: the smallest files that
// have what the builder looks for, and nothing it could find by chance.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tamarell::tools {

// The entry word of every fixture template: a branch from 0xC0 to 0x200.
inline constexpr std::uint32_t kFixtureEntryWord = 0xEA00004E;

// A template of `length` bytes whose filler bytes step by 31, so that they
// never form an image marker or the chain signature by chance. It carries
// the entry branch at 0xC0, the word 0x08000200 at 0x1A8 when it fits, and
// an image marker at each offset of `markers`.
std::vector<std::uint8_t> MakeTemplate(std::size_t length, const std::vector<std::size_t>& markers = {});

// The smallest template with one marker at 0x200 and room for the raster.
std::vector<std::uint8_t> MakeRasterTemplate();

}  // namespace tamarell::tools
