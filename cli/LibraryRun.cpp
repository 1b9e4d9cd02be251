/*
 * Writes the borders for a whole library of games and reports on them. RunLibrary settles which
 * loaders to serve, reads the ROMs and pictures, and has PlanLibrary match them. It then hands
 * RunLibraryJob the plan with a list of files that must not be replaced. An exception raised up to
 * that point leaves the card without new borders. Progress goes to standard error during the
 * writing, and the report goes to standard output only after it has succeeded.
 */
#include "cli/LibraryRun.h"

#include "card/CardBorders.h"
#include "card/GameLibrary.h"
#include "files/CardFolders.h"
#include "files/Exception.h"
#include "files/FileRoutines.h"
#include "job/BorderJob.h"

#include <unistd.h>

#include <cstdio>

namespace tamarell::cli {
namespace {

std::string Listed(const std::vector<std::filesystem::path>& files)
{
    std::string text;
    for (const std::filesystem::path& file : files)
        text += (text.empty() ? "" : ", ") + DisplayName(file);
    return text;
}

// One line on standard error, rewritten in place, while the borders are
// written; nothing when standard error is not a terminal.
class ProgressLine {
public:
    explicit ProgressLine(std::size_t total) : total_(total), shown_(isatty(STDERR_FILENO) == 1) {}
    // Runs when an exception leaves the block too, so an error message does not end up behind a
    // half-finished progress line.
    ~ProgressLine() { Clear(); }
    // A copy would clear the terminal line a second time from its own destructor.
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void Show(std::size_t done)
    {
        // `done` starts at 0, so the first of 12 games reads "game 1 of 12".
        if (shown_)
            std::fprintf(stderr, "\rWriting borders: game %zu of %zu", done + 1, total_);
    }
    void Clear()
    {
        // Goes back to the first column and erases to the end of the line.
        if (shown_)
            std::fputs("\r\033[K", stderr);
        // Turns later calls of Show and Clear into no-ops, so the destructor does nothing after an
        // explicit Clear.
        shown_ = false;
    }

private:
    std::size_t total_;
    bool shown_;
};

}  // namespace

int RunLibrary(const Options& options)
{
    const BorderSettings& job = options.job;
    // The caller must have set both job.sdRoot and options.gameArt: they are dereferenced here
    // without a check.
    const std::filesystem::path& sdRoot = *job.sdRoot;
    CheckCardRoot(sdRoot);
    std::vector<LoaderOnCard> found;
    // The first that applies wins: every loader on the card, then the list of targets, then the
    // job's single target.
    if (options.everyLoaderOnCard) {
        found = LoadersFoundOnCard(sdRoot, "; name one with --target");
    } else if (!options.targets.empty()) {
        for (const LoaderTarget* target : options.targets)
            found.push_back({target, "named by --target"});
    } else {
        found.push_back({job.target, "named by --target"});
    }

    // Everything is read and planned before the first file is written.
    std::vector<LibraryLoader> loaders;
    std::vector<std::optional<std::string>> loaderOff;
    std::vector<std::string> loaderLines;
    // `loaders` and `loaderOff` grow together and share an index, which the report relies on.
    // `loaderLines` also has a line for each loader skipped here, so its indexes do not match
    // theirs.
    for (const LoaderOnCard& loader : found) {
        const std::string name(loader.target->loader);
        if (loader.target->perGame == PerGameNaming::None) {
            loaderLines.push_back(name + " (" + loader.foundBy + "): keeps no border per game; nothing written");
            continue;
        }
        LibraryLoader each{loader.target, ReadCardChoices(sdRoot, *loader.target, std::nullopt)};
        const std::optional<std::string> off = BorderTurnedOff(sdRoot, *loader.target);
        // "GAME" only fills the place of a game's name; the file name is dropped and the folder is
        // kept for the report.
        const std::filesystem::path folder = LoaderFilePath(*loader.target, "GAME", sdRoot, each.card).parent_path();
        loaderLines.push_back(name + " (" + loader.foundBy + "): borders per game in " + DisplayName(folder) + "; " +
                              (off ? "borders are off in its settings: " + *off : "it shows them"));
        loaders.push_back(std::move(each));
        loaderOff.push_back(off);
    }
    if (loaders.empty())
        throw Exception("None of the loaders keeps a border per game, so no game's picture has a place: " +
                        loaderLines.front());

    std::vector<GameRom> roms;
    for (const std::filesystem::path& rom : FindGameRoms(sdRoot))
        roms.push_back(ReadGameRom(rom));
    const ArtFolder art(*options.gameArt);
    // The last step that can refuse a conflict between games; `loaders` keeps its order from here
    // on, since the plan's lists per loader follow it.
    const LibraryPlan plan = PlanLibrary(sdRoot, roms, art, *options.gameArt, loaders);
    LibraryJob library{job, {}, {}};
    // No border may replace a file the run read or found on the card.
    for (const GameRom& rom : roms) {
        library.protectedFiles.push_back({"the game", rom.path});
        if (const auto own = rom.code ? GbaRunner3GameSettingsFile({*rom.code, rom.version}) : std::nullopt)
            library.protectedFiles.push_back({"the settings file", sdRoot / *own});
    }
    for (const std::filesystem::path& picture : art.All())
        library.protectedFiles.push_back({"the picture", picture});
    for (const std::string& file : WhatCardReadersRead().settingsFiles)
        library.protectedFiles.push_back({"the settings file", sdRoot / file});
    std::vector<std::filesystem::path> leftovers;
    // Holds a reference to `leftovers`, which must outlive the job. The paths are collected rather
    // than printed at once, so that they do not mix with the progress line.
    library.removedLeftover = [&leftovers](const std::filesystem::path& removed) { leftovers.push_back(removed); };
    for (const LibraryLoader& loader : loaders)
        library.loaders.push_back(loader.target);
    // A shared file stays in the list of each game that uses it, so the job can receive the same
    // path more than once.
    for (const LibraryGame& game : plan.games)
        library.games.push_back({game.picture, game.rom.path, game.files});
    std::size_t written = 0;
    {
        // The block ends the progress line before the first line of the report is printed.
        ProgressLine progress(plan.games.size());
        written = RunLibraryJob(library, [&progress](std::size_t gamesDone) { progress.Show(gamesDone); });
    }

    for (const std::filesystem::path& removed : leftovers)
        std::printf("%s: removed, a temporary file an earlier run left\n", DisplayName(removed).c_str());
    for (const std::string& line : loaderLines)
        std::printf("%s\n", line.c_str());
    for (const LibraryGame& game : plan.games) {
        std::string line = DisplayName(game.rom.path) + " (" + game.rom.code.value_or("no game code") + "), " +
                           (game.byCode ? "by game code " : "by name ") + DisplayName(game.picture) + ": wrote " +
                           Listed(game.files);
        // Where a game's own settings decide otherwise than the loader's
        // line says, the game's line says so.
        for (std::size_t i = 0; i < loaders.size(); ++i) {
            // Equal means both show the border or both give the same reason, which the loader's
            // line has already told. If the loader's borders are off but turnedOff[i] is empty,
            // the game's own settings turn them on, and the line says so.
            if (game.turnedOff[i] == loaderOff[i])
                continue;
            const std::string name(loaders[i].target->loader);
            line += game.turnedOff[i] ? "; " + name + " does not show it: " + *game.turnedOff[i]
                                      : "; " + name + " shows it, as its settings for this game say";
        }
        std::printf("%s\n", line.c_str());
    }
    for (const auto& [rom, why] : plan.unmatched)
        std::printf("%s: left alone, %s\n", DisplayName(rom).c_str(), why.c_str());
    // `written` is the job's own count, not the sum of the lists above, where a shared file
    // appears under each of its games.
    std::printf("Borders for %zu of %zu games (%zu files)\n", plan.games.size(), roms.size(), written);
    return kExitSuccess;
}

}  // namespace tamarell::cli
