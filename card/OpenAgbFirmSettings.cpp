#include "card/OpenAgbFirmSettings.h"

#include "files/Exception.h"
#include "files/InputFile.h"

#ifdef TAMARELL_INI_LIKE_INIH
#include "card/IniLikeInih.h"
#else
#include <ini.h>
#endif

#include <algorithm>
#include <functional>
#include <system_error>

namespace tamarell {
namespace {

using PairVisitor = std::function<void(std::string_view section, std::string_view name, std::string_view value)>;

#ifndef TAMARELL_INI_LIKE_INIH
int OnPair(void* user, const char* section, const char* name, const char* value)
{
    (*static_cast<const PairVisitor*>(user))(section, name, value ? value : "");
    return 1;
}
#endif

// Every pair of `text` in order, as ini_parse_string gives them; the lines it
// cannot take are skipped, since open_agb_firm ignores what it returns.
void ForEachPair(std::string_view text, const PairVisitor& visit)
{
#ifdef TAMARELL_INI_LIKE_INIH
    ParseIniLikeInih(text, visit);
#else
    const std::string terminated(text);
    ini_parse_string(terminated.c_str(), OnPair, const_cast<PairVisitor*>(&visit));
#endif
}

bool IsNumber(std::string_view value)
{
    return !value.empty() && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// What to do with a NUL byte in a settings file's text, where
// open_agb_firm's parser stops.
enum class AtNul { Refuse, End };

// A settings file's text on the card: its first `limit` bytes, or nothing
// when there is no file.
std::optional<std::string> ReadHead(const std::filesystem::path& file, const std::filesystem::path& sdRoot,
                                    std::size_t limit, AtNul atNul)
{
    std::error_code error;
    if (!std::filesystem::exists(file, error))
        return std::nullopt;
    const TInputFile input(file, sdRoot);
    Bytes head(static_cast<std::size_t>(std::min<std::uint64_t>(input.Size(), limit)));
    input.ReadAt(0, head);
    const auto nul = std::find(head.begin(), head.end(), 0);
    if (nul != head.end() && atNul == AtNul::Refuse)
        throw EFileError("The settings file " + DisplayName(file) + " is not a text file");
    return std::string(head.begin(), nul);
}

// One settings file as open_agb_firm reads it, and whether a scaler line
// that shows the border lies past the bytes it reads.
struct SettingsFile {
    std::filesystem::path path;
    bool present = false;
    OpenAgbFirmSettings settings;
    bool borderLineTooLate = false;
};

SettingsFile ReadSettingsFile(const std::filesystem::path& file, const std::filesystem::path& sdRoot)
{
    SettingsFile read{file, false, {}, false};
    const std::optional<std::string> head = ReadHead(file, sdRoot, kOpenAgbFirmReadBytes, AtNul::Refuse);
    if (!head)
        return read;
    read.present = true;
    read.settings = ReadOpenAgbFirmSettings(*head);
    if (read.settings.borderScaler != true && head->size() == kOpenAgbFirmReadBytes) {
        // What a reader of the whole file would take, up to the size a
        // settings file may have, to say why a border line does not count.
        const std::string whole =
            ReadHead(file, sdRoot, kMaxSettingsFileBytes, AtNul::End).value_or(std::string());
        read.borderLineTooLate = ReadOpenAgbFirmSettings(whole).borderScaler == true;
    }
    return read;
}

}  // namespace

OpenAgbFirmSettings ReadOpenAgbFirmSettings(std::string_view text)
{
    OpenAgbFirmSettings settings;
    ForEachPair(text, [&](std::string_view section, std::string_view name, std::string_view value) {
        if (section == "video" && name == "scaler") {
            if (value == "none" || value == "bilinear" || value == "matrix") {
                settings.borderScaler = value == "none";
                settings.scalerByNumber = false;
            } else if (IsNumber(value)) {
                settings.borderScaler = value.find_first_not_of('0') == std::string_view::npos;
                settings.scalerByNumber = true;
            }
        } else if (section == "general" && name == "useSavesFolder") {
            settings.useSavesFolder = value == "true";
        }
    });
    return settings;
}

std::optional<std::filesystem::path> OpenAgbFirmGameSettingsFile(const std::filesystem::path& sdRoot,
                                                                 const std::filesystem::path& rom,
                                                                 bool useSavesFolder)
{
    constexpr std::size_t kReplaced = 4;  // strcpy(name + strlen(name) - 4, ".ini")
    const std::string name = rom.filename().string();
    if (name.size() < kReplaced)
        return std::nullopt;
    const std::string iniName = name.substr(0, name.size() - kReplaced) + ".ini";
    if (useSavesFolder)
        return std::filesystem::path(std::string(kOpenAgbFirmSavesFolder)) / iniName;
    const std::filesystem::path below = rom.lexically_normal().lexically_relative(sdRoot.lexically_normal());
    if (below.empty() || below.is_absolute() || *below.begin() == "..")
        return std::nullopt;
    return below.parent_path() / iniName;
}

std::optional<std::string> OpenAgbFirmBorderTurnedOff(const std::filesystem::path& sdRoot,
                                                      const std::optional<GameSettingsKey>& game)
{
    const SettingsFile global = ReadSettingsFile(sdRoot / kOpenAgbFirmSettingsFile, sdRoot);
    const SettingsFile* decided = global.settings.borderScaler ? &global : nullptr;
    std::optional<SettingsFile> own;
    if (game && game->rom) {
        if (const std::optional<std::filesystem::path> file = OpenAgbFirmGameSettingsFile(
                sdRoot, *game->rom, global.settings.useSavesFolder.value_or(true))) {
            own = ReadSettingsFile(sdRoot / *file, sdRoot);
            if (own->settings.borderScaler)
                decided = &*own;
        }
    }
    // A key set nowhere is changed in the card's own file.
    const SettingsFile& where = decided ? *decided : global;
    if (decided && *decided->settings.borderScaler) {
        if (!decided->settings.scalerByNumber)
            return std::nullopt;
        // Shown by older releases alone: the word works in every one.
        return "set scaler=none in [video] of " + DisplayName(where.path) +
               " (scaler=0 shows the border only in releases before December 2024)";
    }
    if (where.borderLineTooLate)
        return "set scaler=none in [video] within the first " + std::to_string(kOpenAgbFirmReadBytes) +
               " bytes of " + DisplayName(where.path) + ", all that open_agb_firm reads (its scaler line lies past them)";
    if (!where.present)
        return "set scaler=none in [video] of " + DisplayName(where.path) +
               " (open_agb_firm makes that file with scaler=matrix when it first starts)";
    return "set scaler=none in [video] of " + DisplayName(where.path);
}

}  // namespace tamarell
