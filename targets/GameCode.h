// The game a GBA ROM holds, as loaders that keep one border per game name it.
#pragma once

#include "builder/CartridgeHeader.h"

#include <filesystem>
#include <string>

namespace tamarell {

inline constexpr std::size_t kGameCodeBytes = 4;
// The cartridge header runs to 0xC0; a file without the bytes up to 0xB0 has
// no complete game code, title and maker field.
inline constexpr std::size_t kMinRomBytes = 0xB0;

// The game code at 0xAC of the ROM file. Raises EFileError when the file
// cannot be read, and Exception("NAME is too short to be a GBA game (N
// bytes)") or Exception("NAME has no game code at 0xAC: ...") when it is
// shorter than kMinRomBytes or the code is not 4 printable ASCII characters
// that a FAT file name may hold (no space, / \ : * ? " < > |).
std::string ReadGameCode(const std::filesystem::path& rom);

}  // namespace tamarell
