// Bounds-checked reads of little-endian numbers from a byte buffer: the one
// way the decoders and the builder read the files they are given. A read
// that would reach past the end raises the caller's own error, so a
// decoder's reads need no bounds checks of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <span>
#include <string_view>

namespace tamarell {

class ByteReader {
public:
    // Raises the caller's error for a read past the end; it must not return.
    using FailFunction = void (*)();

    ByteReader(std::span<const std::uint8_t> bytes, FailFunction fail) : bytes_(bytes), fail_(fail) {}

    std::size_t size() const { return bytes_.size(); }
    std::span<const std::uint8_t> All() const { return bytes_; }
    // Whether `count` bytes at `offset` lie inside the buffer.
    bool Has(std::size_t offset, std::size_t count) const
    {
        return offset <= bytes_.size() && count <= bytes_.size() - offset;
    }

    std::uint8_t U8(std::size_t offset) const { return Bytes(offset, 1)[0]; }
    std::uint16_t U16(std::size_t offset) const
    {
        const std::span<const std::uint8_t> b = Bytes(offset, 2);
        return static_cast<std::uint16_t>(b[0] | b[1] << 8);
    }
    std::uint32_t U32(std::size_t offset) const
    {
        const std::span<const std::uint8_t> b = Bytes(offset, 4);
        return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
    }
    // Most significant byte first, as JPEG and PNG store their numbers.
    std::uint16_t BigU16(std::size_t offset) const
    {
        const std::span<const std::uint8_t> b = Bytes(offset, 2);
        return static_cast<std::uint16_t>(b[0] << 8 | b[1]);
    }
    std::uint32_t BigU32(std::size_t offset) const
    {
        const std::span<const std::uint8_t> b = Bytes(offset, 4);
        return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
    }
    std::int16_t S16(std::size_t offset) const { return static_cast<std::int16_t>(U16(offset)); }
    std::int32_t S32(std::size_t offset) const { return static_cast<std::int32_t>(U32(offset)); }
    float F32(std::size_t offset) const
    {
        const std::uint32_t bits = U32(offset);
        float value;
        static_assert(sizeof value == sizeof bits);
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    std::span<const std::uint8_t> Bytes(std::size_t offset, std::size_t count) const
    {
        if (!Has(offset, count))
            Fail();
        return bytes_.subspan(offset, count);
    }
    // A reader over `count` bytes at `offset`, raising the same error.
    ByteReader Sub(std::size_t offset, std::size_t count) const { return ByteReader(Bytes(offset, count), fail_); }

private:
    [[noreturn]] void Fail() const
    {
        fail_();
        std::terminate();  // a fail function that returns is a bug
    }

    std::span<const std::uint8_t> bytes_;
    FailFunction fail_;
};

// Whether `bytes` begin with the characters of `text` (a file's signature).
inline bool StartsWith(std::span<const std::uint8_t> bytes, std::string_view text)
{
    return bytes.size() >= text.size() && std::memcmp(bytes.data(), text.data(), text.size()) == 0;
}

}  // namespace tamarell
