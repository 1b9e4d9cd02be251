/*
 * Words failures for the user: ErrorLine ends a message through ErrorBoxText, then flattens it to
 * one line.
 */
#include "files/Exception.h"

namespace tamarell {

std::string TextWithReason(const std::exception& error)
{
    if (const auto* file = dynamic_cast<const EFileError*>(&error))
        return file->MessageWithReason();
    return error.what();
}

std::string ErrorBoxText(std::string_view message)
{
    std::string text(message);
    // Compared unsigned, so that a UTF-8 byte above 0x7F sorts after '.' and gains the dot too.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return text;
}

std::string ErrorLine(std::string_view message)
{
    std::string text = ErrorBoxText(message);
    for (char& c : text) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    return text;
}

}  // namespace tamarell
