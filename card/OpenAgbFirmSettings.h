// open_agb_firm's settings on an SD card, read as it reads them, and how it
// is told on a card: what a card row for it takes (card/CardSettings.h's
// CardRules) once it is a target. Files on a card are untrusted: only the
// bytes open_agb_firm reads are read, through the card's folder rules.
#pragma once

#include "card/CardSettings.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tamarell {

// Its work folder, where it keeps border.bgr, config.ini and the games'
// own settings (saves/), made when it first starts; the program itself is
// usually a payload of the 3DS's boot loader. A 3ds/ folder alone says
// only that the card is a 3DS's: every 3DS homebrew program keeps its files
// there.
inline constexpr std::string_view kOpenAgbFirmFolder = "3ds/open_agb_firm";
inline constexpr std::string_view kOpenAgbFirmSettingsFile = "3ds/open_agb_firm/config.ini";
inline constexpr std::string_view kOpenAgbFirmSavesFolder = "3ds/open_agb_firm/saves";
inline constexpr std::string_view kOpenAgbFirmPayload = "luma/payloads/open_agb_firm.firm";
// What it leaves on a card, tried in order (a trailing "/" asks for a
// folder), and its settings files: a CardRules row's evidence and
// settingsFiles.
inline constexpr std::array<std::string_view, 2> kOpenAgbFirmEvidence = {"3ds/open_agb_firm/", kOpenAgbFirmPayload};
inline constexpr std::array<std::string_view, 1> kOpenAgbFirmSettingsFiles = {kOpenAgbFirmSettingsFile};

// parseOafConfig reads a settings file into a buffer of INI_BUF_SIZE (1024)
// bytes, its last left for the terminating NUL
// (source/arm11/config.c: fsQuickRead(path, iniBuf, INI_BUF_SIZE - 1)).
inline constexpr std::size_t kOpenAgbFirmReadBytes = 1023;

// What open_agb_firm takes from one settings file, read as it reads it: the
// first kOpenAgbFirmReadBytes bytes, by inih's rules (ini_parse_string, whose
// errors it ignores: a line it cannot take is skipped), the pairs of
// sections it knows. `scaler` in [video]: the words of current releases
// ("none", "bilinear", "matrix"); a number as releases before December 2024
// took it (0 is none); any other value leaves the one before it.
// `useSavesFolder` in [general]: true only for exactly "true". Nothing for
// a key the file does not set.
struct OpenAgbFirmSettings {
    std::optional<bool> borderScaler;  // scaler: true for none (the border shows), false for a scaled mode
    // The scaler was last set by a number: only releases before December
    // 2024 read it, current ones leave their default (matrix, no border).
    bool scalerByNumber = false;
    std::optional<bool> useSavesFolder;
};
OpenAgbFirmSettings ReadOpenAgbFirmSettings(std::string_view text);

// The settings file of the game `rom` (a ROM's path on the card at
// `sdRoot`), below the card's root, as rom2GameCfgPath names it: the ROM's
// file name with its last 4 characters replaced by ".ini" in the saves
// folder when `useSavesFolder`, else beside the ROM. Nothing for a ROM
// whose name is too short, or, beside the ROM, one that is not on the card.
std::optional<std::filesystem::path> OpenAgbFirmGameSettingsFile(const std::filesystem::path& sdRoot,
                                                                 const std::filesystem::path& rom,
                                                                 bool useSavesFolder);

// Whether open_agb_firm shows a border, given its settings on the card at
// `sdRoot`: nothing when it does, else the setting to change and where. It
// shows one only with scaler=none (or the old scaler=0) in [video] of
// 3ds/open_agb_firm/config.ini; without the file it makes one with
// scaler=matrix when it first starts. For a game (`game->rom` set) its own
// settings file (OpenAgbFirmGameSettingsFile, the saves folder as
// useSavesFolder of the card's config.ini says) overrides the card's, key by
// key; the setting named is in the file that decided it. A scaler line that
// would show the border but lies past the bytes read is said to. Raises
// EFileError for a settings file it cannot read, one a link leads off the
// card (TInputFile's words) and one holding NUL bytes in the part read ("is
// not a text file"). Never writes.
std::optional<std::string> OpenAgbFirmBorderTurnedOff(const std::filesystem::path& sdRoot,
                                                      const std::optional<GameSettingsKey>& game);

}  // namespace tamarell
