/*
 * Keeps the tables of choices a border job offers and finds their rows by word. The spans handed
 * out for listing are the same ones the lookups search, so a row added to a table is both shown
 * and recognized. Targets are gathered once, the flash cartridge first and then a row for each
 * loader, and a chosen target is turned into a file name, a folder and written steps. A word that
 * matches nothing gives an empty optional or a null pointer.
 */
#include "job/BorderChoices.h"

#include <algorithm>
#include <filesystem>
#include <iterator>

namespace tamarell {
namespace {

// Order matters to code that picks by index: the picture fuzzer, given 7 bytes, takes row 7 % 5 =
// 2, "cover", and then dither row 7 / 5 % 3 = 1, "ordered".
constexpr FitChoice kFitChoices[] = {
    {FitMode::None, "none", "as is, top-left", "As it is: its top-left 256 × 192 pixels"},
    {FitMode::Contain, "contain", "", "Whole picture, with bars around it"},
    {FitMode::Cover, "cover", "", "Fill the screen, cutting the edges off"},
    {FitMode::Stretch, "stretch", "", "Stretch to the screen's shape"},
    {FitMode::Pixel, "pixel", "whole-number scale", "Pixel art: enlarged by a whole number, sharp"},
};

constexpr DitherChoice kDitherChoices[] = {
    {DitherMode::None, "none", "truncate", "None: the nearest DS colour below",
     "Each colour is cut to one of the DS's 32 levels a channel: smooth shades show as bands."},
    {DitherMode::Ordered, "ordered", "", "Pattern: a fine regular grid of dots",
     "Mixes two neighbouring DS colours in a fine regular pattern, so smooth shades show no bands."},
    {DitherMode::Diffusion, "diffusion", "", "Grain: errors spread to neighbours",
     "Passes each pixel's rounding error on to its neighbours: the closest look for photos, with a fine grain."},
};

// The word is matched as text, not parsed as a number, so "2" gives 2 while "02" gives nothing.
constexpr FramesChoice kFramesChoices[] = {
    {1, "1", "", "One picture",
     "The DS shows one border, in its own colours."},
    {2, "2", "", "Two pictures in turn (flash cartridge only)",
     "The DS shows two slightly different borders in turn, every frame; the eye mixes them into finer shades "
     "than one can show. Only the flash cartridge image can hold two."},
};

// The name is also spelled out in step 3 below and in the cartridge's label in MakeBorderTargets,
// so a change here must be made there too.
constexpr std::string_view kCartridgeFile = "border.ds.gba";
// The window's own words.
constexpr std::string_view kCartridgeSteps[] = {
    "1. Select a border image",
    "2. Click on Create",
    "3. Flash \"border.ds.gba\" to your flash cart",
    "4. Turn on the DS, the border will appear",
    "5. During the GBA boot screen quickly insert your original GBA game cartrdige",
};
// What the card's folder of a theme is called on the page.
constexpr std::string_view kYourTheme = "<your theme>";

// The match is exact, case included, and the first of two equal words wins. The result points into
// the table itself, so it lasts only as long as the rows do.
template <typename Row>
const Row* Named(std::span<const Row> rows, std::string_view word)
{
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const Row& row) { return row.word == word; });
    return found == rows.end() ? nullptr : &*found;
}

template <typename Row>
auto ValueNamed(std::span<const Row> rows, std::string_view word) -> std::optional<decltype(Row::value)>
{
    if (const Row* row = Named(rows, word))
        return row->value;
    return std::nullopt;
}

// The null loader in the first row is what marks the cartridge for PlacementOf. The other rows
// keep pointers to LoaderTargets()'s elements, which must therefore stay in place as long as these
// rows are used.
std::vector<BorderTarget> MakeBorderTargets()
{
    std::vector<BorderTarget> targets = {
        {kCartridgeWord, "default", "Flash cartridge image (border.ds.gba)",
         "a DS or DS Lite with a GBA flash cart, and your original GBA game cartridge to play", nullptr}};
    for (const LoaderTarget& loader : LoaderTargets())
        targets.push_back({loader.name, "", loader.label, loader.setup, &loader});
    return targets;
}

}  // namespace

std::span<const FitChoice> FitChoices() { return kFitChoices; }
std::span<const DitherChoice> DitherChoices() { return kDitherChoices; }
std::span<const FramesChoice> FramesChoices() { return kFramesChoices; }

const std::vector<BorderTarget>& BorderTargets()
{
    // Built on the first call and never changed, so pointers from BorderTargetNamed stay valid.
    static const std::vector<BorderTarget> targets = MakeBorderTargets();
    return targets;
}

std::optional<FitMode> FitModeNamed(std::string_view word) { return ValueNamed(FitChoices(), word); }
std::optional<DitherMode> DitherModeNamed(std::string_view word) { return ValueNamed(DitherChoices(), word); }
std::optional<int> FramesNamed(std::string_view word) { return ValueNamed(FramesChoices(), word); }

const BorderTarget* BorderTargetNamed(std::string_view word)
{
    // The span is spelled out because template deduction does not convert a vector to one.
    return Named(std::span<const BorderTarget>(BorderTargets()), word);
}

TargetPlacement PlacementOf(const BorderTarget& target)
{
    TargetPlacement placement;
    if (!target.loader) {
        placement.file = kCartridgeFile;
        placement.putIt = "Flash \"" + placement.file + "\" to your flash cart";
        placement.steps.assign(std::begin(kCartridgeSteps), std::end(kCartridgeSteps));
        return placement;
    }
    const LoaderTarget& loader = *target.loader;
    // The loader's own place on a card whose settings choose nothing else.
    CardChoices card;
    card.theme = kYourTheme;
    // With "/" as the card's root, the path comes out as the user would see it on the card.
    const std::filesystem::path root = "/";
    const std::filesystem::path place = LoaderFilePath(loader, std::nullopt, root, card);
    placement.file = place.filename().string();
    placement.folder = place.parent_path().generic_string();
    // The top folder is already "/", so only deeper folders gain a slash. back() needs a folder
    // that is not empty, which holds while the place lies under the root.
    if (placement.folder.back() != '/')
        placement.folder += '/';
    const std::string program(loader.loader);
    const std::string where = placement.folder == "/" ? "the top folder (/)" : placement.folder;
    placement.putIt = "Copy \"" + placement.file + "\" to " + where + " on the SD card";
    if (!loader.showsBordersWith.empty())
        placement.putIt += ", and set " + std::string(loader.showsBordersWith);
    if (loader.perGame != PerGameNaming::None) {
        // The placeholder goes in where a real game's name would, so the path shows the naming
        // pattern. Any naming other than None and GameCode is described as going by the ROM's
        // name.
        const std::string stem = loader.perGame == PerGameNaming::GameCode ? "<game code>" : "<ROM name>";
        const std::filesystem::path game = LoaderFilePath(loader, stem, root, card);
        placement.perGame = "For one game only, name it " + game.generic_string() +
                            (loader.perGame == PerGameNaming::GameCode ? " (its 4-letter game code, as BPEE)"
                                                                       : " (the ROM's file name, .bmp for .gba)");
    }
    // Filled last because step 3 repeats putIt, which by now includes any setting to change.
    placement.steps = {
        "1. Select a border image",
        "2. Click on Create",
        "3. " + placement.putIt,
        "4. Put the SD card back and start " + program,
        "5. Start a GBA game from " + program + ": the border shows around it",
    };
    return placement;
}

std::optional<TColor> BackgroundNamed(std::string_view word)
{
    constexpr std::size_t kDigits = 6;
    // Only "#" and six digits pass, so "#fff" is refused. The length is tested first, which keeps
    // front() off an empty word.
    if (word.size() != kDigits + 1 || word.front() != '#')
        return std::nullopt;
    unsigned rgb = 0;
    for (const char c : word.substr(1)) {
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0)
            return std::nullopt;
        // Each digit adds four bits, 24 in all: "#FF8000" becomes 0xFF8000, split below into 255,
        // 128 and 0.
        rgb = rgb << 4 | static_cast<unsigned>(digit);
    }
    constexpr unsigned kByte = 0xFF;
    return RGB(rgb >> 16 & kByte, rgb >> 8 & kByte, rgb & kByte);
}

}  // namespace tamarell
