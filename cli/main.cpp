// tamarell-cli: the Create command without the window.
//
//   tamarell-cli [options] [PICTURE]
//
// Builds border.ds.gba from PICTURE (the sample frame when none is given),
// kestrin.dat and test.bin. The output goes to the current directory unless
// named; the data files are looked for there, then beside the program, then
// in its installed data folder. The options (cli/Options.cpp) fill in one
// border job (job/BorderJob.h), which does the work; with --sd-root the
// loader's settings on the card (card/CardSettings.h) say where its file
// goes. --check judges a border file instead.
#include "card/CardSettings.h"
#include "card/GameLibrary.h"
#include "cli/LibraryRun.h"
#include "cli/Options.h"
#include "job/BorderJob.h"
#include "files/CardFolders.h"
#include "files/Exception.h"
#include "files/FileRoutines.h"
#include "pictures/Picture.h"
#include "pictures/SampleFrame.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

namespace {

using namespace tamarell;

int CheckBorderFile(const std::filesystem::path& file)
{
    const BorderFileVerdict verdict = JudgeBorderFile(file, ReadBorderFile(file));
    std::fputs(verdict.report.c_str(), stdout);
    return verdict.fits ? cli::kExitSuccess : cli::kExitBuildFailed;
}

// --verbose says what was written as each file is complete, then the figures.
JobReport VerboseReport()
{
    JobReport report;
    report.wrote = [](const std::filesystem::path& file) { std::printf("Wrote %s\n", DisplayName(file).c_str()); };
    report.colourError = [](double error) {
        std::printf("Colour error %.2f (mean per channel in 8-bit units over the border strips, after a "
                    "blur of 1 pixel)\n",
                    error);
    };
    report.palette = [](const IndexedBorder& indexed) {
        std::printf("Palette of %d colours: error %.3f mean, %d at most (5-bit steps per channel)\n",
                    indexed.colours, indexed.meanChannelError, indexed.maxChannelError);
    };
    return report;
}

// `report`, which also keeps the name of each file as it is complete.
JobReport RecordingWritten(JobReport report, std::vector<std::string>& written)
{
    report.wrote = [&written, said = report.wrote](const std::filesystem::path& file) {
        written.push_back(DisplayName(file));
        if (said)
            said(file);
    };
    return report;
}

// Runs `work`; a failure after some files were written names them, so that
// the user knows which are complete.
template <typename Work>
void RunSayingWhatWasWritten(Work work, const std::vector<std::string>& written)
{
    try {
        work();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        if (written.empty())
            throw;
        std::string done;
        for (const std::string& file : written)
            done += (done.empty() ? "" : ", ") + file;
        throw Exception(TextWithReason(error) + " (written before it, complete: " + done + ")");
    }
}

// A border for each of several loaders, or for every loader on the card:
// every place is planned (the card's settings read, refusals made) before
// the first file is written, then each loader's job runs and one line says
// what became of it.
int BuildForLoaders(const cli::Options& options, const TPicture& picture)
{
    const BorderSettings& job = options.job;
    std::vector<LoaderOnCard> loaders;
    if (job.sdRoot)
        CheckCardRoot(*job.sdRoot);
    if (options.everyLoaderOnCard) {
        loaders = FindLoadersOnCard(*job.sdRoot);
        for (LoaderOnCard& loader : loaders)
            loader.foundBy = "found by " + loader.foundBy;
        if (loaders.empty())
            throw Exception("No loader was found on the card " + DisplayName(*job.sdRoot) + " (looked for " +
                            WhatLoadersLeave() + "); name one with --target");
    } else {
        for (const LoaderTarget* target : options.targets)
            loaders.push_back({target, "named by --target"});
    }
    struct Planned {
        LoaderOnCard loader;
        BorderSettings settings;
        std::optional<std::string> turnedOff;
        bool replaces = false;
    };
    std::vector<Planned> plan;
    for (const LoaderOnCard& loader : loaders) {
        Planned each{loader, job, std::nullopt, false};
        each.settings.target = loader.target;
        if (!NeedsTheme(*loader.target))
            each.settings.theme.reset();
        if (loader.target->perGame == PerGameNaming::None)
            each.settings.games.clear();
        if (job.sdRoot) {
            each.settings.card = ReadCardChoices(*job.sdRoot, *loader.target, each.settings.theme);
            // Each game's own settings may decide otherwise (GBARunner3's configs).
            if (job.games.empty())
                each.turnedOff = BorderTurnedOff(*job.sdRoot, *loader.target);
            for (const std::filesystem::path& rom : job.games) {
                const GameRom game = ReadGameRom(rom);
                const std::optional<std::string> off =
                    game.code ? BorderTurnedOff(*job.sdRoot, *loader.target, GameSettingsKey{*game.code, game.version})
                              : BorderTurnedOff(*job.sdRoot, *loader.target);
                if (off && !each.turnedOff)
                    each.turnedOff = job.games.size() > 1 ? "for " + DisplayName(rom) + ", " + *off : *off;
            }
            CardChoices card = each.settings.card;
            std::error_code error;
            each.replaces = job.games.empty() && std::filesystem::exists(
                LoaderFilePath(*loader.target, std::nullopt, job.sdRoot, card), error);
        }
        plan.push_back(std::move(each));
    }
    for (const Planned& each : plan) {
        if (job.games.empty() || each.loader.target->perGame != PerGameNaming::None)
            CheckBorderOutputs(each.settings, picture);
    }
    std::vector<std::string> written;
    for (const Planned& each : plan) {
        if (!job.games.empty() && each.loader.target->perGame == PerGameNaming::None) {
            std::printf("%s (%s): keeps no border per game; nothing written\n",
                        std::string(each.loader.target->loader).c_str(), each.loader.foundBy.c_str());
            continue;
        }
        const std::size_t before = written.size();
        const JobReport report = RecordingWritten(options.verbose ? VerboseReport() : JobReport{}, written);
        RunSayingWhatWasWritten([&] { RunBorderJob(each.settings, picture, report); }, written);
        std::string names;
        for (std::size_t i = before; i < written.size(); ++i)
            names += (names.empty() ? "" : ", ") + written[i];
        std::string shows = "it shows it";
        if (each.turnedOff)
            shows = "borders are off in its settings: " + *each.turnedOff;
        std::printf("%s (%s): wrote %s%s; %s\n", std::string(each.loader.target->loader).c_str(),
                    each.loader.foundBy.c_str(), names.c_str(),
                    !job.sdRoot || !job.games.empty() ? "" : each.replaces ? " (replaced the one there)" : " (new)",
                    shows.c_str());
    }
    return cli::kExitSuccess;
}

int Build(cli::Options options)
{
    if (options.check)
        return CheckBorderFile(*options.check);
    if (options.gameArt)
        return cli::RunLibrary(options);
    if (options.everyLoaderOnCard || options.targets.size() > 1) {
        TPicture picture;
        if (options.job.picture)
            picture.LoadFromFile(*options.job.picture);
        else
            picture.LoadFromBytes("bmp", SampleFrameBmp());
        return BuildForLoaders(options, picture);
    }
    // A loader's place on a card is where its own settings say.
    BorderSettings& job = options.job;
    if (job.sdRoot)
        CheckCardRoot(*job.sdRoot);
    if (job.target && job.sdRoot)
        job.card = ReadCardChoices(*job.sdRoot, *job.target, job.theme);
    TPicture picture;
    if (options.job.picture)
        picture.LoadFromFileByContent(*options.job.picture, ShownSizeFor(options.job));
    else
        picture.LoadFromBytes("bmp", SampleFrameBmp());
    std::vector<std::string> written;
    const JobReport report = RecordingWritten(options.verbose ? VerboseReport() : JobReport{}, written);
    RunSayingWhatWasWritten([&] { RunBorderJob(options.job, picture, report); }, written);
    return cli::kExitSuccess;
}

int BuildFailed(const std::string& message)
{
    std::fprintf(stderr, "%s\n", ErrorLine(message).c_str());
    return cli::kExitBuildFailed;
}

// What was printed must have reached its reader: a full disk or a closed
// pipe behind standard output is a failure, not a silent success.
int CheckStandardOutput(int exitCode)
{
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "tamarell-cli: cannot write to standard output (%s)\n",
                     errno ? std::strerror(errno) : "write error");
        return exitCode == cli::kExitSuccess ? cli::kExitBuildFailed : exitCode;
    }
    return exitCode;
}

}  // namespace

int main(int argc, char** argv)
{
    const cli::ParsedArguments parsed = cli::ParseArguments(argc, argv, FindCartridgeFiles());
    if (parsed.exitCode)
        return CheckStandardOutput(*parsed.exitCode);
    try {
        return CheckStandardOutput(Build(parsed.options));
    } catch (const std::bad_alloc&) {
        return BuildFailed("Out of memory");
    } catch (const std::exception& error) {
        return BuildFailed(TextWithReason(error));
    }
}
