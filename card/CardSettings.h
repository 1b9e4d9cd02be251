// The loaders' own settings files on an SD card, read as each loader reads
// them, and what they choose about where the loader looks for its border.
// Files on a card are untrusted: each is refused unread past
// kMaxSettingsFileBytes, and one that is binary or that its parser cannot
// take is refused with a message naming the file and the line.
#pragma once

#include "targets/LoaderTargets.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tamarell {

// Settings files are a few kilobytes; anything far larger is no settings file.
inline constexpr std::size_t kMaxSettingsFileBytes = 256 * 1024;

// Where each loader keeps its settings, below the card's root.
inline constexpr std::string_view kTwilightSettingsFile = "_nds/TWiLightMenu/settings.ini";
inline constexpr std::string_view kExpLoaderSettingsFile = "GBA_ExpLoader.ini";
inline constexpr std::string_view kAkmenuSettingsFile = "_nds/akmenunext/globalsettings.ini";
inline constexpr std::string_view kAkmenuThemesFolder = "_nds/akmenunext/ui";
inline constexpr std::string_view kGbaRunner2SettingsFile = "_gba/gbarunner2.ini";
inline constexpr std::string_view kGbaRunner3SettingsFile = "_gba/gbarunner3.json";
// GBARunner3's settings for one game (GbaRunner3GameSettingsFile).
inline constexpr std::string_view kGbaRunner3GameSettingsFolder = "_gba/configs";

// The text of a settings file on the card at `sdRoot`, or nothing when there
// is none. Raises EFileError for a file over kMaxSettingsFileBytes, one that
// cannot be read, one a link leads off the card (TInputFile's words), and
// one holding NUL bytes ("is not a text file").
std::optional<std::string> ReadSettingsText(const std::filesystem::path& file, const std::filesystem::path& sdRoot);

// The value of `key` in `[section]` of INI text, as inih parses it
// (whitespace around names and values dropped, ';' and '#' comments), or
// nothing. Names are compared exactly. Raises Exception naming `file` and
// the first line that is neither a section, a "key=value" pair nor a
// comment.
std::optional<std::string> IniValue(std::string_view text, std::string_view section, std::string_view key,
                                    const std::filesystem::path& file);

// GBA ExpLoader's SignDir, as its own parser reads /GBA_ExpLoader.ini
// (GBA_ini() in arm9/source/GBA_ini.cpp): only the first 0x1000 bytes are
// read; a line starting with '#' or '!' is a comment; a key is the run of
// bytes from 0x20 to 0x7E (space included) from the start of the line, so
// "SignDir" must be followed by a tab or another control byte, then spaces
// and tabs are skipped; the value is in double quotes (to the closing quote
// or the end) or runs to the next byte at or below 0x20 or from 0x7F; only
// its first 63 bytes are kept; the last SignDir line wins; a value that does
// not start with '/' leaves the default "/GBA_SIGN". Returned as the loader
// holds it, with the leading '/'.
std::string ExpLoaderSignDir(std::string_view text);
inline constexpr std::string_view kDefaultSignDir = "/GBA_SIGN";

// The themes on the card: the folders in _nds/akmenunext/ui, sorted.
std::vector<std::string> AkmenuThemes(const std::filesystem::path& sdRoot);

// What the card's settings choose for `target`: TWiLight Menu++'s border
// file (GBA_BORDER in [SRLOADER]), GBA ExpLoader's per-game folder
// (SignDir), AKMenu-Next's theme (`theme` when given, else uiName in
// [system]). Raises Exception when a setting names a place outside the
// loader's folder or the card, when AKMenu-Next's theme is unknown, or when
// its folder is not on the card (the message lists the themes that are).
CardChoices ReadCardChoices(const std::filesystem::path& sdRoot, const LoaderTarget& target,
                            const std::optional<std::string>& theme);

// ---- Which loaders are on a card -------------------------------------------------

// A loader found on a card and what showed it is there: the first of the
// files and folders it leaves that the card holds (below the card's root).
struct LoaderOnCard {
    const LoaderTarget* target;
    std::string foundBy;
};
// In table order. A loader counts as present by its settings file or its
// own folder, or its program at the card's root:
//   TWiLight Menu++  _nds/TWiLightMenu/
//   GBARunner2       _gba/gbarunner2.ini, _gba/frames/, GBARunner2*.nds
//   GBARunner3       _gba/gbarunner3.json, _gba/borders/, GBARunner3*.nds
//   GBA ExpLoader    GBA_ExpLoader.ini, GBA_ExpLoader*.nds
//   AKMenu-Next      _nds/akmenunext/
std::vector<LoaderOnCard> FindLoadersOnCard(const std::filesystem::path& sdRoot);
// What FindLoadersOnCard looks for, as one sentence's list.
std::string WhatLoadersLeave();

// What the card's readers look at, below the card's root, for a front-end
// that copies the card before the core reads it (the web edition, which
// reaches a folder the user picks only from script): the folders whose
// entries FindLoadersOnCard, AkmenuThemes and the border files' places
// list (the root is ""), the folders each of whose subfolders is listed
// too (the themes'), the settings files read whole (at most
// kMaxSettingsFileBytes each) and the folders whose ".json" files are
// settings (GBARunner3's per game). The games are FindGameRoms' and
// ReadGameRom's (card/GameLibrary.h).
struct CardReading {
    std::vector<std::string> listedFolders;
    std::vector<std::string> listedWithSubfolders;
    std::vector<std::string> settingsFiles;
    std::vector<std::string> settingsFolders;
};
CardReading WhatCardReadersRead();
// Whether the readers read the file `name` of one of those settings
// folders (a game's own settings, ".json" in any case, as the rows say).
bool IsGameSettingsFileName(std::string_view fileName);

// A game as GBARunner3 names its own settings file:
// "/_gba/configs/%c%c%c%c%02X.json", the game code and the software version
// byte at 0xBC in two upper-case hex digits (GAME_SETTINGS_FILE_PATH_FORMAT,
// code/core/arm9/source/main.cpp:47, read by loadGameSpecificSettings()).
struct GameSettingsKey {
    std::string code;
    std::optional<std::uint8_t> version;  // nothing: the ROM stops before 0xBC
    // The ROM's path, for a loader that names a game's settings after its
    // file (open_agb_firm); nothing where it is not known.
    std::optional<std::filesystem::path> rom = std::nullopt;
};
// That file below the card's root ("_gba/configs/BPEE00.json"), or nothing
// without a version.
std::optional<std::string> GbaRunner3GameSettingsFile(const GameSettingsKey& game);

// Whether the loader shows a border at all, given its settings on the card:
// nothing when it does, else the setting to change and where. GBARunner2:
// `frame` and `centerMask` in [emulation] of _gba/gbarunner2.ini, each on
// unless exactly "false" (parseBoolean in arm9/source/settings.vram.cpp);
// GBARunner3: displaySettings.enableCenterAndMask (default true) and
// displaySettings.borderImage ("none" turns borders off; any case, as
// tryParseGbaBorderImage compares with strcasecmp in
// Application/Settings/Json/JsonAppSettingsSerializer.cpp) in
// _gba/gbarunner3.json, then, for a game, in its own file
// (GbaRunner3GameSettingsFile), whose keys override the global ones one by
// one as the loader reads both into the same settings. For a game's own
// border "default" turns it off too: the loader then shows _gba/border.bmp
// (GbaBorderService::SetupBorder). The setting named is in the file that
// decided it. A game's own file that is no JSON, or cannot be read, counts
// for nothing, as TryDeserialize fails on it and the loader keeps the
// global settings. Raises Exception for a global settings file it cannot
// read.
std::optional<std::string> BorderTurnedOff(const std::filesystem::path& sdRoot, const LoaderTarget& target,
                                           const std::optional<GameSettingsKey>& game = std::nullopt);

// ---- A loader's rules on a card ----------------------------------------------------

// What a card says about a loader, one row per target (LoaderCardRules): how
// it is told on the card, which of its files the readers read, and the
// readers of its settings. FindLoadersOnCard, WhatLoadersLeave,
// WhatCardReadersRead, ReadCardChoices and BorderTurnedOff all come from it.
// Paths are below the card's root with "/" between names.
struct CardRules {
    LoaderId loader;  // the target's id (LoaderTarget::id)
    // What it leaves on a card, settings files and folders, tried in order;
    // a trailing "/" asks for a folder.
    std::span<const std::string_view> evidence;
    // Its program at the card's root: prefix*.nds, any case; empty for none.
    std::string_view programPrefix = {};
    // Its settings files, read whole (at most kMaxSettingsFileBytes each).
    std::span<const std::string_view> settingsFiles;
    // A folder whose ".json" files are its settings for one game each;
    // empty for none.
    std::string_view gameSettingsFolder = {};
    // A folder each of whose subfolders is read too (its themes'); empty
    // for none.
    std::string_view themesFolder = {};
    // What its settings choose about where it looks (ReadCardChoices);
    // nullptr when they choose nothing.
    CardChoices (*readChoices)(const std::filesystem::path& sdRoot, const LoaderTarget& target,
                               const std::optional<std::string>& theme) = nullptr;
    // The setting a user checks for the border to show where the card's
    // settings choose nothing, in plain words: the page shows it beside the
    // download.
    std::string_view settingToCheck;
    // The setting that turns its borders off (BorderTurnedOff); nullptr when
    // none does.
    std::optional<std::string> (*turnedOff)(const std::filesystem::path& sdRoot,
                                            const std::optional<GameSettingsKey>& game) = nullptr;
};

// Every loader's row, in the order of LoaderTargets().
std::span<const CardRules> LoaderCardRules();
// The row of `target`. Raises Exception for a target without one (a test
// holds every target to having one).
const CardRules& CardRulesOf(const LoaderTarget& target);


}  // namespace tamarell
