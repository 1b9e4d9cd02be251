// An SD card, copied for the core to read. The page reaches the folder the
// user picks only from script, a file at a time and never at once, so it
// copies into the module's own file system what the card's readers look at
// (WhatCardReadersRead, FindGameRoms' folders and the first bytes of each
// ROM); the core then runs on that copy as the command line's --sd-root
// runs on the card, and the page puts the files it wrote onto the card.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tamarell::web {

// What the page copies at most: the entries of one folder, the games (a
// library of thousands is large), and the bytes of each ROM (its header,
// all that ReadGameRom reads).
inline constexpr std::size_t kMaxCardFolderEntries = 10000;
inline constexpr std::size_t kMaxCardGames = 10000;
inline constexpr std::size_t kCardRomHeaderBytes = 0xC0;

// Starts a new copy of a card whose folder is called `name` (a name that
// cannot be one folder's is called "SD card"), the copy before it gone.
void BeginCardCopy(std::string_view name);

// The copy's root, named after the card's folder and relative to the
// current folder, so that messages name the card's files as
// `tamarell-cli --sd-root NAME` does beside it.
std::filesystem::path CardRoot();

// A path below the card's root as the page names it ("/" between names),
// in the copy. Raises Exception "'PATH' is not a path on the card" for one
// with an empty part, "." or "..", a '\' or a control character.
std::filesystem::path OnCopy(std::string_view path);

// OnCopy of each line of `lines` that is not empty.
std::vector<std::filesystem::path> OnCopyLines(std::string_view lines);

// The path below the card's root, "/" between names, of a file of the copy.
std::string BelowCard(const std::filesystem::path& file);

// A folder of the card, and a file of it with what the page read of it.
void CopyCardFolder(std::string_view path);
void CopyCardFile(std::string_view path, std::span<const std::uint8_t> bytes);

}  // namespace tamarell::web
