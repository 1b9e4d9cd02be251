/*
 * Sorts a request into one of four destinations and holds it to that destination's rules, then
 * offers a front-end the matching command line, defaults and visible picture area. DestinationOf
 * decides the route and RequestProblem follows it: library and found-loader requests meet the
 * rules written out here, while named loaders and the cartridge also go through SettingsProblem on
 * a copy of the settings with the target filled in. The first broken rule is returned, so the
 * order of the checks decides which refusal the user sees. The functions keep no state between
 * calls and leave the request unchanged.
 */
#include "job/BorderRequest.h"

#include "raster/BorderRaster.h"

#include <algorithm>
#include <cmath>

namespace tamarell {
namespace {

// The rules that hold for a loader's file whichever loader it is, for the
// loaders a card shows, which are known only when the run looks. In
// SettingsProblem's order, so that a request refused before and after the
// loaders are found is refused by the same rule.
std::optional<Refusal> AnyLoaderProblem(const BorderSettings& s)
{
    if (s.frames == 2)
        return Refusal{RefusalRule::TwoFramesForLoader};
    if (s.crop && (s.crop->width <= 0 || s.crop->height <= 0))
        return Refusal{RefusalRule::CropEmpty};
    if (s.previewScale && !s.preview)
        return Refusal{RefusalRule::PreviewScaleNeedsPreview};
    // When the loaders are to be found on a card, sdRoot is set, so a named output is always
    // refused here.
    if (s.outputNamed && (!s.games.empty() || s.sdRoot))
        return Refusal{RefusalRule::OneFileWithGamesOrCard};
    return std::nullopt;
}

// The card is checked first because DestinationOf picks Library from gameArt alone, with or
// without an sdRoot.
std::optional<Refusal> LibraryProblem(const BorderRequest& r)
{
    const BorderSettings& s = r.settings;
    if (!s.sdRoot)
        return Refusal{RefusalRule::LibraryNeedsCard};
    if (!s.games.empty())
        return Refusal{RefusalRule::LibraryFindsGames};
    if (s.preview || s.outputNamed)
        return Refusal{RefusalRule::LibraryWritesEveryFile};
    if (s.theme)
        return Refusal{RefusalRule::LibraryWithTheme};
    // The library's games are the card's, found by the run: each loader is
    // held to the rules of a loader's file.
    return AnyLoaderProblem(s);
}

std::optional<Refusal> FoundLoadersProblem(const BorderSettings& s)
{
    // How many loaders the card holds is not known yet, so a preview is refused even if only one
    // would turn up.
    if (s.preview)
        return Refusal{RefusalRule::PreviewNeedsOneLoader};
    if (!s.games.empty() && s.theme)
        return Refusal{RefusalRule::ThemeWithGames};
    return AnyLoaderProblem(s);
}

// Rules about the number of loaders come first, since SettingsProblem sees one target at a time
// and cannot judge them. Then each loader is tried in the order named, and the first refusal ends
// the check.
std::optional<Refusal> NamedLoadersProblem(const BorderRequest& r)
{
    const BorderSettings& s = r.settings;
    const bool several = r.loaders.size() > 1;
    if (several && s.outputNamed)
        return Refusal{RefusalRule::OneFileNeedsOneLoader};
    if (several && s.preview)
        return Refusal{RefusalRule::PreviewNeedsOneLoader};
    // Of several loaders the theme is for those that have themes.
    if (several && s.theme && std::none_of(r.loaders.begin(), r.loaders.end(), [](const LoaderTarget* loader) {
            return NeedsTheme(*loader);
        }))
        return Refusal{RefusalRule::ThemeNeedsThemedLoader};
    std::vector<std::string_view> names;
    for (const LoaderTarget* loader : r.loaders) {
        BorderSettings each = s;
        each.target = loader;
        // Among several loaders, one without themes must not be refused for a theme meant for the
        // others. A single loader keeps the theme, so SettingsProblem judges the pair as given.
        if (several && !NeedsTheme(*loader))
            each.theme.reset();
        if (std::optional<Refusal> problem = SettingsProblem(each))
            return problem;
        // Without a card the files lie beside each other under their default names, so two loaders
        // sharing a name, or one loader named twice, would write the same file.
        if (several && !s.sdRoot) {
            if (std::find(names.begin(), names.end(), loader->defaultFile) != names.end())
                return Refusal{RefusalRule::SameFileTwice, loader, std::string(loader->defaultFile)};
            names.push_back(loader->defaultFile);
        }
    }
    return std::nullopt;
}

// The lowest byte is written first and anything above the low 24 bits is dropped: 0x302010 becomes
// "#102030".
std::string Hex(TColor colour)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    constexpr unsigned kByteBits = 8;
    constexpr unsigned kNibbleBits = 4;
    std::string word = "#";
    for (unsigned channel = 0; channel < 3; ++channel) {
        const unsigned byte = colour >> (channel * kByteBits) & 0xFF;
        word += kDigits[byte >> kNibbleBits];
        word += kDigits[byte & 0xF];
    }
    return word;
}

template <typename Row, typename Value>
std::string WordOf(std::span<const Row> rows, Value value)
{
    for (const Row& row : rows) {
        if (row.value == value)
            return std::string(row.word);
    }
    return {};
}

// Loaders are matched by address, not by content, so a copy of a table entry finds no word and
// gives an empty string.
std::string TargetWord(const LoaderTarget* loader)
{
    for (const BorderTarget& target : BorderTargets()) {
        if (target.loader == loader)
            return std::string(target.word);
    }
    return {};
}

}  // namespace

Destination DestinationOf(const BorderRequest& r)
{
    // The order matters: a library request normally has a card too, and a card request may also
    // name loaders, so the widest destination is tested first.
    if (r.gameArt)
        return Destination::Library;
    if (r.settings.sdRoot)
        return Destination::Card;
    return r.loaders.empty() ? Destination::Cartridge : Destination::LoaderFiles;
}

std::optional<Refusal> RequestProblem(const BorderRequest& r)
{
    switch (DestinationOf(r)) {
    case Destination::Library:
        return LibraryProblem(r);
    case Destination::Card:
        if (r.loaders.empty())
            return FoundLoadersProblem(r.settings);
        return NamedLoadersProblem(r);
    case Destination::LoaderFiles:
        return NamedLoadersProblem(r);
    case Destination::Cartridge:
        break;
    }
    // A target left in the settings would have the cartridge checked as a loader's file, so it is
    // cleared in a copy.
    BorderSettings cartridge = r.settings;
    cartridge.target = nullptr;
    return SettingsProblem(cartridge);
}

std::vector<std::string> CommandLineWords(const BorderRequest& r)
{
    const BorderSettings& s = r.settings;
    std::vector<std::string> words;
    if (!r.loaders.empty()) {
        std::string targets;
        for (const LoaderTarget* loader : r.loaders)
            targets += (targets.empty() ? "" : ",") + TargetWord(loader);
        words.insert(words.end(), {"--target", targets});
    }
    if (s.sdRoot)
        words.insert(words.end(), {"--sd-root", s.sdRoot->string()});
    if (s.theme)
        words.insert(words.end(), {"--theme", *s.theme});
    if (s.fit)
        words.insert(words.end(), {"--fit", WordOf(FitChoices(), *s.fit)});
    if (s.crop) {
        const PictureArea& c = *s.crop;
        words.insert(words.end(), {"--crop", std::to_string(c.x) + "," + std::to_string(c.y) + "," +
                                                 std::to_string(c.width) + "," + std::to_string(c.height)});
    }
    // The mask keeps the angle below 360 degrees: five quarter turns give 5 & 3 = 1, written as
    // 90.
    if (s.turn.quarterTurns)
        words.insert(words.end(), {"--rotate", std::to_string((s.turn.quarterTurns & 3) * 90)});
    if (s.turn.mirrored)
        words.emplace_back("--mirror");
    // Two frames are dithered together: no dither is the only one they take,
    // and it goes without saying.
    if (s.dither && !(s.frames == 2 && *s.dither == DitherMode::None))
        words.insert(words.end(), {"--dither", WordOf(DitherChoices(), *s.dither)});
    // The first entry of FramesChoices counts as the default and is left out.
    if (s.frames != FramesChoices().front().value)
        words.insert(words.end(), {"--frames", WordOf(FramesChoices(), s.frames)});
    if (s.background)
        words.insert(words.end(), {"--background", Hex(*s.background)});
    if (s.picture) {
        const std::string name = s.picture->string();
        // A name that starts with a dash would be taken for an option.
        if (name.starts_with('-'))
            words.emplace_back("--");
        words.push_back(name);
    }
    return words;
}

// Asks SettingsProblem itself instead of repeating its rules. Loaders are tried with no dither and
// dithers with no target, so each refusal is tested apart from the other setting; one accepted
// combination makes the answer false.
bool FramesFixTargetAndDither(int frames)
{
    const auto refused = [frames](const LoaderTarget* target, DitherMode dither) {
        BorderSettings settings;
        settings.frames = frames;
        settings.target = target;
        settings.dither = dither;
        return SettingsProblem(settings).has_value();
    };
    for (const LoaderTarget& loader : LoaderTargets()) {
        if (!refused(&loader, DitherMode::None))
            return false;
    }
    for (const DitherChoice& dither : DitherChoices()) {
        if (dither.value != DitherMode::None && !refused(nullptr, dither.value))
            return false;
    }
    return true;
}

FitMode DefaultFit(int width, int height)
{
    // A picture exactly the raster's size is not larger, so it gets Pixel. DefaultDither uses the
    // same test, so Cover and Diffusion are chosen together.
    if (width > kRasterWidth || height > kRasterHeight)
        return FitMode::Cover;
    return FitMode::Pixel;
}

DitherMode DefaultDither(int width, int height)
{
    if (width > kRasterWidth || height > kRasterHeight)
        return DitherMode::Diffusion;
    return DitherChoices().front().value;
}

VisiblePart VisiblePartOf(FitMode fit, int width, int height, const Screen& screen)
{
    const double w = width;
    const double h = height;
    const double screenWidth = screen.width;
    const double screenHeight = screen.height;
    const auto centred = [&](double partWidth, double partHeight) {
        return VisiblePart{(w - partWidth) / 2, (h - partHeight) / 2, partWidth, partHeight};
    };
    switch (fit) {
    case FitMode::None:
        // The smaller of the two sizes keeps the part inside a picture that does not fill the
        // screen.
        return {0, 0, std::min(w, screenWidth), std::min(h, screenHeight)};
    case FitMode::Cover: {
        // The larger ratio makes the picture fill both sides, and the excess is cut evenly. For
        // 512x192 on a 256x192 screen the scale is max(0.5, 1) = 1, so the part is 256x192
        // starting at x = 128.
        const double scale = std::max(screenWidth / w, screenHeight / h);
        return centred(screenWidth / scale, screenHeight / scale);
    }
    case FitMode::Pixel: {
        // Integer division gives the whole enlargements that fit, with sizes below 1 raised to
        // avoid dividing by zero. On a 256x192 screen, 100x80 gets scale 2 and is shown whole;
        // 300x100 gets 0, raised to 1, so 256x100 shows from x = 22.
        const int scale = std::max(1, std::min(screen.width / std::max(width, 1), screen.height / std::max(height, 1)));
        return centred(std::min(w, screenWidth / scale), std::min(h, screenHeight / scale));
    }
    case FitMode::Contain:
    case FitMode::Stretch:
        break;
    }
    return {0, 0, w, h};
}

}  // namespace tamarell
