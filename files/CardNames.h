// Names as an SD card's file system compares them: exFAT (and FAT's long
// names, as the DS programs and the systems that write cards read them)
// treat two names as one when they are equal once each UTF-16 unit is
// up-cased by the volume's up-case table, so "Émile.bmp" and
// "émile.bmp" are one file there. Every card made by mkfs.exfat holds
// the standard table, and so does every card formatted elsewhere that we
// know of: that table is the one used here.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tamarell {

// `unit` as the standard exFAT up-case table maps it; a unit the table
// leaves alone (digits, most scripts without case, surrogates) comes back.
char16_t CardUpCase(char16_t unit);

// A key for `name` (UTF-8) under which names the card would take for one
// file are equal: each character up-cased as above. Bytes that are not
// UTF-8 are kept as they are (FatNameProblem refuses them as names).
std::string CardNameKey(std::string_view name);

// The same for a whole path, name by name, with "/" between them, after
// lexical normalisation: two paths that lead to one file on a card have one
// key.
std::string CardPathKey(const std::filesystem::path& path);

// Whether `text` is well-formed UTF-8, which a card's names are stored as.
bool IsUtf8(std::string_view text);

}  // namespace tamarell
