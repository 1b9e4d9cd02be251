// Names a file gets on an SD card: FAT32 and exFAT, the file systems of
// every card the loaders read, store fewer names than Linux does.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tamarell {

// What is wrong with `name` as one file or folder name on a card, as a
// clause that follows the name in a message ("holds ':', which FAT cannot
// store in a name"), or nothing when it may be used:
//   - empty, "." or "..";
//   - a control character (below 0x20, or 0x7F) or one of " * / : < > ? \ |,
//     which FAT and exFAT refuse;
//   - a trailing dot or space, which FAT drops, so that the file would be
//     found under another name;
//   - a leading dot, which hides the file from the loaders' file lists.
std::optional<std::string> FatNameProblem(std::string_view name);

// Whether `name` can be one name of a file or folder on a card as the
// loaders' settings give it and as a card's folder is copied: not empty,
// not "." or "..", without '/', '\\' or control bytes. (FatNameProblem is
// stricter: it says what a name the run makes must avoid.)
bool IsNameOnCard(std::string_view name);

}  // namespace tamarell
