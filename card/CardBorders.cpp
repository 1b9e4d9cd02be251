/*
 * Writes one picture's border for several loaders in three passes: read each loader's settings
 * from the card, check the outputs, then write. What may refuse a job up front is thus met before
 * the first file changes. The files written are collected through a wrapped report callback, and
 * the same list serves both the line said for each loader and the message of a failure halfway.
 */
#include "card/CardBorders.h"

#include "card/GameLibrary.h"
#include "files/CardFolders.h"
#include "files/Exception.h"

#include <exception>
#include <system_error>

namespace tamarell {

std::vector<LoaderOnCard> LoadersFoundOnCard(const std::filesystem::path& sdRoot, std::string_view otherwise)
{
    std::vector<LoaderOnCard> loaders = FindLoadersOnCard(sdRoot);
    for (LoaderOnCard& loader : loaders)
        loader.foundBy = "found by " + loader.foundBy;
    if (loaders.empty())
        throw Exception("No loader was found on the card " + DisplayName(sdRoot) + " (looked for " +
                        WhatLoadersLeave() + ")" + std::string(otherwise));
    return loaders;
}

JobReport RecordingWritten(JobReport report, std::vector<std::string>& written)
{
    // `said` takes the old callback before the assignment replaces it, and it may be empty.
    // `written` is held by reference, so it must outlive the returned report.
    report.wrote = [&written, said = report.wrote](const std::filesystem::path& file) {
        written.push_back(DisplayName(file));
        if (said)
            said(file);
    };
    return report;
}

void RunSayingWhatWasWritten(const std::function<void()>& work, const std::vector<std::string>& written)
{
    try {
        work();
    } catch (const std::bad_alloc&) {
        // Passed on as it is, since the longer message below would itself need memory.
        throw;
    } catch (const std::exception& error) {
        // With nothing written there is nothing to add, and the rethrow keeps the error's own
        // type; otherwise it becomes an Exception.
        if (written.empty())
            throw;
        std::string done;
        for (const std::string& file : written)
            done += (done.empty() ? "" : ", ") + file;
        throw Exception(TextWithReason(error) + " (written before it, complete: " + done + ")");
    }
}

void WriteLoaderBorders(const BorderSettings& job, const std::vector<LoaderOnCard>& loaders, const TPicture& picture,
                        const JobReport& report, const std::function<void(const std::string& line)>& say)
{
    if (job.sdRoot)
        CheckCardRoot(*job.sdRoot);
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
        // The job is shared by all the loaders, so a theme or a list of games is dropped from the
        // copy of a loader that has no use for it.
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
                // A ROM without a game code is judged by the loader's general settings alone.
                const std::optional<std::string> off =
                    game.code ? BorderTurnedOff(*job.sdRoot, *loader.target, GameSettingsKey{*game.code, game.version})
                              : BorderTurnedOff(*job.sdRoot, *loader.target);
                // Only the first game with borders off is reported, and it is named only when
                // there are several games.
                if (off && !each.turnedOff)
                    each.turnedOff = job.games.size() > 1 ? "for " + DisplayName(rom) + ", " + *off : *off;
            }
            std::error_code error;
            // Asked now, because once the job has run the file would be there either way. A failed
            // lookup counts as not there.
            each.replaces = job.games.empty() && std::filesystem::exists(
                LoaderFilePath(*loader.target, std::nullopt, job.sdRoot, each.settings.card), error);
        }
        plan.push_back(std::move(each));
    }
    // A loop of its own, so that a refusal for the last loader still comes before the first
    // loader's files are written. It skips the same loaders as the writing loop does.
    for (const Planned& each : plan) {
        if (job.games.empty() || each.loader.target->perGame != PerGameNaming::None)
            CheckBorderOutputs(each.settings, picture);
    }
    std::vector<std::string> written;
    const JobReport recording = RecordingWritten(report, written);
    for (const Planned& each : plan) {
        const std::string loader(each.loader.target->loader);
        if (!job.games.empty() && each.loader.target->perGame == PerGameNaming::None) {
            say(loader + " (" + each.loader.foundBy + "): keeps no border per game; nothing written");
            continue;
        }
        // The list runs on over all loaders, so this marks where the present one's files begin:
        // after a first loader wrote two, the second one's names start at index 2.
        const std::size_t before = written.size();
        RunSayingWhatWasWritten([&] { RunBorderJob(each.settings, picture, recording); }, written);
        std::string names;
        for (std::size_t i = before; i < written.size(); ++i)
            names += (names.empty() ? "" : ", ") + written[i];
        std::string shows = "it shows it";
        if (each.turnedOff)
            shows = "borders are off in its settings: " + *each.turnedOff;
        // New or replaced is said only for a card job without games, the one case where it was
        // looked up.
        say(loader + " (" + each.loader.foundBy + "): wrote " + names +
            (!job.sdRoot || !job.games.empty() ? "" : each.replaces ? " (replaced the one there)" : " (new)") + "; " +
            shows);
    }
}

}  // namespace tamarell
