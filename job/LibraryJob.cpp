// The border job for a library of games: RunLibraryJob (job/BorderJob.h).
#include "job/BorderJob.h"

#include "files/CardFolders.h"
#include "files/Exception.h"
#include "files/FileRoutines.h"
#include "files/OutputSignals.h"

#include "targets/BorderPalette.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <sched.h>

namespace tamarell {
namespace {

// Games are encoded on a thread for each core this process may run on (at
// least two, at most kMostThreads), and a batch of them at a time is
// written and flushed to disk together: flushes started at once
// share their journal commits, where one file after another each waits for
// its own. Every file of a batch is open at once as a temporary file that
// a signal must be able to remove, so a batch holds at most as many files
// as are watched (kMaxWatchedTemporaries).
std::size_t GamesABatch(std::size_t loaders)
{
    return std::max<std::size_t>(1, kMaxWatchedTemporaries / std::max<std::size_t>(1, loaders));
}
// At most this many: each thread keeps its own palette memory (a library
// of 500 games peaks at about 31 MiB on eight, 16 MiB on two), and one run
// need not take every core of a large machine.
constexpr std::size_t kMostThreads = 8;

// The cores this process may run on, which a container or `taskset` may
// make fewer than the machine has.
std::size_t EncoderThreads()
{
    std::size_t cores = std::thread::hardware_concurrency();
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        cores = static_cast<std::size_t>(CPU_COUNT(&allowed));
    return std::clamp<std::size_t>(cores, 2, kMostThreads);
}

// One game's border files in memory, one per loader, or what stopped them.
struct EncodedGame {
    std::vector<Bytes> bytes;
    std::exception_ptr error;
};

// Reads, fits and dithers a game's picture once for every loader that shows
// the file as it is (a loader that makes frames of its own gets its own
// rendering), and encodes each loader's file.
EncodedGame EncodeGame(const LibraryGameFiles& game, const LibraryJob& job)
{
    EncodedGame encoded;
    try {
        TPicture picture;
        picture.LoadFromFileByContent(game.picture, ShownSizeFor(job.settings));
        std::vector<std::pair<HalfStepSplitter, BorderFrames>> rendered;
        for (const LoaderTarget* target : job.loaders) {
            auto made = std::find_if(rendered.begin(), rendered.end(),
                                     [&](const auto& each) { return each.first == target->halfSteps; });
            if (made == rendered.end()) {
                BorderSettings settings = job.settings;
                settings.target = target;
                settings.games.clear();
                rendered.emplace_back(target->halfSteps, RenderBorder(picture, settings));
                made = std::prev(rendered.end());
            }
            encoded.bytes.push_back(target->encode(BorderForLoader(*target, made->second)));
        }
    } catch (...) {
        encoded.error = std::current_exception();
    }
    return encoded;
}

// The games encoded in order on threads that last the whole run, so
// that the next batch is encoded while the last is written and flushed, and
// each thread keeps its memory from game to game. The threads go at most
// as far as the writer allows (Allow), so that only a batch or two of files
// wait in memory.
class GameEncoders {
public:
    explicit GameEncoders(const LibraryJob& job) : job_(job), made_(job.games.size())
    {
        for (std::size_t t = EncoderThreads(); t > 0; --t)
            threads_.emplace_back([this] { Work(); });
    }
    ~GameEncoders()
    {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        room_.notify_all();
        for (std::thread& thread : threads_)
            thread.join();
    }
    GameEncoders(const GameEncoders&) = delete;
    GameEncoders& operator=(const GameEncoders&) = delete;

    // The threads may encode the games before `end`.
    void Allow(std::size_t end)
    {
        {
            const std::lock_guard lock(mutex_);
            limit_ = std::max(limit_, end);
        }
        room_.notify_all();
    }

    // Game `index`'s files (or what stopped them), once they are made.
    EncodedGame Take(std::size_t index)
    {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return made_[index].has_value(); });
        EncodedGame encoded = std::move(*made_[index]);
        made_[index].reset();
        return encoded;
    }

private:
    void Work()
    {
        // The encoders are a thread a core already: libimagequant's own
        // OpenMP threads would only wait on each other (they doubled the
        // run's time).
        ChoosePalettesOnThisThreadAlone();
        for (;;) {
            std::size_t index = 0;
            {
                std::unique_lock lock(mutex_);
                room_.wait(lock, [&] { return stop_ || next_ >= made_.size() || next_ < limit_; });
                if (stop_ || next_ >= made_.size())
                    return;
                index = next_++;
            }
            EncodedGame encoded = EncodeGame(job_.games[index], job_);
            {
                const std::lock_guard lock(mutex_);
                made_[index] = std::move(encoded);
            }
            ready_.notify_all();
        }
    }

    const LibraryJob& job_;
    std::mutex mutex_;
    std::condition_variable room_, ready_;
    std::vector<std::optional<EncodedGame>> made_;
    std::size_t next_ = 0;   // the next game a thread takes up
    std::size_t limit_ = 0;  // the games before it may be encoded
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace

std::size_t RunLibraryJob(const LibraryJob& job, const std::function<void(std::size_t gamesDone)>& batchStarting)
{
    const std::filesystem::path& sdRoot = *job.settings.sdRoot;
    for (const LibraryGameFiles& game : job.games) {
        for (const std::filesystem::path& file : game.files)
            CheckOnCard(file, sdRoot);
    }

    std::set<std::filesystem::path> written;
    std::size_t gamesDone = 0;
    CardFolders folders(sdRoot);
    const std::size_t gamesABatch = GamesABatch(job.loaders.size());
    GameEncoders encoders(job);
    for (std::size_t from = 0; from < job.games.size(); from += gamesABatch) {
        const std::size_t to = std::min(job.games.size(), from + gamesABatch);
        if (batchStarting)
            batchStarting(from);
        // This batch and the next.
        encoders.Allow(to + gamesABatch);
        std::vector<std::pair<std::filesystem::path, std::unique_ptr<TOutputFile>>> batch;
        std::size_t game = from;
        try {
            for (; game < to; ++game) {
                const EncodedGame encoded = encoders.Take(game);
                if (encoded.error)
                    std::rethrow_exception(encoded.error);
                const LibraryGameFiles& each = job.games[game];
                const std::vector<ProtectedInput> inputs = {{"the picture", each.picture}, {"the game", each.rom}};
                for (std::size_t i = 0; i < job.loaders.size(); ++i) {
                    const std::filesystem::path& file = each.files[i];
                    if (written.contains(file) ||
                        std::any_of(batch.begin(), batch.end(), [&](const auto& b) { return b.first == file; }))
                        continue;
                    folders.MakeFor(file);
                    auto output = std::make_unique<TOutputFile>(file, inputs);
                    output->Append(encoded.bytes[i]);
                    batch.emplace_back(file, std::move(output));
                }
            }
            // The batch's bytes go to disk together; each file then takes
            // its name once its own bytes are there.
            for (auto& [file, output] : batch)
                output->StartFlush();
            for (auto& [file, output] : batch) {
                output->Commit();
                written.insert(file);
            }
        } catch (const std::exception& error) {
            throw Exception(std::string(error.what()) + " (while writing the borders of " +
                            DisplayName(job.games[std::min(game, to - 1)].rom) + "; the borders of the " +
                            std::to_string(gamesDone) + " games before " + (game == from ? "it" : "its batch") +
                            " are complete, " + std::to_string(written.size()) + " files)");
        }
        gamesDone = to;
    }
    folders.Keep();
    return written.size();
}

}  // namespace tamarell
