/*
 * Turns the core's lists and results into the JSON text the web page reads. Each public function
 * builds a json value from its arguments or the core's tables and, as its last step, hands it to
 * Dumped, so text from a card gets the same treatment in every answer. The helpers above them give
 * the parts that several answers share: a choice's row, a screen, a refusal rule's word. No state
 * is kept between calls, so they may come in any order. Field names are the contract with the
 * page, so renaming one here means changing the page too.
 */
#include "web/WebJson.h"

#include "card/CardSettings.h"
#include "card/GameLibrary.h"
#include "files/FatNames.h"
#include "job/BorderJob.h"
#include "job/BorderRequest.h"
#include "pictures/ExifOrientation.h"
#include "pictures/PictureKinds.h"
#include "pictures/browser/BrowserCodecs.h"
#include "web/CardCopy.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace tamarell::web {
namespace {

using nlohmann::json;

// Names from a card may hold any bytes: one that is not UTF-8 is shown with
// U+FFFD, never refused.
std::string Dumped(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// "#rrggbb", as a colour input holds a colour.
std::string HexColour(TColor colour)
{
    // The lowest byte of a TColor is red, the next green, the third blue, so the bytes are printed
    // in the opposite order to the number's own digits: 0xFF8040 gives "#4080ff".
    constexpr unsigned kByte = 0xFF;
    // Seven characters and the terminating zero. The mask keeps each part to two digits, so the
    // text cannot grow past this.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", colour & kByte, colour >> 8 & kByte, colour >> 16 & kByte);
    return text;
}

// A choice's word, label and what it does (empty for a list that does not
// say).
template <typename Row>
json Choice(const Row& row)
{
    // "about" is set empty first so the page finds the key in every row, whatever the row's type.
    json item = {{"word", row.word}, {"label", row.label}, {"about", ""}};
    // Tested at compile time: for a row type with no `about` member the assignment is dropped, so
    // one template serves all the lists.
    if constexpr (requires { row.about; })
        item["about"] = row.about;
    return item;
}

// The word of each rule, its name in RefusalRule; nullptr past the last.
const char* RuleWord(RefusalRule rule)
{
    // There is no default case, so a compiler can warn when a rule is added without its word. A
    // value that matches no case falls through to nullptr, which RuleWords takes as the end and
    // RefusalJson turns into an empty word.
    switch (rule) {
    case RefusalRule::BackgroundNeedsConversion: return "BackgroundNeedsConversion";
    case RefusalRule::CropNeedsConversion: return "CropNeedsConversion";
    case RefusalRule::CropEmpty: return "CropEmpty";
    case RefusalRule::PreviewScaleNeedsPreview: return "PreviewScaleNeedsPreview";
    case RefusalRule::TwoFramesWithDither: return "TwoFramesWithDither";
    case RefusalRule::TwoFramesForLoader: return "TwoFramesForLoader";
    case RefusalRule::CardSettingsNeedLoader: return "CardSettingsNeedLoader";
    case RefusalRule::OneFileWithGamesOrCard: return "OneFileWithGamesOrCard";
    case RefusalRule::NoBorderPerGame: return "NoBorderPerGame";
    case RefusalRule::ThemeNeedsThemedLoader: return "ThemeNeedsThemedLoader";
    case RefusalRule::OneFileNeedsOneLoader: return "OneFileNeedsOneLoader";
    case RefusalRule::PreviewNeedsOneLoader: return "PreviewNeedsOneLoader";
    case RefusalRule::SameFileTwice: return "SameFileTwice";
    case RefusalRule::ThemeWithGames: return "ThemeWithGames";
    case RefusalRule::LibraryNeedsCard: return "LibraryNeedsCard";
    case RefusalRule::LibraryFindsGames: return "LibraryFindsGames";
    case RefusalRule::LibraryWritesEveryFile: return "LibraryWritesEveryFile";
    case RefusalRule::LibraryWithTheme: return "LibraryWithTheme";
    case RefusalRule::ThemeNeeded: return "ThemeNeeded";
    case RefusalRule::ThemeNotChosen: return "ThemeNotChosen";
    case RefusalRule::ThemeNotAName: return "ThemeNotAName";
    case RefusalRule::ThemeNotOnCard: return "ThemeNotOnCard";
    case RefusalRule::NoLoaderOnCard: return "NoLoaderOnCard";
    case RefusalRule::NoLoaderKeepsPerGame: return "NoLoaderKeepsPerGame";
    }
    return nullptr;
}

// Every rule's word, for the page's test that its table words them all.
json RuleWords()
{
    json words = json::array();
    // Counts up from 0 until RuleWord gives nullptr, so the rules must be numbered from 0 without
    // gaps. A rule left out of the switch would end the list there and hide all that follow it.
    for (int rule = 0; const char* word = RuleWord(static_cast<RefusalRule>(rule)); ++rule)
        words.push_back(word);
    return words;
}

}  // namespace

namespace {

// The setting a user checks for a loader's border to show, from its card
// rules; none for the cartridge.
std::string_view SettingToCheck(const BorderTarget& target)
{
    for (const CardRules& rules : LoaderCardRules()) {
        // The loader is tested before its id is read, because a target may have none. Such a
        // target matches no row and gets the empty text below, as does a loader that has no rules.
        if (target.loader && rules.loader == target.loader->id)
            return rules.settingToCheck;
    }
    return "";
}

// A screen as the page draws it: its size and the part the game covers.
json ScreenJson(const Screen& screen)
{
    return {{"name", screen.name},
            {"width", screen.width},           {"height", screen.height},
            {"gameLeft", screen.gameLeft},     {"gameTop", screen.gameTop},
            {"gameWidth", screen.gameWidth},   {"gameHeight", screen.gameHeight}};
}

}  // namespace

std::string ChoicesJson()
{
    json targets = json::array();
    for (const BorderTarget& target : BorderTargets()) {
        const TargetPlacement placement = PlacementOf(target);
        json item = Choice(target);
        // update adds these keys to the word, label and about that Choice has set. Fields that
        // depend on the loader have a fallback for a target without one: an empty name, no theme
        // needed and the DS screen.
        item.update({{"loader", target.loader ? target.loader->loader : ""},
                     {"needsTheme", target.loader && NeedsTheme(*target.loader)},
                     {"setup", target.setup},
                     {"file", placement.file},
                     {"folder", placement.folder},
                     {"putIt", placement.putIt},
                     {"perGame", placement.perGame},
                     {"settingToCheck", SettingToCheck(target)},
                     {"steps", placement.steps},
                     {"screen", ScreenJson(target.loader ? *target.loader->screen : kDsScreen)}});
        targets.push_back(std::move(item));
    }
    json fits = json::array();
    for (const FitChoice& row : FitChoices()) {
        json item = Choice(row);
        // Each fit carries its own default background, already in the form a colour input takes.
        item["background"] = HexColour(DefaultBackground(row.value));
        // The fit a framed part of the picture is shown with: the part fills
        // the screen.
        item["framing"] = row.value == FitMode::Cover;
        fits.push_back(std::move(item));
    }
    json dithers = json::array();
    for (const DitherChoice& row : DitherChoices())
        dithers.push_back(Choice(row));
    json frames = json::array();
    for (const FramesChoice& row : FramesChoices()) {
        json item = Choice(row);
        item["fixesTargetAndDither"] = FramesFixTargetAndDither(row.value);
        frames.push_back(std::move(item));
    }
    json kinds = json::array();
    for (const PictureKind& kind : PictureKinds()) {
        // One entry for each extension, not for each kind, so the page can look a file up by its
        // ending. A kind that is neither Browser nor Unreadable gives browserDecodes false and
        // browserReads true.
        for (const std::string_view extension : kind.Extensions())
            kinds.push_back({{"extension", extension},
                             {"browserDecodes", kind.inBrowser == InBrowser::Browser},
                             {"browserReads", kind.inBrowser != InBrowser::Unreadable}});
    }
    return Dumped({{"targets", targets},
                   {"fits", fits},
                   {"dithers", dithers},
                   {"frames", frames},
                   {"pictureKinds", kinds},
                   {"refusalRules", RuleWords()},
                   {"screen", ScreenJson(kDsScreen)}});
}

std::string CardFilesJson(std::string_view theme)
{
    // Checked once, ahead of the loop, since the theme becomes part of a path only if it can be a
    // name on a card.
    const bool themeNamed = IsNameOnCard(theme);
    CardChoices card;
    card.theme = theme;
    json list = json::array();
    for (const LoaderTarget& target : LoaderTargets()) {
        const bool needsTheme = NeedsTheme(target);
        // The path stays null for a loader that needs a theme while none is validly named. The
        // entry is still listed, with needsTheme true, so the page can tell why there is no path.
        json path = nullptr;
        if (!needsTheme || themeNamed)
            path = LoaderFilePath(target, std::nullopt, std::filesystem::path(), card).generic_string();
        list.push_back({{"word", target.name}, {"loader", target.loader}, {"path", path}, {"needsTheme", needsTheme}});
    }
    return Dumped(list);
}

std::string CardReadingJson()
{
    const CardReading reading = WhatCardReadersRead();
    // The limits go out beside the names, so the page works with the core's own numbers and holds
    // no second copy that could drift.
    return Dumped({{"listedFolders", reading.listedFolders},
                   {"listedWithSubfolders", reading.listedWithSubfolders},
                   {"settingsFiles", reading.settingsFiles},
                   {"settingsFolders", reading.settingsFolders},
                   {"maxSettingsBytes", kMaxSettingsFileBytes},
                   {"maxFolderEntries", kMaxCardFolderEntries},
                   {"maxGames", kMaxCardGames},
                   {"romHeaderBytes", kCardRomHeaderBytes}});
}

std::string BrowserPartsJson(std::span<const std::uint8_t> file, const std::string& name)
{
    json parts = json::array();
    for (const std::span<const std::uint8_t> part : PicturesForBrowser(file, name)) {
        // A part whose size cannot be read is still listed, with the default ShownSize.
        const ShownSize shown = JpegShownSize(part).value_or(ShownSize{});
        // The offset is a pointer difference, so each part must be a view into `file` itself, not
        // a copy. A part of 9000 bytes that starts 600 bytes in and shows as 160 x 120 becomes
        // [600,9000,160,120].
        parts.push_back({part.data() - file.data(), part.size(), shown.width, shown.height});
    }
    return Dumped(parts);
}

std::string CardScanJson(const std::vector<LoaderOnCard>& loaders, const std::vector<std::filesystem::path>& roms)
{
    json found = json::array();
    for (const LoaderOnCard& each : loaders)
        found.push_back({{"loader", each.target->loader}, {"foundBy", each.foundBy}});
    json games = json::array();
    for (const std::filesystem::path& rom : roms) {
        // Reads each ROM in turn. One that gives a problem or no code keeps its entry, with code
        // null, so the games stay in the order of `roms`.
        const GameRom game = ReadGameRom(rom);
        games.push_back({{"path", BelowCard(rom)},
                         {"code", game.code ? json(*game.code) : json(nullptr)},
                         {"problem", game.problem}});
    }
    return Dumped({{"loaders", found}, {"games", games}});
}

std::string CardWriteJson(const BorderReport& report)
{
    json loaders = json::array();
    for (const LoaderOutcome& loader : report.loaders) {
        json files = json::array();
        bool replaced = false;
        for (const WrittenFile& file : loader.files) {
            files.push_back(DisplayName(file.path));
            // One flag for the whole loader: true once any of its files replaced another, and
            // false for a loader with no files.
            replaced = replaced || file.replaced;
        }
        loaders.push_back({{"loader", loader.target->loader},
                           {"foundBy", loader.foundBy ? json(*loader.foundBy) : json(nullptr)},
                           {"files", files},
                           {"replaced", replaced},
                           {"keepsNoBorderPerGame", loader.keepsNoBorderPerGame},
                           {"turnedOff", loader.turnedOff ? json(*loader.turnedOff) : json(nullptr)}});
    }
    json written = json::array();
    // These are paths below the card, while the files listed under each loader are names for
    // display. The two lists are not interchangeable.
    for (const WrittenFile& file : report.written)
        written.push_back(BelowCard(file.path));
    return Dumped({{"loaders", loaders}, {"written", written}});
}

std::string RefusalJson(const Refusal& refusal)
{
    // May be nullptr, which must not be passed on as a string, so the empty word takes its place
    // below.
    const char* rule = RuleWord(refusal.rule);
    return Dumped({{"rule", rule ? rule : ""},
                   {"loader", refusal.target ? json(refusal.target->loader) : json(nullptr)},
                   {"target", refusal.target ? json(refusal.target->name) : json(nullptr)},
                   {"name", refusal.name},
                   {"path", DisplayName(refusal.path)},
                   {"folder", DisplayName(refusal.folder)},
                   {"choices", refusal.choices}});
}

std::string WordsJson(const std::vector<std::string>& words) { return Dumped(words); }

std::string VisiblePartsJson(int width, int height, const Screen& screen)
{
    // Made an object at the start, so that having no fits would give {} and not null. The fits'
    // words are its keys, so they must differ: a repeated word would overwrite the earlier part.
    json parts = json::object();
    for (const FitChoice& fit : FitChoices()) {
        const VisiblePart part = VisiblePartOf(fit.value, width, height, screen);
        parts[std::string(fit.word)] = {{"x", part.x}, {"y", part.y}, {"width", part.width}, {"height", part.height}};
    }
    return Dumped(parts);
}

std::string AreaJson(const PictureArea& area)
{
    return Dumped({{"x", area.x}, {"y", area.y}, {"width", area.width}, {"height", area.height}});
}

}  // namespace tamarell::web
