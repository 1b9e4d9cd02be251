/*
 * Reads and writes little-endian words in a byte vector and computes the header's check byte.
 * Every write goes through PutBytes, which lengthens the image when needed, while a read past the
 * end throws. The check byte goes stale when a byte it sums changes, so it is fixed last.
 */
#include "builder/CartridgeHeader.h"

#include "files/ByteReader.h"
#include "files/Exception.h"

#include <algorithm>

namespace tamarell {

namespace {

// The builder checks a template's length before it reads any word of it, so
// this is reached only by a fault of ours.
[[noreturn]] void ReadPastEnd() { throw Exception("A word was read past the end of the cartridge image"); }

}  // namespace

std::uint32_t GetLong(std::span<const std::uint8_t> buffer, std::size_t offset)
{
    return ByteReader(buffer, ReadPastEnd).U32(offset);
}

void PutBytes(CartridgeImage& file, std::size_t offset, std::span<const std::uint8_t> bytes)
{
    // Writing 4 bytes at 12 into a 10-byte image makes it 16 long, with bytes 10 and 11 zero.
    if (file.size() < offset + bytes.size())
        file.resize(offset + bytes.size());
    std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(offset));
}

void PutLong(CartridgeImage& file, std::size_t offset, std::uint32_t value)
{
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    PutBytes(file, offset, bytes);
}

std::uint8_t ComplementCheck(std::span<const std::uint8_t> header)
{
    std::uint8_t check = 0;
    // The cast wraps modulo 256: bytes summing to 0x120 leave 0xE0 here, and 0xC7 is returned.
    for (std::uint8_t byte : header)
        check = static_cast<std::uint8_t>(check - byte);
    return static_cast<std::uint8_t>(check - 0x19);
}

void FixComplementCheck(CartridgeImage& file)
{
    const std::uint8_t check =
        ComplementCheck(std::span(file).subspan(kTitleOffset, kComplementOffset - kTitleOffset));
    PutBytes(file, kComplementOffset, std::span(&check, 1));
}

}  // namespace tamarell
