#include "files/FatNames.h"

#include <algorithm>

namespace tamarell {
namespace {

constexpr std::string_view kRefusedByFat = "\"*/:<>?\\|";

std::string Shown(unsigned char c)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    if (c < 0x20 || c == 0x7F)
        return std::string("the control character 0x") + kHex[c >> 4] + kHex[c & 0xF];
    return std::string("'") + static_cast<char>(c) + "'";
}

}  // namespace

std::optional<std::string> FatNameProblem(std::string_view name)
{
    // Must come first: back() and front() below need at least one character.
    if (name.empty())
        return "is empty";
    if (name == "." || name == "..")
        return "names a folder, not a file";
    for (const char c : name) {
        // As a signed char, a UTF-8 byte such as 0xC3 would be negative and pass for a control
        // character below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return "holds " + Shown(byte) + ", which no file name on a card may hold";
        if (kRefusedByFat.find(c) != std::string_view::npos)
            return "holds " + Shown(byte) + ", which FAT cannot store in a name";
    }
    if (name.back() == '.' || name.back() == ' ')
        return "ends with " + std::string(name.back() == '.' ? "a dot" : "a space") +
               ", which FAT drops from a name";
    if (name.front() == '.')
        return "starts with '.', which hides the file from the loaders";
    return std::nullopt;
}

bool IsNameOnCard(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
}

}  // namespace tamarell
