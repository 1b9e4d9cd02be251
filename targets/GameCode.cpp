/*
 * Takes the four-character game code out of a GBA cartridge header and refuses one that could not
 * name a file. Reading from disk only adds opening the file and fetching at most the header; the
 * rules and their messages lie in the function that works on bytes.
 */
#include "targets/GameCode.h"

#include "files/Exception.h"
#include "files/FatNames.h"
#include "files/FileRoutines.h"

#include <algorithm>

namespace tamarell {

std::string GameCodeFromHeader(std::span<const std::uint8_t> header, const std::string& name)
{
    // The code ends at 0xAC + 4 = 0xB0, exactly this minimum, so the subspan below stays inside
    // the header.
    if (header.size() < kMinRomBytes)
        throw Exception(name + " is too short to be a GBA game (" + std::to_string(header.size()) + " bytes)");
    const auto bytes = header.subspan(kGameCodeOffset, kGameCodeBytes);
    const std::string code(bytes.begin(), bytes.end());
    std::optional<std::string> problem = FatNameProblem(code);
    // A code is ASCII: bytes past it are named so, before what a name of
    // them would break.
    const bool pastAscii = std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b >= 0x80; });
    // An ASCII code that FatNameProblem faults keeps that reason; a space is named ahead of bytes
    // past ASCII.
    if (!problem || pastAscii) {
        if (code.find(' ') != std::string::npos)
            problem = "holds a space";
        else if (pastAscii)
            problem = "holds bytes past ASCII";
    }
    if (!problem)
        return code;
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string hex;
    std::string shown;
    for (const std::uint8_t b : bytes) {
        hex += std::string(hex.empty() ? "" : " ") + kHex[b >> 4] + kHex[b & 0xF];
        shown += b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '?';
    }
    throw Exception(name + " has no game code at 0xAC: \"" + shown + "\" (" + hex + ") " + *problem);
}

std::string ReadGameCode(const std::filesystem::path& rom)
{
    const std::string name = DisplayName(rom);
    std::optional<TInputFile> file;
    try {
        file.emplace(rom);
    } catch (const EFileError& error) {
        throw EFileError("Cannot read the game " + name, error.Reason());
    }
    // A shorter file gets a buffer of its own size, so 100 bytes are reported as too short.
    Bytes header(static_cast<std::size_t>(std::min<std::uint64_t>(file->Size(), kMinRomBytes)));
    try {
        file->ReadAt(0, header);
    } catch (const EFileError& error) {
        throw EFileError("Cannot read the game " + name, error.Reason());
    }
    return GameCodeFromHeader(header, name);
}

}  // namespace tamarell
