#include "card/IniLikeInih.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace tamarell {
namespace {

// inih's INI_MAX_LINE, with room for its terminating NUL, and its
// MAX_SECTION and MAX_NAME buffers, each with the NUL.
constexpr std::size_t kMaxLineBytes = 200 - 1;
constexpr std::size_t kMaxNameBytes = 50 - 1;

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string_view LeftStripped(std::string_view s)
{
    while (!s.empty() && IsSpace(s.front()))
        s.remove_prefix(1);
    return s;
}

std::string_view RightStripped(std::string_view s)
{
    while (!s.empty() && IsSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// Where the first of `chars` or an inline comment (';' after a space)
// starts, or the end.
std::size_t CharsOrComment(std::string_view s, std::string_view chars)
{
    bool wasSpace = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (chars.find(s[i]) != std::string_view::npos || (wasSpace && s[i] == ';'))
            return i;
        wasSpace = IsSpace(s[i]);
    }
    return s.size();
}

std::string_view Kept(std::string_view name) { return name.substr(0, std::min(name.size(), kMaxNameBytes)); }

}  // namespace

int ParseIniLikeInih(std::string_view text,
                     const std::function<void(std::string_view, std::string_view, std::string_view)>& pair)
{
    // inih reads the text as a C string.
    text = text.substr(0, std::min(text.size(), text.find('\0')));
    std::string section;
    std::string previousName;
    int lineNumber = 0;
    int error = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        // A line: up to its '\n' (kept) or kMaxLineBytes bytes.
        std::size_t end = at;
        while (end < text.size() && end - at < kMaxLineBytes) {
            if (text[end++] == '\n')
                break;
        }
        std::string_view line = text.substr(at, end - at);
        at = end;
        ++lineNumber;
        if (lineNumber == 1 && line.starts_with("\xEF\xBB\xBF"))
            line.remove_prefix(3);
        const std::string_view start = LeftStripped(RightStripped(line));
        const bool indented = start.size() < RightStripped(line).size();
        if (start.empty() || start.front() == ';' || start.front() == '#')
            continue;
        if (!previousName.empty() && indented) {
            // inih 55 keeps an inline comment in a value's next line.
            pair(section, previousName, start);
        } else if (start.front() == '[') {
            const std::size_t close = CharsOrComment(start.substr(1), "]") + 1;
            if (close < start.size() && start[close] == ']') {
                section = Kept(start.substr(1, close - 1));
                previousName.clear();
            } else if (!error) {
                error = lineNumber;
            }
        } else {
            const std::size_t split = CharsOrComment(start, "=:");
            if (split < start.size() && (start[split] == '=' || start[split] == ':')) {
                const std::string_view name = RightStripped(start.substr(0, split));
                std::string_view value = start.substr(split + 1);
                value = RightStripped(LeftStripped(value.substr(0, CharsOrComment(value, {}))));
                previousName = Kept(name);
                pair(section, name, value);
            } else if (!error) {
                error = lineNumber;
            }
        }
    }
    return error;
}

}  // namespace tamarell
