// Words in the loaders' files, least significant byte first whatever the
// host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tamarell {

// Both bytes must already exist, as the vector is not grown. Bits above the low 16 are dropped:
// 0x12345 is stored as 45 23.
inline void Put16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value)
{
    bytes[offset] = static_cast<std::uint8_t>(value);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// The low half goes first: 0x11223344 is stored as 44 33 22 11.
inline void Put32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value)
{
    Put16(bytes, offset, value & 0xFFFF);
    Put16(bytes, offset + 2, value >> 16);
}

inline std::uint32_t Get16(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return bytes[offset] | static_cast<std::uint32_t>(bytes[offset + 1]) << 8;
}

inline std::uint32_t Get32(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    // Get16 returns an unsigned 32-bit value, so the upper half can be shifted by 16 without
    // overflowing a signed int.
    return Get16(bytes, offset) | Get16(bytes, offset + 2) << 16;
}

}  // namespace tamarell
