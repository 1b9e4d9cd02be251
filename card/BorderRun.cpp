#include "card/BorderRun.h"

#include "card/GameLibrary.h"
#include "files/CardFolders.h"
#include "files/CardNames.h"
#include "files/Exception.h"
#include "files/OutputSignals.h"
#include "pictures/SampleFrame.h"

#include <exception>
#include <map>
#include <memory>
#include <set>
#include <system_error>

namespace tamarell {
namespace {

// The picture the request names, loaded by its bytes and decoded no larger
// than the fit needs, or the one the front-end holds.
class RequestPicture {
public:
    explicit RequestPicture(const BorderRequest& r, [[maybe_unused]] const Screen& screen = kDsScreen) : held_(r.picture)
    {
        if (held_)
            return;
#ifdef __EMSCRIPTEN__
        // The page decodes with the browser's codecs, and hands over the
        // picture it has loaded.
        throw Exception("The web edition gives the request the picture it holds");
#else
        if (r.settings.picture)
            loaded_.LoadFromFileByContent(*r.settings.picture, ShownSizeFor(r.settings, screen));
        else
            loaded_.LoadFromBytes("bmp", SampleFrameBmp());
#endif
    }
    const TPicture& operator*() const { return held_ ? *held_ : loaded_; }

private:
    const TPicture* held_;
    TPicture loaded_;
};

// Runs `work`; a failure after some files were written names them, so that
// the user knows which are complete.
template <typename Work>
void SayingWhatWasWritten(const std::vector<WrittenFile>& written, Work work)
{
    try {
        work();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const ERefused&) {
        throw;
    } catch (const std::exception& error) {
        if (written.empty())
            throw;
        std::string done;
        for (const WrittenFile& file : written)
            done += (done.empty() ? "" : ", ") + DisplayName(file.path);
        throw Exception(TextWithReason(error) + " (written before it, complete: " + done + ")");
    }
}

// The loaders the request names, or those found on its card.
std::vector<LoaderOutcome> RequestLoaders(const BorderRequest& r)
{
    std::vector<LoaderOutcome> loaders;
    if (!r.loaders.empty()) {
        for (const LoaderTarget* target : r.loaders) {
            LoaderOutcome named;
            named.target = target;
            loaders.push_back(std::move(named));
        }
        return loaders;
    }
    for (LoaderOnCard& found : FindLoadersOnCard(*r.settings.sdRoot)) {
        LoaderOutcome onCard;
        onCard.target = found.target;
        onCard.foundBy = std::move(found.foundBy);
        loaders.push_back(std::move(onCard));
    }
    if (loaders.empty())
        throw ERefused({RefusalRule::NoLoaderOnCard, nullptr, WhatLoadersLeave(), *r.settings.sdRoot});
    return loaders;
}

// Where the loader's own settings keep the border from showing, for the
// loader or for each of the games.
std::optional<std::string> TurnedOff(const BorderSettings& s, const LoaderTarget& target)
{
    if (s.games.empty())
        return BorderTurnedOff(*s.sdRoot, target);
    std::optional<std::string> turnedOff;
    for (const std::filesystem::path& rom : s.games) {
        // Each game's own settings may decide otherwise (GBARunner3's configs).
        const GameRom game = ReadGameRom(rom);
        const std::optional<std::string> off =
            game.code ? BorderTurnedOff(*s.sdRoot, target, GameSettingsKey{*game.code, game.version})
                      : BorderTurnedOff(*s.sdRoot, target);
        if (off && !turnedOff)
            turnedOff = s.games.size() > 1 ? "for " + DisplayName(rom) + ", " + *off : *off;
    }
    return turnedOff;
}

// For a loader that keeps one border for every game: the games whose own
// settings decide otherwise than the card's (open_agb_firm's game ini).
std::vector<std::pair<std::filesystem::path, std::string>> GamesOwnSettings(
    const std::filesystem::path& sdRoot, const LoaderTarget& target, const std::optional<std::string>& cardOff,
    const std::vector<std::filesystem::path>& roms)
{
    std::vector<std::pair<std::filesystem::path, std::string>> differ;
    for (const std::filesystem::path& rom : roms) {
        const GameRom game = ReadGameRom(rom);
        const std::optional<std::string> off =
            BorderTurnedOff(sdRoot, target, GameSettingsKey{game.code.value_or(""), game.version, rom});
        if (off != cardOff)
            differ.emplace_back(rom, off.value_or(""));
    }
    return differ;
}

void RunCartridge(const BorderRequest& r, const RunProgress& progress, BorderReport& report)
{
    const RequestPicture picture(r);
    BorderSettings settings = r.settings;
    settings.target = nullptr;
    JobReport job = progress.job;
    job.wrote = [&](const std::filesystem::path& file) {
        report.written.push_back({file});
        if (progress.job.wrote)
            progress.job.wrote(file);
    };
    SayingWhatWasWritten(report.written, [&] { RunBorderJob(settings, *picture, job); });
}

// One loader's job, planned.
struct PlannedLoader {
    BorderSettings settings;
    std::vector<std::filesystem::path> files;
    std::vector<bool> replaces;
};

void RunLoaders(const BorderRequest& r, const RunProgress& progress, BorderReport& report)
{
    const BorderSettings& s = r.settings;
    report.loaders = RequestLoaders(r);
    // Decoded once for each screen, at the size that screen needs: a
    // loader's file is the same whichever other loaders the run has (a
    // photo decoded larger for the 3DS would give a DS border other bytes).
    std::map<const Screen*, std::unique_ptr<RequestPicture>> pictures;
    for (const LoaderOutcome& loader : report.loaders) {
        std::unique_ptr<RequestPicture>& held = pictures[loader.target->screen];
        if (!held)
            held = std::make_unique<RequestPicture>(r, *loader.target->screen);
    }
    const auto pictureFor = [&pictures](const LoaderTarget& target) -> const TPicture& {
        return **pictures.at(target.screen);
    };
    const Screen& cropScreen = r.cropScreen ? *r.cropScreen : *report.loaders.front().target->screen;

    // Every loader's place is read and every name checked before the first
    // file is written.
    std::vector<PlannedLoader> plan;
    for (LoaderOutcome& loader : report.loaders) {
        PlannedLoader each{s, {}, {}};
        each.settings.target = loader.target;
        if (!NeedsTheme(*loader.target))
            each.settings.theme.reset();
        loader.ditherLeftAlone = s.dither && *s.dither != DitherMode::None && !TargetDithers(loader.target);
        if (s.crop && *loader.target->screen != cropScreen) {
            // The crop is counted in the picture as it is turned.
            const TPicture& picture = pictureFor(*loader.target);
            each.settings.crop = CropForScreen(*s.crop, cropScreen, *loader.target->screen,
                                               s.turn.TurnedWidth(picture.Width(), picture.Height()),
                                               s.turn.TurnedHeight(picture.Width(), picture.Height()));
            loader.cropForItsScreen = each.settings.crop;
        }
        loader.keepsNoBorderPerGame = !s.games.empty() && loader.target->perGame == PerGameNaming::None;
        if (loader.keepsNoBorderPerGame)
            each.settings.games.clear();
        if (loader.foundBy) {
            // Found on the card: held now to the rules of its own file.
            if (const std::optional<Refusal> problem = SettingsProblem(each.settings))
                throw ERefused(*problem);
        }
        if (s.sdRoot) {
            each.settings.card = ReadCardChoices(*s.sdRoot, *loader.target, each.settings.theme);
            if (!loader.keepsNoBorderPerGame) {
                loader.turnedOff = TurnedOff(s, *loader.target);
            } else {
                loader.turnedOff = BorderTurnedOff(*s.sdRoot, *loader.target);
                loader.gamesOwnSettings = GamesOwnSettings(*s.sdRoot, *loader.target, loader.turnedOff, s.games);
            }
        }
        plan.push_back(std::move(each));
    }
    for (std::size_t i = 0; i < plan.size(); ++i) {
        if (report.loaders[i].keepsNoBorderPerGame)
            continue;
        plan[i].files = CheckBorderOutputs(plan[i].settings, pictureFor(*report.loaders[i].target));
        for (const std::filesystem::path& file : plan[i].files) {
            std::error_code error;
            plan[i].replaces.push_back(std::filesystem::exists(file, error));
        }
    }
    // No two loaders' files are one file on the card.
    std::map<std::string, const LoaderTarget*> planned;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        for (const std::filesystem::path& file : plan[i].files) {
            const auto [at, added] = planned.try_emplace(CardPathKey(file), report.loaders[i].target);
            if (!added && at->second != report.loaders[i].target)
                throw Exception(std::string(at->second->loader) + " and " + std::string(report.loaders[i].target->loader) +
                                " would both write " + DisplayName(file) +
                                "; move one loader's folder in its settings; nothing was written");
        }
    }

    for (std::size_t i = 0; i < plan.size(); ++i) {
        LoaderOutcome& loader = report.loaders[i];
        if (!loader.keepsNoBorderPerGame) {
            JobReport job = progress.job;
            job.wrote = [&](const std::filesystem::path& file) {
                WrittenFile written{file};
                for (std::size_t f = 0; f < plan[i].files.size(); ++f) {
                    if (plan[i].files[f] == file) {
                        written.replaced = plan[i].replaces[f];
                        loader.files.push_back(written);
                    }
                }
                report.written.push_back(written);
                if (progress.job.wrote)
                    progress.job.wrote(file);
            };
            SayingWhatWasWritten(report.written,
                                 [&] { RunBorderJob(plan[i].settings, pictureFor(*loader.target), job); });
        }
        if (progress.loaderDone)
            progress.loaderDone(loader);
    }
}

#ifndef __EMSCRIPTEN__
void RunLibrary(const BorderRequest& r, const RunProgress& progress, BorderReport& report)
{
    const BorderSettings& s = r.settings;
    const std::filesystem::path& sdRoot = *s.sdRoot;
    report.loaders = RequestLoaders(r);

    // Everything is read and planned before the first file is written.
    std::vector<LibraryLoader> loaders;
    std::vector<std::optional<std::string>> loaderOff;
    for (LoaderOutcome& loader : report.loaders) {
        if (loader.target->perGame == PerGameNaming::None) {
            loader.keepsNoBorderPerGame = true;
            continue;
        }
        LibraryLoader each{loader.target, ReadCardChoices(sdRoot, *loader.target, std::nullopt)};
        loader.turnedOff = BorderTurnedOff(sdRoot, *loader.target);
        loader.perGameFolder = LoaderFilePath(*loader.target, "GAME", sdRoot, each.card).parent_path();
        loaders.push_back(std::move(each));
        loaderOff.push_back(loader.turnedOff);
    }
    if (loaders.empty()) {
        const LoaderOutcome& first = report.loaders.front();
        throw ERefused({RefusalRule::NoLoaderKeepsPerGame, first.target, first.foundBy.value_or("")});
    }

    std::vector<GameRom> roms;
    const std::vector<std::filesystem::path> romsFound = FindGameRoms(sdRoot);
    for (const std::filesystem::path& rom : romsFound)
        roms.push_back(ReadGameRom(rom));
    for (LoaderOutcome& loader : report.loaders) {
        if (!loader.keepsNoBorderPerGame)
            continue;
        loader.turnedOff = BorderTurnedOff(sdRoot, *loader.target);
        loader.gamesOwnSettings = GamesOwnSettings(sdRoot, *loader.target, loader.turnedOff, romsFound);
    }
    report.romsOnCard = roms.size();
    const ArtFolder art(*r.gameArt);
    const LibraryPlan plan = PlanLibrary(sdRoot, roms, art, *r.gameArt, loaders);
    LibraryJob library{s, {}, {}};
    // No border may replace a file the run read or found on the card.
    for (const GameRom& rom : roms) {
        library.protectedFiles.push_back({"the game", rom.path});
        if (const auto own = rom.code ? GbaRunner3GameSettingsFile({*rom.code, rom.version}) : std::nullopt)
            library.protectedFiles.push_back({"the settings file", sdRoot / *own});
    }
    for (const std::string& file : WhatCardReadersRead().settingsFiles)
        library.protectedFiles.push_back({"the settings file", sdRoot / file});
    for (const std::filesystem::path& picture : art.All())
        library.protectedFiles.push_back({"the picture", picture});
    library.removedLeftover = progress.job.removedLeftover;
    for (const LibraryLoader& loader : loaders)
        library.loaders.push_back(loader.target);
    for (const LibraryGame& game : plan.games)
        library.games.push_back({game.picture, game.rom.path, game.files});
    // Every picture is read before the first file is written: one that
    // cannot be leaves its game alone, as a game without a picture is.
    const std::vector<std::optional<std::string>> pictureProblems = CheckLibraryPictures(library);
    std::vector<LibraryGame> writtenGames;
    std::vector<LibraryGameFiles> writtenFiles;
    for (std::size_t g = 0; g < plan.games.size(); ++g) {
        if (pictureProblems[g]) {
            report.leftAlone.emplace_back(plan.games[g].rom.path, "because " + *pictureProblems[g]);
            continue;
        }
        writtenGames.push_back(plan.games[g]);
        writtenFiles.push_back(library.games[g]);
    }
    library.games = std::move(writtenFiles);
    const std::size_t games = writtenGames.size();
    RunLibraryJob(library, [&](std::size_t gamesDone) {
        if (progress.batchStarting)
            progress.batchStarting(gamesDone, games);
    });

    // Files by their names as the card compares them: one file there.
    std::set<std::string> done;
    for (const LibraryGame& game : writtenGames) {
        GameOutcome outcome{game.rom.path, game.rom.code, game.picture, game.byCode, game.files, {}};
        for (std::size_t i = 0; i < loaders.size(); ++i) {
            if (game.turnedOff[i] == loaderOff[i])
                outcome.differs.emplace_back();
            else
                outcome.differs.emplace_back(game.turnedOff[i].value_or(""));
        }
        // A file several games name was written once, by the first.
        for (const std::filesystem::path& file : game.files) {
            if (done.insert(CardPathKey(file)).second)
                report.written.push_back({file});
        }
        report.games.push_back(std::move(outcome));
    }
    report.leftAlone.insert(report.leftAlone.end(), plan.unmatched.begin(), plan.unmatched.end());
}
#else
void RunLibrary(const BorderRequest&, const RunProgress&, BorderReport&)
{
    throw Exception("A library of games is made by tamarell-cli, not in the web edition");
}
#endif

}  // namespace

BorderReport RunBorderRequest(const BorderRequest& r, const RunProgress& progress)
{
    if (const std::optional<Refusal> problem = RequestProblem(r))
        throw ERefused(*problem);
    BorderReport report;
    report.destination = DestinationOf(r);
    // The cleanup handlers stay for the whole run, from its first file to
    // its last, whatever it writes between.
    const CleanupSignalsForRun cleanupHandlers;
    // The card's root is checked once, here: every reader and writer below
    // takes it as checked.
    if (r.settings.sdRoot)
        CheckCardRoot(*r.settings.sdRoot);
    switch (report.destination) {
    case Destination::Cartridge:
        RunCartridge(r, progress, report);
        break;
    case Destination::LoaderFiles:
    case Destination::Card:
        RunLoaders(r, progress, report);
        break;
    case Destination::Library:
        RunLibrary(r, progress, report);
        break;
    }
    return report;
}

}  // namespace tamarell
