#include "cli/LibraryRun.h"

#include "card/CardBorders.h"
#include "card/GameLibrary.h"
#include "files/AsciiCase.h"
#include "files/CardFolders.h"
#include "files/Exception.h"
#include "files/FileRoutines.h"
#include "files/OutputSignals.h"
#include "pictures/Picture.h"

#include <unistd.h>
#ifdef _OPENMP
#include <omp.h>
#endif

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <set>
#include <thread>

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
    ~ProgressLine() { Clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void Show(std::size_t done)
    {
        if (shown_)
            std::fprintf(stderr, "\rWriting borders: game %zu of %zu", done + 1, total_);
    }
    void Clear()
    {
        if (shown_)
            std::fputs("\r\033[K", stderr);
        shown_ = false;
    }

private:
    std::size_t total_;
    bool shown_;
};

// Games are encoded a batch at a time on two threads, then the batch's
// files are written and flushed to disk together: flushes started at once
// share their journal commits, where one file after another each waits for
// its own. Every file of a batch is open at once as a temporary file that
// a signal must be able to remove, so a batch holds at most as many files
// as are watched (kMaxWatchedTemporaries).
std::size_t GamesABatch(std::size_t loaders)
{
    return std::max<std::size_t>(1, kMaxWatchedTemporaries / std::max<std::size_t>(1, loaders));
}
constexpr std::size_t kThreads = 2;

// One game's border files in memory, one per loader (empty where another
// game writes the same file), or what stopped them.
struct GameBorders {
    std::vector<Bytes> bytes;
    std::exception_ptr error;
};

// Reads, fits and dithers a game's picture once for every loader that shows
// the file as it is (a loader that makes frames of its own gets its own
// rendering), and encodes each loader's file.
GameBorders EncodeGame(const LibraryGame& game, const std::vector<LibraryLoader>& loaders, const BorderSettings& job)
{
    GameBorders borders;
    try {
        TPicture picture;
        picture.LoadFromFileByContent(game.picture);
        std::vector<std::pair<HalfStepSplitter, BorderFrames>> rendered;
        for (const LibraryLoader& loader : loaders) {
            const LoaderTarget& target = *loader.target;
            auto made = std::find_if(rendered.begin(), rendered.end(),
                                     [&](const auto& each) { return each.first == target.halfSteps; });
            if (made == rendered.end()) {
                BorderSettings settings = job;
                settings.target = &target;
                settings.games.clear();
                rendered.emplace_back(target.halfSteps, RenderBorder(picture, settings));
                made = std::prev(rendered.end());
            }
            borders.bytes.push_back(target.encode(BorderForLoader(target, made->second)));
        }
    } catch (...) {
        borders.error = std::current_exception();
    }
    return borders;
}

void EncodeGames(const LibraryPlan& plan, const std::vector<LibraryLoader>& loaders, const BorderSettings& job,
                 std::size_t from, std::vector<GameBorders>& made)
{
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
#ifdef _OPENMP
            // Two threads are the machine's cores: libimagequant's own
            // OpenMP threads would only wait on each other (they doubled
            // the run's time).
            omp_set_num_threads(1);
#endif
            for (std::size_t i = t; i < made.size(); i += kThreads)
                made[i] = EncodeGame(plan.games[from + i], loaders, job);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
}

}  // namespace

int RunLibrary(const Options& options)
{
    const BorderSettings& job = options.job;
    const std::filesystem::path& sdRoot = *job.sdRoot;
    CheckCardRoot(sdRoot);
    std::vector<LoaderOnCard> found;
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
    for (const LoaderOnCard& loader : found) {
        const std::string name(loader.target->loader);
        if (loader.target->perGame == PerGameNaming::None) {
            loaderLines.push_back(name + " (" + loader.foundBy + "): keeps no border per game; nothing written");
            continue;
        }
        LibraryLoader each{loader.target, ReadCardChoices(sdRoot, *loader.target, std::nullopt)};
        const std::optional<std::string> off = BorderTurnedOff(sdRoot, *loader.target);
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
    const LibraryPlan plan = PlanLibrary(sdRoot, roms, art, *options.gameArt, loaders);
    for (const LibraryGame& game : plan.games) {
        for (const std::filesystem::path& file : game.files)
            CheckOnCard(file, sdRoot);
    }

    std::set<std::filesystem::path> written;
    std::size_t gamesDone = 0;
    CardFolders folders(sdRoot);
    {
        ProgressLine progress(plan.games.size());
        const std::size_t gamesABatch = GamesABatch(loaders.size());
        for (std::size_t from = 0; from < plan.games.size(); from += gamesABatch) {
            const std::size_t to = std::min(plan.games.size(), from + gamesABatch);
            progress.Show(from);
            std::vector<GameBorders> made(to - from);
            EncodeGames(plan, loaders, job, from, made);
            std::vector<std::pair<std::filesystem::path, std::unique_ptr<TOutputFile>>> batch;
            std::size_t game = from;
            try {
                for (; game < to; ++game) {
                    const GameBorders& borders = made[game - from];
                    if (borders.error)
                        std::rethrow_exception(borders.error);
                    const LibraryGame& each = plan.games[game];
                    const std::vector<ProtectedInput> inputs = {{"the picture", each.picture},
                                                                {"the game", each.rom.path}};
                    for (std::size_t i = 0; i < loaders.size(); ++i) {
                        const std::filesystem::path& file = each.files[i];
                        if (written.contains(file) ||
                            std::any_of(batch.begin(), batch.end(), [&](const auto& b) { return b.first == file; }))
                            continue;
                        folders.MakeFor(file);
                        auto output = std::make_unique<TOutputFile>(file, inputs);
                        output->Append(borders.bytes[i]);
                        batch.emplace_back(file, std::move(output));
                    }
                }
                // The batch's bytes go to disk together; each file then
                // takes its name once its own bytes are there.
                for (auto& [file, output] : batch)
                    output->StartFlush();
                for (auto& [file, output] : batch) {
                    output->Commit();
                    written.insert(file);
                }
            } catch (const std::exception& error) {
                progress.Clear();
                throw Exception(std::string(error.what()) + " (while writing the borders of " +
                                DisplayName(plan.games[std::min(game, to - 1)].rom.path) + "; the borders of the " +
                                std::to_string(gamesDone) + " games before " + (game == from ? "it" : "its batch") +
                                " are complete, " + std::to_string(written.size()) + " files)");
            }
            gamesDone = to;
        }
    }
    folders.Keep();

    for (const std::string& line : loaderLines)
        std::printf("%s\n", line.c_str());
    for (const LibraryGame& game : plan.games) {
        std::string line = DisplayName(game.rom.path) + " (" + game.rom.code.value_or("no game code") + "), " +
                           (game.byCode ? "by game code " : "by name ") + DisplayName(game.picture) + ": wrote " +
                           Listed(game.files);
        // Where a game's own settings decide otherwise than the loader's
        // line says, the game's line says so.
        for (std::size_t i = 0; i < loaders.size(); ++i) {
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
    std::printf("Borders for %zu of %zu games (%zu files)\n", plan.games.size(), roms.size(), written.size());
    return kExitSuccess;
}

}  // namespace tamarell::cli
