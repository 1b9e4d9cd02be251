#include "web/WebJson.h"

#include "card/GameLibrary.h"
#include "files/FatNames.h"
#include "job/BorderJob.h"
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
    constexpr unsigned kByte = 0xFF;
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", colour & kByte, colour >> 8 & kByte, colour >> 16 & kByte);
    return text;
}

// A choice's word, label and what it does (empty for a list that does not
// say).
template <typename Row>
json Choice(const Row& row)
{
    json item = {{"word", row.word}, {"label", row.label}, {"about", ""}};
    if constexpr (requires { row.about; })
        item["about"] = row.about;
    return item;
}

// Whether the job's rules allow `frames` with the cartridge and no dither
// only: the page then keeps Make and Dither at their first choices, which
// are those.
bool FixesTargetAndDither(int frames)
{
    BorderSettings withLoader;
    withLoader.frames = frames;
    withLoader.target = BorderTargets().back().loader;
    BorderSettings withDither;
    withDither.frames = frames;
    withDither.dither = DitherChoices().back().value;
    return SettingsProblem(withLoader).has_value() || SettingsProblem(withDither).has_value();
}

}  // namespace

std::string ChoicesJson()
{
    json targets = json::array();
    for (const BorderTarget& target : BorderTargets()) {
        const TargetPlacement placement = PlacementOf(target);
        json item = Choice(target);
        item.update({{"setup", target.setup},
                     {"file", placement.file},
                     {"folder", placement.folder},
                     {"putIt", placement.putIt},
                     {"perGame", placement.perGame},
                     {"steps", placement.steps}});
        targets.push_back(std::move(item));
    }
    json fits = json::array();
    for (const FitChoice& row : FitChoices()) {
        json item = Choice(row);
        item["background"] = HexColour(DefaultBackground(row.value));
        fits.push_back(std::move(item));
    }
    json dithers = json::array();
    for (const DitherChoice& row : DitherChoices())
        dithers.push_back(Choice(row));
    json frames = json::array();
    for (const FramesChoice& row : FramesChoices()) {
        json item = Choice(row);
        item["fixesTargetAndDither"] = FixesTargetAndDither(row.value);
        frames.push_back(std::move(item));
    }
    json kinds = json::array();
    for (const PictureKind& kind : PictureKinds()) {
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
                   {"screen", {{"width", kRasterWidth}, {"height", kRasterHeight}}}});
}

std::string CardFilesJson(std::string_view theme)
{
    const bool themeNamed = IsPlainName(theme);
    CardChoices card;
    card.theme = theme;
    json list = json::array();
    for (const LoaderTarget& target : LoaderTargets()) {
        const bool needsTheme = NeedsTheme(target);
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
        const ShownSize shown = JpegShownSize(part).value_or(ShownSize{});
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
        const GameRom game = ReadGameRom(rom);
        games.push_back({{"path", BelowCard(rom)},
                         {"code", game.code ? json(*game.code) : json(nullptr)},
                         {"problem", game.problem}});
    }
    return Dumped({{"loaders", found}, {"games", games}});
}

std::string CardWriteJson(const std::vector<std::string>& lines, const std::vector<std::string>& written)
{
    return Dumped({{"lines", lines}, {"written", written}});
}

}  // namespace tamarell::web
