// Lower case for names the loaders and the picture kinds compare without
// regard to case: ASCII letters only, whatever the locale.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>

namespace tamarell {

inline std::string AsciiLower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace tamarell
