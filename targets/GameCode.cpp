#include "targets/GameCode.h"

#include "files/Exception.h"
#include "files/FileRoutines.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string_view>

namespace tamarell {

std::string ReadGameCode(const std::filesystem::path& rom)
{
    const std::string name = DisplayName(rom);
    std::error_code error;
    if (!std::filesystem::is_regular_file(rom, error))
        throw EFileError("Cannot read the game " + name, error ? error.message() : "not a file");
    std::ifstream in(rom, std::ios::binary);
    char header[kMinRomBytes];
    in.read(header, sizeof header);
    const std::streamsize got = in.gcount();
    if (in.bad() || (!in && !in.eof()))
        throw EFileError("Cannot read the game " + name, std::strerror(errno));
    if (static_cast<std::size_t>(got) < kMinRomBytes)
        throw Exception(name + " is too short to be a GBA game (" + std::to_string(got) + " bytes)");

    std::string code(header + kGameCodeOffset, kGameCodeBytes);
    constexpr std::string_view kRefused = "/\\:*?\"<>|";
    for (char c : code) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F || kRefused.find(c) != std::string_view::npos) {
            std::string shown;
            for (char d : code) {
                static constexpr char kHex[] = "0123456789ABCDEF";
                const auto b = static_cast<unsigned char>(d);
                shown += std::string(shown.empty() ? "" : " ") + kHex[b >> 4] + kHex[b & 0xF];
            }
            throw Exception(name + " has no game code at 0xAC: its bytes " + shown +
                            " are not 4 printable characters");
        }
    }
    return code;
}

}  // namespace tamarell
