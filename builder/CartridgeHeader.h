// Words in cartridge files and the GBA cartridge header fields the build
// touches. A cartridge image is handled like an open file: writing past its
// end lengthens it, and a gap before the written bytes reads as zeros.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tamarell {

using CartridgeImage = std::vector<std::uint8_t>;

inline constexpr std::size_t kTitleOffset = 0xA0;
inline constexpr std::size_t kGameCodeOffset = 0xAC;
inline constexpr std::size_t kComplementOffset = 0xBD;
inline constexpr std::size_t kEntryWordOffset = 0xC0;
// The header ends where the entry word begins; shorter files are no cartridge.
inline constexpr std::size_t kMinimumCartridgeBytes = kEntryWordOffset + 4;

inline constexpr std::uint32_t kGameCodePass = 0x53534150;  // "PASS"

// The four bytes at `offset`, least significant first. Raises Exception
// when they do not all lie in `buffer`.
std::uint32_t GetLong(std::span<const std::uint8_t> buffer, std::size_t offset);

// Writes `bytes` at `offset`, lengthening the image as a file write would.
void PutBytes(CartridgeImage& file, std::size_t offset, std::span<const std::uint8_t> bytes);

// Writes `value` at `offset`, least significant byte first.
void PutLong(CartridgeImage& file, std::size_t offset, std::uint32_t value);

// The header complement byte for `header`, the 29 bytes 0xA0-0xBC:
// c = -(sum of those bytes) - 0x19, modulo 256.
std::uint8_t ComplementCheck(std::span<const std::uint8_t> header);

// Recomputes the header complement byte at 0xBD from bytes 0xA0-0xBC as the
// image now holds them.
void FixComplementCheck(CartridgeImage& file);

}  // namespace tamarell
