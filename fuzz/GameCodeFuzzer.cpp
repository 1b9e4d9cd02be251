// Reads the input as the header of a GBA ROM. A game code that comes back
// must be usable as a file's name on a card, which every loader that keeps
// a border per game makes of it: four bytes, none FAT refuses, no leading
// dot, no trailing dot or space. Any refusal must be our exception and
// name the file.
#include "files/Exception.h"
#include "files/FatNames.h"
#include "targets/GameCode.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tamarell;
    const std::string name = "game.gba";
    std::string code;
    try {
        code = GameCodeFromHeader(std::span<const std::uint8_t>(data, size), name);
    } catch (const Exception& error) {
        if (std::string(error.what()).rfind(name + " ", 0) != 0)
            __builtin_trap();
        return 0;
    }
    if (code.size() != kGameCodeBytes || FatNameProblem(code) || size < kMinRomBytes ||
        code.compare(0, kGameCodeBytes, reinterpret_cast<const char*>(data) + kGameCodeOffset, kGameCodeBytes) != 0)
        __builtin_trap();
    return 0;
}
