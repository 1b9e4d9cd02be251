// A whole library of games on an SD card: the GBA ROMs the card holds, the
// picture made for each (found in a folder of art by game code or by the
// ROM's name), and every per-game border file the loaders on the card read,
// planned and checked before the first one is written.
#pragma once

#include "card/CardSettings.h"
#include "targets/LoaderTargets.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamarell {

// How deep below the card's root ROMs are looked for: /roms/gba/A-Z/x.gba is
// three folders down; nobody keeps games eight down.
inline constexpr int kMaxRomFolderDepth = 8;

// Every .gba file (any case) on the card, sorted by path. Folders whose
// names start with '.' (hidden, and the systems' own: .Trashes,
// .Spotlight-V100) or '_' (the DS programs' own: _nds, _gba, _system_,
// _pico) are not entered, nor links to folders; people keep their games at
// the root or in folders of their own (/roms/gba, /GBA, /Games).
std::vector<std::filesystem::path> FindGameRoms(const std::filesystem::path& sdRoot);
// FindGameRoms' rule, for a front-end that lists a card itself: whether a
// file of this name is a game (".gba" in any case), and whether a folder of
// this name is looked in (below kMaxRomFolderDepth, and not a link).
bool IsGameRomName(std::string_view fileName);
bool IsFolderSearchedForGames(std::string_view folderName);

// A ROM as the loaders that keep one border per game name it.
struct GameRom {
    std::filesystem::path path;
    // The game code at 0xAC, or nothing with the reason in `problem` (too
    // short, no printable code, unreadable).
    std::optional<std::string> code;
    std::string problem;
    // The software version at 0xBC, when the file reaches it.
    std::optional<std::uint8_t> version;
};
GameRom ReadGameRom(const std::filesystem::path& rom);

// The pictures in a folder of art, by file name without extension (lower
// case, as a FAT card compares names): only files of a kind the command
// line reads.
class ArtFolder {
public:
    explicit ArtFolder(const std::filesystem::path& folder);
    // The pictures named `stem` in any case; several when it comes in
    // several kinds (BPEE.png and BPEE.jpg).
    std::vector<std::filesystem::path> Named(const std::string& stem) const;

private:
    std::map<std::string, std::vector<std::filesystem::path>> byStem_;
};

// A loader that gets per-game borders, with what the card's settings choose
// for it.
struct LibraryLoader {
    const LoaderTarget* target;
    CardChoices card;
};

// One game of the library that has a picture: where each loader's border
// goes, and the loaders whose settings keep it from being shown, with the
// setting to change.
struct LibraryGame {
    GameRom rom;
    std::filesystem::path picture;
    bool byCode = false;  // matched by game code, else by the ROM's name
    std::vector<std::filesystem::path> files;  // one per loader, in the loaders' order
    // Per loader: the setting that keeps this game's border from showing
    // (BorderTurnedOff for the game), or nothing.
    std::vector<std::optional<std::string>> turnedOff;
};

struct LibraryPlan {
    std::vector<LibraryGame> games;
    // ROMs with no picture, each with why ("no picture BPEE.* or Name.*").
    std::vector<std::pair<std::filesystem::path, std::string>> unmatched;
    // A file two games write from the same picture is written once: the
    // later games' entries in `files` that are written before are here.
    std::vector<std::filesystem::path> sharedFiles;
};

// Matches every ROM with its picture (game code first, then the ROM's name)
// and names every file. Raises Exception, before anything is written, for a
// matched ROM without a game code, a name that several pictures share, two
// games with different pictures that would write one file (compared
// without regard to case, as on FAT), and a place on the card where a file
// stands in for a folder.
LibraryPlan PlanLibrary(const std::filesystem::path& sdRoot, const std::vector<GameRom>& roms,
                        const ArtFolder& art, const std::filesystem::path& artFolder,
                        const std::vector<LibraryLoader>& loaders);

}  // namespace tamarell
