/*
 * Puts the border job's refusals and outcomes into the command line's words. It prints nothing:
 * each function returns text, without a line break, for the caller to show. RefusalText turns one
 * refusal into a message that names the options at fault, while LoaderLine and LibraryLines report
 * what was done for a loader or a whole card. Small helpers shared by both sides keep the wording
 * the same, and loader names come from the target table, so a new row there shows up in the texts.
 */
#include "cli/Words.h"

#include "files/FileRoutines.h"
#include "job/BorderChoices.h"

#include <span>

namespace tamarell::cli {
namespace {

// The loaders whose folder names a theme, by a property of their rows.
std::vector<BorderTarget> ThemedTargets()
{
    std::vector<BorderTarget> themed;
    for (const BorderTarget& target : BorderTargets()) {
        // The cartridge's row has no loader, so the pointer is tested before NeedsTheme gets a
        // reference from it.
        if (target.loader && NeedsTheme(*target.loader))
            themed.push_back(target);
    }
    return themed;
}

// "--target akmenu" for every target whose folder names a theme.
std::string ThemeTargetWords() { return "--target " + ListOfWords(std::span<const BorderTarget>(ThemedTargets())); }

// "AKMenu-Next, which keeps": the programs that have themes.
std::string ThemedPrograms()
{
    std::string names;
    const std::vector<BorderTarget> themed = ThemedTargets();
    // Three names would read "A, B and C, which keep" and two "A and B, which keep". The phrase is
    // left open on purpose: RefusalText finishes it with " no border per game".
    for (std::size_t i = 0; i < themed.size(); ++i)
        names += (i == 0 ? "" : i + 1 == themed.size() ? " and " : ", ") + std::string(themed[i].loader->loader);
    return names + (themed.size() == 1 ? ", which keeps" : ", which keep");
}

// Gives an empty name for a refusal without a target, so a rule that uses it should come with one.
std::string Loader(const Refusal& refusal) { return refusal.target ? std::string(refusal.target->loader) : ""; }

// Where a theme came from: --theme, or the card's settings.
std::string ThemeSource(const Refusal& r) { return r.path.empty() ? "--theme" : "uiName in " + DisplayName(r.path); }

std::string ThemesOnCard(const Refusal& r)
{
    // Starts in lower case because the callers put it after a semicolon. The folder is needed only
    // when there are no choices to list.
    if (r.choices.empty())
        return "there are no themes in " + DisplayName(r.folder);
    std::string list;
    for (const std::string& each : r.choices)
        list += (list.empty() ? "" : ", ") + each;
    return "the themes on the card are " + list;
}

std::string Listed(const std::vector<std::filesystem::path>& files)
{
    std::string text;
    for (const std::filesystem::path& file : files)
        text += (text.empty() ? "" : ", ") + DisplayName(file);
    return text;
}

// An empty optional means that the user named the loader; otherwise the text says what on the card
// gave it away.
std::string FoundBy(const std::optional<std::string>& foundBy)
{
    return foundBy ? "found by " + *foundBy : "named by --target";
}

std::string KeepsNoBorderPerGame(const LoaderTarget& target, const std::optional<std::string>& foundBy)
{
    return std::string(target.loader) + " (" + FoundBy(foundBy) + "): keeps no border per game; nothing written";
}

}  // namespace

std::string RefusalText(const Refusal& r)
{
    // What the fields hold depends on the rule: name is a file for SameFileTwice, a theme for
    // ThemeNotOnCard, and what was looked for in NoLoaderOnCard. There is no default label, so a
    // compiler that checks switches over enums can point out a new rule without a text.
    switch (r.rule) {
    case RefusalRule::BackgroundNeedsConversion:
        return "option --background needs --fit, --dither or --frames 2";
    case RefusalRule::CropNeedsConversion:
        return "option --crop needs --fit, --dither or --frames 2";
    case RefusalRule::CropEmpty:
        return "option --crop needs a width and a height of at least one pixel";
    case RefusalRule::PreviewScaleNeedsPreview:
        return "option --preview-scale needs --preview";
    case RefusalRule::TwoFramesWithDither:
        return "option --frames 2 dithers its two frames together; leave out --dither";
    case RefusalRule::TwoFramesForLoader:
        return "option --frames 2 is for the cartridge: a loader's border file holds one frame";
    case RefusalRule::CardSettingsNeedLoader:
        return "options --game, --sd-root and --theme need a loader's --target";
    case RefusalRule::OneFileWithGamesOrCard:
        return "option --output names one file: use it without --game and --sd-root";
    case RefusalRule::NoBorderPerGame:
        // target is dereferenced here, so this rule must set it.
        return Loader(r) + " keeps no border per game: --target " + std::string(r.target->name) + " takes no --game";
    case RefusalRule::ThemeNeedsThemedLoader:
        return "option --theme needs --sd-root with " + ThemeTargetWords();
    case RefusalRule::OneFileNeedsOneLoader:
        return "option --output names one file: give one --target";
    case RefusalRule::PreviewNeedsOneLoader:
        return "option --preview shows one loader's border: give one --target";
    case RefusalRule::SameFileTwice:
        return "two targets write " + r.name + " in this folder: use --sd-root, or one --target at a time";
    case RefusalRule::ThemeWithGames:
        // With AKMenu-Next as the one themed program this reads "option --theme is for
        // AKMenu-Next, which keeps no border per game: leave out --game".
        return "option --theme is for " + ThemedPrograms() + " no border per game: leave out --game";
    case RefusalRule::LibraryNeedsCard:
        return "option --game-art needs --sd-root: the games are the card's";
    case RefusalRule::LibraryFindsGames:
        return "option --game-art finds the card's games itself: leave out --game";
    case RefusalRule::LibraryWritesEveryFile:
        return "option --game-art writes every game's borders: leave out --preview and --output";
    case RefusalRule::LibraryWithTheme:
        return "option --theme is for " + ThemedPrograms() + " no border per game: leave out --theme";
    case RefusalRule::ThemeNeeded:
        return Loader(r) + " keeps its border in its theme's folder: --sd-root needs --theme NAME";
    case RefusalRule::ThemeNotChosen:
        return Loader(r) + " keeps its border in its theme's folder, and the card's settings name no theme (" +
               ThemeSource(r) + "): give --theme NAME; " + ThemesOnCard(r);
    case RefusalRule::ThemeNotAName:
        return ThemeSource(r) + " is '" + r.name + "', not a theme's folder name; " + ThemesOnCard(r);
    case RefusalRule::ThemeNotOnCard:
        return "The theme '" + r.name + "' (" + ThemeSource(r) + ") is not on the card; " + ThemesOnCard(r);
    case RefusalRule::NoLoaderOnCard:
        return "No loader was found on the card " + DisplayName(r.path) + " (looked for " + r.name +
               "); name one with --target";
    case RefusalRule::NoLoaderKeepsPerGame:
        // Here name carries how the loader was found, and an empty one stands for --target, so it
        // is turned into the empty optional that FoundBy expects. target must be set.
        return "None of the loaders keeps a border per game, so no game's picture has a place: " +
               KeepsNoBorderPerGame(*r.target, r.name.empty() ? std::nullopt : std::optional(r.name));
    }
    return "refused";
}

bool SaysEachLoader(const BorderRequest& request)
{
    // A card gets its lines even for a single loader; loader files outside a card get them only
    // when there are several.
    const Destination destination = DestinationOf(request);
    return destination == Destination::Card || destination == Destination::Library ||
           (destination == Destination::LoaderFiles && request.loaders.size() > 1);
}

std::string LoaderLine(const LoaderOutcome& loader, const BorderRequest& request)
{
    const std::string name(loader.target->loader);
    const BorderSettings& s = request.settings;
    // Comes first, since such a loader has no written files or per-game folder for the later forms
    // to name.
    if (loader.keepsNoBorderPerGame) {
        std::string line = KeepsNoBorderPerGame(*loader.target, loader.foundBy);
        // Whether borders are on is read from a card's settings, so without a card, or for a
        // loader with no such setting, the line ends here.
        if (!s.sdRoot || loader.target->showsBordersWith.empty())
            return line;
        line += loader.turnedOff ? "; borders are off in its settings: " + *loader.turnedOff
                                 : "; it shows it (" + std::string(loader.target->showsBordersWith) + " is set)";
        // An empty text means that the game's own settings show the border; otherwise it is the
        // reason they do not.
        for (const auto& [rom, off] : loader.gamesOwnSettings)
            line += off.empty() ? "; " + DisplayName(rom) + " shows it, as its own settings say"
                                : "; " + DisplayName(rom) + " does not show it: " + off;
        return line;
    }
    // In a library run the files are listed game by game in LibraryLines, so this line gives just
    // the folder.
    if (request.gameArt) {
        return name + " (" + FoundBy(loader.foundBy) + "): borders per game in " +
               DisplayName(loader.perGameFolder.value_or("")) + "; " +
               (loader.turnedOff ? "borders are off in its settings: " + *loader.turnedOff : "it shows them");
    }
    std::string names;
    bool replaced = false;
    for (const WrittenFile& file : loader.files) {
        names += (names.empty() ? "" : ", ") + DisplayName(file.path);
        // One replaced file is enough to mark the whole line as a replacement.
        replaced = replaced || file.replaced;
    }
    // The note is for a loader's one border on a card; files named after games get none. || binds
    // tighter than ?:, so both tests together choose the empty text.
    const std::string placed =
        !s.sdRoot || !s.games.empty() ? "" : replaced ? " (replaced the one there)" : " (new)";
    // A setting that turns borders off outweighs the rest. The setting's name is given only with a
    // card, where it could be read.
    const std::string shows = loader.turnedOff ? "borders are off in its settings: " + *loader.turnedOff
                              : !s.sdRoot || loader.target->showsBordersWith.empty()
                                  ? "it shows it"
                                  : "it shows it (" + std::string(loader.target->showsBordersWith) + " is set)";
    return name + " (" + FoundBy(loader.foundBy) + "): wrote " + names + placed + "; " + shows + LoaderNotes(loader);
}

std::string CartridgeCheckAdvice() { return "--target makes a loader's border file instead"; }

// Each note brings its own leading "; ", so the result can be appended to a finished line and is
// empty when there is nothing to add.
std::string LoaderNotes(const LoaderOutcome& loader)
{
    std::string notes;
    if (loader.ditherLeftAlone)
        notes += "; " + std::string(loader.target->screen->name) +
                 " shows 8 bits a channel, so --dither leaves its file as it is";
    if (loader.cropForItsScreen) {
        const PictureArea& crop = *loader.cropForItsScreen;
        // Written in the X,Y,W,H order that --crop takes, for example 0,20,240,160, so it can be
        // passed back as it stands.
        notes += "; the crop, for its screen's shape: " + std::to_string(crop.x) + "," + std::to_string(crop.y) + "," +
                 std::to_string(crop.width) + "," + std::to_string(crop.height);
    }
    return notes;
}

std::vector<std::string> LibraryLines(const BorderReport& report, const BorderRequest& request)
{
    std::vector<std::string> lines;
    for (const LoaderOutcome& loader : report.loaders)
        lines.push_back(LoaderLine(loader, request));
    // A game's differs list has one entry for each loader that keeps borders per game, in report
    // order. With loaders A, B and C, where A keeps none, differs[0] belongs to B; indexing
    // report.loaders directly would blame A.
    std::vector<const LoaderOutcome*> perGame;
    for (const LoaderOutcome& loader : report.loaders) {
        if (!loader.keepsNoBorderPerGame)
            perGame.push_back(&loader);
    }
    for (const GameOutcome& game : report.games) {
        std::string line = DisplayName(game.rom) + " (" + game.code.value_or("no game code") + "), " +
                           (game.byCode ? "by game code " : "by name ") + DisplayName(game.picture) + ": wrote " +
                           Listed(game.files);
        // Where a game's own settings decide otherwise than the loader's
        // line says, the game's line says so.
        for (std::size_t i = 0; i < game.differs.size() && i < perGame.size(); ++i) {
            // Three states: no value means that the game agrees with the loader's line, an empty
            // text that it shows the border after all, and any other text why it does not.
            if (!game.differs[i])
                continue;
            const std::string name(perGame[i]->target->loader);
            line += !game.differs[i]->empty() ? "; " + name + " does not show it: " + *game.differs[i]
                                              : "; " + name + " shows it, as its settings for this game say";
        }
        lines.push_back(std::move(line));
    }
    for (const auto& [rom, why] : report.leftAlone)
        lines.push_back(DisplayName(rom) + ": left alone, " + why);
    // Files can outnumber games, because a game may get one for each loader: 12 games for two
    // loaders on a card with 40 give "Borders for 12 of 40 games (24 files)".
    lines.push_back("Borders for " + std::to_string(report.games.size()) + " of " + std::to_string(report.romsOnCard) +
                    " games (" + std::to_string(report.written.size()) + " files)");
    return lines;
}

}  // namespace tamarell::cli
