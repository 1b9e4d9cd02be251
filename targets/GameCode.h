// The game a GBA ROM holds, as loaders that keep one border per game name it.
#pragma once

#include "builder/CartridgeHeader.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace tamarell {

inline constexpr std::size_t kGameCodeBytes = 4;
// The cartridge header runs to 0xC0; a file without the bytes up to 0xB0 has
// no complete game code, title and maker field.
inline constexpr std::size_t kMinRomBytes = 0xB0;

// The game code in the first bytes of a ROM, `name` saying which in
// messages. Raises Exception("NAME is too short to be a GBA game (N
// bytes)") when `header` is shorter than kMinRomBytes, and
// Exception("NAME has no game code at 0xAC: \"../.\" (2E 2E 2F 2E) WHAT")
// when the code could not name a file on a card, WHAT saying why as
// FatNameProblem does ("holds '/', which FAT cannot store in a name"); a
// space and bytes past ASCII are refused too, as no game code holds them.
// Bytes that cannot be shown are '?' between the quotes.
std::string GameCodeFromHeader(std::span<const std::uint8_t> header, const std::string& name);

// The game code at 0xAC of the ROM file, read as GameCodeFromHeader reads
// it. Raises EFileError("Cannot read the game NAME", REASON) when the file
// cannot be read or is not a regular file, without reading more than the
// header of any file.
std::string ReadGameCode(const std::filesystem::path& rom);

}  // namespace tamarell
