/*
 * Finds which loaders have left files on an SD card and reads their own settings to learn where
 * each looks for a border and whether it shows one. The table kCardRules drives it: the public
 * functions pick a loader's row and call the reader the row points to, or take a default result
 * when the pointer is null. Those readers get text through ReadSettingsText, then parse it as INI,
 * as JSON or with the hand-written SignDir scanner. A settings file that does not exist is no
 * error by itself, while a malformed one raises an exception, except a game's own GBARunner3 file.
 * Nothing is cached, so each call reads the card again.
 */
#include "card/CardSettings.h"

#include "card/OpenAgbFirmSettings.h"

#include "files/AsciiCase.h"
#include "files/Exception.h"
#include "files/FatNames.h"
#include "files/InputFile.h"
#include "job/Refusal.h"

#ifdef TAMARELL_INI_LIKE_INIH
#include "card/IniLikeInih.h"
#else
#include <ini.h>
#endif
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <system_error>

namespace tamarell {
namespace {

// GBA_ini() reads the file into a buffer with fread(rwbuf, 1, 0x1000, fini).
constexpr std::size_t kExpLoaderReadBytes = 0x1000;
// ini.sign_dir keeps `if(s < 63)` bytes of the value.
constexpr std::size_t kExpLoaderValueBytes = 63;

// One name of a folder or file: not empty, not "." or "..", without
// separators or control bytes.
bool IsPlainName(std::string_view name) { return IsNameOnCard(name); }

// What one INI lookup seeks and finds. The section and key are views, so the caller's strings must
// outlive the parse; the value stays empty until a pair matches, which keeps "not set" apart from
// "set to nothing".
struct IniSearch {
    std::string_view section;
    std::string_view key;
    std::optional<std::string> value;
};

#ifndef TAMARELL_INI_LIKE_INIH
// inih calls this for each pair it parses, with the IniSearch passed back through the untyped user
// pointer.
int OnIniPair(void* user, const char* section, const char* name, const char* value)
{
    auto* search = static_cast<IniSearch*>(user);
    // A later match overwrites an earlier one, so the last of several equal keys wins.
    if (section == search->section && name == search->key)
        search->value = value ? value : "";
    // inih takes zero as a failure at this line, so pairs that do not match must return 1 too.
    return 1;
}
#endif

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

}  // namespace

// No file gives nothing, while an empty file gives an empty string; callers tell the two apart.
std::optional<std::string> ReadSettingsText(const std::filesystem::path& file, const std::filesystem::path& sdRoot)
{
    std::error_code error;
    if (!std::filesystem::exists(file, error))
        return std::nullopt;
    const Bytes bytes = ReadWholeFile(file, kMaxSettingsFileBytes, sdRoot);
    // The refusal also matters to IniValue, which hands the text on as a C string: a NUL inside
    // would end the parse early and hide the settings after it.
    if (std::find(bytes.begin(), bytes.end(), 0) != bytes.end())
        throw EFileError("The settings file " + DisplayName(file) + " is not a text file");
    return std::string(bytes.begin(), bytes.end());
}

// Walks the whole text and keeps the last matching pair. Both parsers report through the same
// IniSearch and return 0 or the number of a bad line, so the checks after them are shared.
std::optional<std::string> IniValue(std::string_view text, std::string_view section, std::string_view key,
                                    const std::filesystem::path& file)
{
    IniSearch search{section, key, std::nullopt};
#ifdef TAMARELL_INI_LIKE_INIH
    const int badLine = ParseIniLikeInih(text, [&](std::string_view inSection, std::string_view name,
                                                   std::string_view value) {
        if (inSection == section && name == key)
            search.value = std::string(value);
    });
#else
    // A string_view need not end in a NUL, and ini_parse_string needs one, hence the copy.
    const std::string terminated(text);
    const int badLine = ini_parse_string(terminated.c_str(), OnIniPair, &search);
#endif
    // A bad line fails the whole lookup, even when the key was found elsewhere in the file.
    if (badLine != 0)
        throw Exception("The settings file " + DisplayName(file) + " cannot be read: line " +
                        std::to_string(badLine) + " is neither [section] nor key=value");
    return search.value;
}

// Scans by position, one line a turn: an optional comment, the key, the value when the key is
// SignDir, then on to the next line. "SignDir", a tab and "/A/B" gives "/A/B"; with a space in
// place of the tab the key read is "SignDir /A/B", which does not match.
std::string ExpLoaderSignDir(std::string_view all)
{
    // The cut comes before any parsing, so a line that crosses byte 4096 is seen only up to there.
    const std::string_view text = all.substr(0, std::min(all.size(), kExpLoaderReadBytes));
    const std::size_t len = text.size();
    // The cast makes bytes from 0x80 compare as 128 to 255 whether or not plain char is signed.
    auto at = [&](std::size_t p) { return static_cast<unsigned char>(text[p]); };
    std::string signDir(kDefaultSignDir);
    std::size_t p = 0;
    while (p < len) {
        // One comment line is skipped; the next line's key is read at once.
        if (at(p) == '#' || at(p) == '!') {
            while (p < len && at(p) != 0x0A)
                ++p;
            // Steps over the line feed. When the comment runs to the end of the text this leaves p
            // at len + 1, so every later read must test p < len first.
            ++p;
        }
        std::string key;
        while (p < len && at(p) >= 0x20 && at(p) < 0x7F)
            key += text[p++];
        if (key == "SignDir") {
            while (p < len && (at(p) == ' ' || at(p) == '\t'))
                ++p;
            std::string value;
            if (p < len && at(p) == '"') {
                ++p;
                // Only a quote or the end of the text stops this, so a quoted value can hold
                // spaces and even line breaks.
                while (p < len && at(p) != '"')
                    value += text[p++];
            } else {
                while (p < len && at(p) > 0x20 && at(p) < 0x7F)
                    value += text[p++];
            }
            // Assigned even when empty or without a leading slash, since the last SignDir line
            // decides; a 70-byte value keeps its first 63 bytes.
            signDir = value.substr(0, std::min(value.size(), kExpLoaderValueBytes));
        }
        // On past the end of the line.
        while (p < len) {
            // Moves first and tests the byte just passed, so p ends on the first byte of the next
            // line. At least one byte is consumed whenever text is left, which keeps the outer
            // loop moving.
            ++p;
            if (at(p - 1) == 0x0A)
                break;
        }
    }
    // Tested once, after the last line: "/A" followed by a later "B" gives the default, not "/A".
    if (signDir.empty() || signDir.front() != '/')
        return std::string(kDefaultSignDir);
    return signDir;
}

// A folder that cannot be opened gives an empty list, not an exception. If reading fails midway,
// the names gathered so far are returned.
std::vector<std::string> AkmenuThemes(const std::filesystem::path& sdRoot)
{
    std::vector<std::string> themes;
    std::error_code error;
    for (std::filesystem::directory_iterator it(sdRoot / kAkmenuThemesFolder, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code kind;
        if (it->is_directory(kind))
            themes.push_back(it->path().filename().string());
    }
    // Directory order is unspecified; sorting gives messages that list the themes a fixed order.
    std::sort(themes.begin(), themes.end());
    return themes;
}

std::optional<std::string> GbaRunner3GameSettingsFile(const GameSettingsKey& game)
{
    if (!game.version)
        return std::nullopt;
    static constexpr char kHex[] = "0123456789ABCDEF";
    // The high four bits pick the first digit and the low four the second, so version 0x1F ends in
    // "1F" and version 0 in "00".
    return std::string(kGbaRunner3GameSettingsFolder) + "/" + game.code + kHex[*game.version >> 4] + kHex[*game.version & 0xF] + ".json";
}

// ---- Each loader's readers --------------------------------------------------------

namespace {

// Leaves defaultFile unset when there is no settings file or no GBA_BORDER in it. A value that is
// not a single plain name is refused, since it could otherwise point outside the borders folder.
CardChoices TwilightChoices(const std::filesystem::path& sdRoot, const LoaderTarget&, const std::optional<std::string>&)
{
    CardChoices card;
    const std::filesystem::path file = sdRoot / kTwilightSettingsFile;
    if (const std::optional<std::string> text = ReadSettingsText(file, sdRoot)) {
        const std::optional<std::string> border = IniValue(*text, "SRLOADER", "GBA_BORDER", file);
        if (border && !IsPlainName(*border))
            throw Exception("GBA_BORDER in " + DisplayName(file) + " is " + Quoted(*border) +
                            ", not the name of a file in TWiLight Menu++'s gbaborders folder");
        if (border)
            card.defaultFile = *border;
    }
    return card;
}

// With no settings file perGameFolder stays unset; with a file that has no usable SignDir it
// becomes "GBA_SIGN", from the scanner's default.
CardChoices ExpLoaderChoices(const std::filesystem::path& sdRoot, const LoaderTarget&,
                             const std::optional<std::string>&)
{
    CardChoices card;
    const std::filesystem::path file = sdRoot / kExpLoaderSettingsFile;
    if (const std::optional<std::string> text = ReadSettingsText(file, sdRoot)) {
        const std::string signDir = ExpLoaderSignDir(*text);
        // "/A/B" becomes "A/B" below the card's root.
        std::string folder;
        std::size_t from = 0;
        // Splits at each slash and drops empty parts, so "/A//B/" gives "A/B". Every part is
        // checked by itself, which stops ".." anywhere in the path. The bound includes size() so
        // that a path ending in a slash yields one last empty part and then ends.
        while (from <= signDir.size()) {
            const std::size_t to = std::min(signDir.find('/', from), signDir.size());
            const std::string_view part = std::string_view(signDir).substr(from, to - from);
            if (!part.empty()) {
                if (!IsPlainName(part))
                    throw Exception("SignDir in " + DisplayName(file) + " is " + Quoted(signDir) +
                                    ", which leaves the card's folders");
                folder += (folder.empty() ? "" : "/") + std::string(part);
            }
            from = to + 1;
        }
        // A SignDir of "/" has no parts and leaves the folder unset.
        if (!folder.empty())
            card.perGameFolder = folder;
    }
    return card;
}

// Takes the caller's theme, or else uiName from the settings, and accepts it only if a folder of
// that name is among the card's themes. A theme given by the caller means the settings file is not
// read at all, so a malformed one does no harm then.
CardChoices AkmenuChoices(const std::filesystem::path& sdRoot, const LoaderTarget& target,
                          const std::optional<std::string>& theme)
{
    CardChoices card;
    const std::filesystem::path file = sdRoot / kAkmenuSettingsFile;
    std::optional<std::string> chosen = theme;
    // Starts as the refusal for "no theme chosen"; the later checks change only its rule.
    Refusal refused{RefusalRule::ThemeNotChosen, &target};
    if (!chosen) {
        if (const std::optional<std::string> text = ReadSettingsText(file, sdRoot))
            chosen = IniValue(*text, "system", "uiName", file);
        refused.path = file;
    }
    // Filled in before the first throw, so that each of the three refusals carries the themes on
    // the card, the themes folder and the name asked for.
    refused.choices = AkmenuThemes(sdRoot);
    refused.folder = sdRoot / kAkmenuThemesFolder;
    refused.name = chosen.value_or("");
    if (!chosen || chosen->empty())
        throw ERefused(refused);
    // Checked before the search so that a path such as "A/B" is refused as not being a name,
    // rather than as a theme that is not on the card.
    if (!IsPlainName(*chosen)) {
        refused.rule = RefusalRule::ThemeNotAName;
        throw ERefused(refused);
    }
    if (std::find(refused.choices.begin(), refused.choices.end(), *chosen) == refused.choices.end()) {
        refused.rule = RefusalRule::ThemeNotOnCard;
        throw ERefused(refused);
    }
    card.theme = *chosen;
    return card;
}

std::optional<std::string> GbaRunner2TurnedOff(const std::filesystem::path& sdRoot,
                                               const std::optional<GameSettingsKey>&)
{
    const std::filesystem::path file = sdRoot / kGbaRunner2SettingsFile;
    const std::optional<std::string> text = ReadSettingsText(file, sdRoot);
    if (!text)
        return std::nullopt;
    // Stops at the first key that is off: with both set to false only frame is named, and
    // centerMask comes up on the next check. A key that is not set compares unequal to "false" and
    // so counts as on.
    for (const char* key : {"frame", "centerMask"}) {
        if (IniValue(*text, "emulation", key, file) == "false")
            return "set " + std::string(key) + "=true in [emulation] of " + DisplayName(file);
    }
    return std::nullopt;
}

// GBARunner3's display settings as far as borders go, and the file that
// last set each.
struct GbaRunner3Display {
    // The initial values hold where no file sets a key; an empty "From" string records that none
    // did.
    bool centerAndMask = true;
    std::string centerAndMaskFrom;
    std::string borderImage = "game";
    std::string borderImageFrom;
};

// Reads one of GBARunner3's settings files over `display`, as
// JsonAppSettingsSerializer::TryDeserialize does: an empty file is skipped;
// a key of the wrong type, or a borderImage it does not know, leaves the
// value before it.
void ReadGbaRunner3Display(const std::filesystem::path& file, const std::filesystem::path& sdRoot,
                           GbaRunner3Display& display)
{
    const std::optional<std::string> text = ReadSettingsText(file, sdRoot);
    if (!text || text->empty())
        return;
    // With exceptions turned off the parser returns a discarded value on bad JSON, so the failure
    // can be raised as an Exception that names the file.
    const nlohmann::json settings = nlohmann::json::parse(*text, nullptr, false);
    if (settings.is_discarded() || !settings.is_object())
        throw Exception("The settings file " + DisplayName(file) + " cannot be read: it is not a JSON object");
    const auto found = settings.find("displaySettings");
    if (found == settings.end() || !found->is_object())
        return;
    const auto mask = found->find("enableCenterAndMask");
    // Value and source file change together, so the message later names the file that decided the
    // setting.
    if (mask != found->end() && mask->is_boolean()) {
        display.centerAndMask = mask->get<bool>();
        display.centerAndMaskFrom = DisplayName(file);
    }
    const auto image = found->find("borderImage");
    if (image != found->end() && image->is_string()) {
        // Lowered before the comparison and stored that way, so the caller can compare with
        // lower-case words.
        const std::string value = AsciiLower(image->get<std::string>());
        if (value == "none" || value == "default" || value == "game") {
            display.borderImage = value;
            display.borderImageFrom = DisplayName(file);
        }
    }
}

// Reads the global file first and the game's own file over it, then judges the result. If the
// global file sets borderImage to "none" and the game's file sets it to "game", borders are on for
// that game.
std::optional<std::string> GbaRunner3TurnedOff(const std::filesystem::path& sdRoot,
                                               const std::optional<GameSettingsKey>& game)
{
    GbaRunner3Display display;
    const std::filesystem::path global = sdRoot / kGbaRunner3SettingsFile;
    // Outside the try block on purpose: an unreadable global file is reported to the caller,
    // unlike a game's own.
    ReadGbaRunner3Display(global, sdRoot, display);
    std::optional<std::string> own = game ? GbaRunner3GameSettingsFile(*game) : std::nullopt;
    // A game's own file that GBARunner3 cannot read as JSON is passed over
    // as TryDeserialize passes it over: the global settings stand.
    GbaRunner3Display withOwn = display;
    // The game's file is read into a copy that replaces display only once reading has succeeded,
    // so a failure leaves the global values untouched. With no game, or no version, the copy is
    // simply the same.
    try {
        if (own)
            ReadGbaRunner3Display(sdRoot / *own, sdRoot, withOwn);
        display = withOwn;
    } catch (const Exception&) {
    }
    // A key set nowhere is changed in the global file.
    auto where = [&](const std::string& from) { return from.empty() ? DisplayName(global) : from; };
    // Centering and masking is tested first, so when both settings hide the border only this one
    // is named.
    if (!display.centerAndMask)
        return "set \"enableCenterAndMask\": true in \"displaySettings\" of " + where(display.centerAndMaskFrom);
    // "default" counts as off only when a game is given, because then the question is about that
    // game's own border.
    if (display.borderImage == "none" || (game && display.borderImage == "default"))
        return "set \"borderImage\": \"game\" in \"displaySettings\" of " + where(display.borderImageFrom);
    return std::nullopt;
}

// ---- The table -----------------------------------------------------------------

constexpr std::string_view kTwilightEvidence[] = {"_nds/TWiLightMenu/"};
constexpr std::string_view kTwilightSettings[] = {kTwilightSettingsFile};
// Order matters: the first entry found is what the user is told, so the settings file is named
// before the folder when a card has both.
constexpr std::string_view kGbaRunner2Evidence[] = {kGbaRunner2SettingsFile, "_gba/frames/"};
constexpr std::string_view kGbaRunner2Settings[] = {kGbaRunner2SettingsFile};
constexpr std::string_view kGbaRunner3Evidence[] = {kGbaRunner3SettingsFile, "_gba/borders/"};
constexpr std::string_view kGbaRunner3Settings[] = {kGbaRunner3SettingsFile};
constexpr std::string_view kExpLoaderEvidence[] = {kExpLoaderSettingsFile};
constexpr std::string_view kExpLoaderSettings[] = {kExpLoaderSettingsFile};
constexpr std::string_view kAkmenuEvidence[] = {"_nds/akmenunext/"};
constexpr std::string_view kAkmenuSettings[] = {kAkmenuSettingsFile};

// Row order is also the order in which loaders are reported. The spans point at the arrays above,
// so those need static storage. Members left out of a row keep their defaults, empty or nullptr,
// which the functions below take as "this loader has none". Program prefixes must be lower-case,
// as they are compared with lowered file names.
constexpr std::array kCardRules{
    CardRules{
        .loader = LoaderId::Twilight,
        .evidence = kTwilightEvidence,
        .settingsFiles = kTwilightSettings,
        .readChoices = TwilightChoices,
        .settingToCheck = "GBA_BORDER in [SRLOADER] of /_nds/TWiLightMenu/settings.ini names the border it shows: "
                          "leave it unset, or set it to default.png",
    },
    CardRules{
        .loader = LoaderId::GbaRunner2,
        .evidence = kGbaRunner2Evidence,
        .programPrefix = "gbarunner2",
        .settingsFiles = kGbaRunner2Settings,
        .settingToCheck = "frame and centerMask in [emulation] of /_gba/gbarunner2.ini must not be false",
        .turnedOff = GbaRunner2TurnedOff,
    },
    CardRules{
        .loader = LoaderId::GbaRunner3,
        .evidence = kGbaRunner3Evidence,
        .programPrefix = "gbarunner3",
        .settingsFiles = kGbaRunner3Settings,
        .gameSettingsFolder = kGbaRunner3GameSettingsFolder,
        .settingToCheck = "in /_gba/gbarunner3.json, displaySettings.enableCenterAndMask must not be false, nor "
                          "displaySettings.borderImage none",
        .turnedOff = GbaRunner3TurnedOff,
    },
    CardRules{
        .loader = LoaderId::ExpLoader,
        .evidence = kExpLoaderEvidence,
        .programPrefix = "gba_exploader",
        .settingsFiles = kExpLoaderSettings,
        .readChoices = ExpLoaderChoices,
        .settingToCheck = "SignDir in /GBA_ExpLoader.ini names the folder of each game's own border",
    },
    CardRules{
        .loader = LoaderId::Akmenu,
        .evidence = kAkmenuEvidence,
        .settingsFiles = kAkmenuSettings,
        .themesFolder = kAkmenuThemesFolder,
        .readChoices = AkmenuChoices,
        .settingToCheck = "uiName in [system] of /_nds/akmenunext/globalsettings.ini names the theme in use: its "
                          "folder is the one the border goes in",
    },
    CardRules{
        .loader = LoaderId::OpenAgbFirm,
        .evidence = kOpenAgbFirmEvidence,
        .settingsFiles = kOpenAgbFirmSettingsFiles,
        .settingToCheck = "scaler in [video] of /3ds/open_agb_firm/config.ini must be none (the default, matrix, "
                          "shows no border)",
        .turnedOff = OpenAgbFirmBorderTurnedOff,
    },
};

const LoaderTarget& TargetOf(const CardRules& rules)
{
    for (const LoaderTarget& target : LoaderTargets()) {
        if (target.id == rules.loader)
            return target;
    }
    throw Exception("A loader's card rules name no target");
}

}  // namespace

std::span<const CardRules> LoaderCardRules() { return kCardRules; }

// The reference points into the static table and stays valid for the whole run.
const CardRules& CardRulesOf(const LoaderTarget& target)
{
    for (const CardRules& rules : kCardRules) {
        if (rules.loader == target.id)
            return rules;
    }
    throw Exception(std::string(target.loader) + " has no rules for an SD card");
}

CardChoices ReadCardChoices(const std::filesystem::path& sdRoot, const LoaderTarget& target,
                            const std::optional<std::string>& theme)
{
    const CardRules& rules = CardRulesOf(target);
    // A loader without a reader gets default choices, and the theme argument is then ignored.
    return rules.readChoices ? rules.readChoices(sdRoot, target, theme) : CardChoices{};
}

std::optional<std::string> BorderTurnedOff(const std::filesystem::path& sdRoot, const LoaderTarget& target,
                                           const std::optional<GameSettingsKey>& game)
{
    const CardRules& rules = CardRulesOf(target);
    return rules.turnedOff ? rules.turnedOff(sdRoot, game) : std::nullopt;
}

// ---- Which loaders are on a card -------------------------------------------------

std::vector<LoaderOnCard> FindLoadersOnCard(const std::filesystem::path& sdRoot)
{
    std::vector<std::string> rootFiles;
    std::error_code error;
    // The root is listed once and the names are reused for each loader with a program prefix. A
    // root that cannot be listed gives no names, not an exception.
    for (std::filesystem::directory_iterator it(sdRoot, error), end; !error && it != end; it.increment(error)) {
        std::error_code kind;
        if (it->is_regular_file(kind))
            rootFiles.push_back(it->path().filename().string());
    }
    // Makes the program reported the same on every run when several match, whatever order the
    // directory returns them in.
    std::sort(rootFiles.begin(), rootFiles.end());
    std::vector<LoaderOnCard> found;
    for (const CardRules& each : kCardRules) {
        std::optional<std::string> by;
        for (std::string_view path : each.evidence) {
            const bool folder = path.ends_with('/');
            // The trailing slash only marks a folder and is taken off for the test: "_gba/frames/"
            // is looked up as "_gba/frames". The kind must match too, so a file of that name does
            // not count.
            const std::filesystem::path place = sdRoot / std::string(folder ? path.substr(0, path.size() - 1) : path);
            std::error_code kind;
            if (folder ? std::filesystem::is_directory(place, kind) : std::filesystem::is_regular_file(place, kind)) {
                by = std::string(path);
                break;
            }
        }
        // The program is a fallback, tried only when no settings file or folder was found.
        // "GBARunner2_x.nds" matches the prefix "gbarunner2" once lowered, and is reported in its
        // own spelling.
        if (!by && !each.programPrefix.empty()) {
            for (const std::string& name : rootFiles) {
                const std::string lower = AsciiLower(name);
                if (lower.starts_with(each.programPrefix) && lower.ends_with(".nds")) {
                    by = name;
                    break;
                }
            }
        }
        if (by)
            found.push_back({&TargetOf(each), *by});
    }
    return found;
}

std::string WhatLoadersLeave()
{
    std::string text;
    for (const CardRules& each : kCardRules) {
        std::string paths;
        for (std::string_view path : each.evidence)
            paths += (paths.empty() ? "" : ", ") + std::string(path);
        // Begins with a comma, so it relies on each row with a prefix having at least one evidence
        // path before it.
        if (!each.programPrefix.empty())
            paths += ", a " + std::string(each.programPrefix) + "*.nds program";
        text += (text.empty() ? "" : "; ") + std::string(TargetOf(each).loader) + " (" + paths + ")";
    }
    return text;
}

bool IsGameSettingsFileName(std::string_view fileName)
{
    // Only the last extension counts: "BPEE00.JSON" passes and "BPEE00.json.bak" does not. A file
    // named just ".json" has no extension to std::filesystem and does not pass.
    return AsciiLower(std::filesystem::path(fileName).extension().string()) == ".json";
}

// Derives the reading list from the rules and the target table, so a new row is covered without a
// change here.
CardReading WhatCardReadersRead()
{
    CardReading reading;
    auto list = [&](std::filesystem::path folder) {
        // Each folder on the way is listed too: its entries say whether the
        // next one is a folder.
        for (; !folder.empty(); folder = folder.parent_path()) {
            const std::string name = folder.generic_string();
            if (std::find(reading.listedFolders.begin(), reading.listedFolders.end(), name) ==
                reading.listedFolders.end())
                reading.listedFolders.push_back(name);
        }
    };
    // Added by hand, because list() stops at the empty path, which is the root's name here.
    reading.listedFolders.push_back("");
    for (const CardRules& each : kCardRules) {
        // A folder is listed itself, a file through its parent. The slash is removed first, or
        // "_gba/frames/" and "_gba/frames" would count as two folders.
        for (std::string_view path : each.evidence)
            list(path.ends_with('/') ? std::filesystem::path(path.substr(0, path.size() - 1))
                                     : std::filesystem::path(path).parent_path());
    }
    for (const LoaderTarget& target : LoaderTargets()) {
        // Such a target's path depends on a theme that is not known here; its themes folder is
        // added from the rules further down.
        if (NeedsTheme(target))
            continue;
        // An empty card root makes the result relative to the card, as list() needs. "GAME" in the
        // per-game call stands for any game's name, as only the folder is kept.
        list(LoaderFilePath(target, std::nullopt, std::filesystem::path(), CardChoices{}).parent_path());
        if (target.perGame != PerGameNaming::None)
            list(LoaderFilePath(target, "GAME", std::filesystem::path(), CardChoices{}).parent_path());
    }
    for (const CardRules& each : kCardRules) {
        if (!each.themesFolder.empty()) {
            list(std::filesystem::path(each.themesFolder));
            reading.listedWithSubfolders.emplace_back(each.themesFolder);
        }
    }
    for (const CardRules& each : kCardRules) {
        for (std::string_view file : each.settingsFiles)
            reading.settingsFiles.emplace_back(file);
        if (!each.gameSettingsFolder.empty()) {
            // The folder goes in both lists: its entries have to be listed before the ".json"
            // files among them can be picked out and read.
            list(std::filesystem::path(each.gameSettingsFolder));
            reading.settingsFolders.emplace_back(each.gameSettingsFolder);
        }
    }
    return reading;
}

}  // namespace tamarell
