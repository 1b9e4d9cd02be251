// INI text read by inih's rules, for the build that has no inih (the web
// edition): the native build reads with inih itself, and
// tests/card/IniLikeInihTest.cpp holds this reader to inih's answers.
#pragma once

#include <functional>
#include <string_view>

namespace tamarell {

// Calls `pair(section, name, value)` for each pair of `text` as
// ini_parse_string of inih 55 with its default options does: lines of at
// most 199 bytes (a longer one goes on as the next line), a UTF-8 byte order
// mark skipped, ';' and '#' starting a comment line and ';' after a space
// an inline one in a section's line or a pair's, '=' or ':' between name
// and value, an indented line going on with the value of the name before
// it (a value of its own, comment and all), section and names kept to 49
// bytes. Returns 0, or the number of the first line that is neither a
// section, a pair nor a comment (reading goes on past it).
int ParseIniLikeInih(std::string_view text,
                     const std::function<void(std::string_view section, std::string_view name,
                                              std::string_view value)>& pair);

}  // namespace tamarell
