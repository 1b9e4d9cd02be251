// Numbers into byte buffers, as our picture and fixture writers store them:
// least significant byte first unless the name says Big.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace tamarell::tools {

using Bytes = std::vector<std::uint8_t>;

inline void Put16(Bytes& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

inline void Put32(Bytes& out, std::uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

inline void PutBig32(Bytes& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Overwrites bytes already in `out`.
inline void Set16(Bytes& out, std::size_t at, std::uint32_t value)
{
    out.at(at) = static_cast<std::uint8_t>(value);
    out.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
}

inline void Set32(Bytes& out, std::size_t at, std::uint32_t value)
{
    Set16(out, at, value & 0xFFFF);
    Set16(out, at + 2, value >> 16);
}

// Writes a whole file for a generator; false when it could not.
bool WriteFile(const std::filesystem::path& name, const Bytes& bytes);

}  // namespace tamarell::tools
