// The border job for a library of games: RunLibraryJob (job/BorderJob.h).
#include "job/BorderJob.h"

#include "files/CardFolders.h"
#include "files/CardNames.h"
#include "files/Exception.h"
#include "files/FileRoutines.h"
#include "files/OutputSignals.h"

#include "targets/BorderPalette.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace tamarell {
namespace {

// Games are encoded on a thread for each core this process may run on (at
// least two, at most kMostThreads), and a batch of them at a time is
// written and flushed to disk together: flushes started at once
// share their journal commits, where one file after another each waits for
// its own. Every file of a batch is open at once as a temporary file that
// a signal must be able to remove, so a batch holds at most as many files
// as are watched (kMaxWatchedTemporaries), and as the descriptors allowed
// leave room for: each file holds two (itself and its folder), and the rest
// of the run a few (the pictures being read, the card's root, standard
// streams).
constexpr std::size_t kDescriptorsAFile = 2;
constexpr std::size_t kDescriptorsForTheRest = 24;

std::size_t FilesABatch()
{
    std::size_t files = kMaxWatchedTemporaries;
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const auto allowed = static_cast<std::size_t>(limit.rlim_cur);
        files = std::min(files, allowed > kDescriptorsForTheRest ? (allowed - kDescriptorsForTheRest) / kDescriptorsAFile
                                                                  : std::size_t{1});
    }
    return std::max<std::size_t>(1, files);
}

std::size_t GamesABatch(std::size_t loaders)
{
    return std::max<std::size_t>(1, FilesABatch() / std::max<std::size_t>(1, loaders));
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

// A decoded picture is the run's largest memory by far: up to
// kMaxPicturePixels words (a quarter GiB) for the largest picture accepted,
// where the border files are kilobytes. One thread at a time reads, decodes
// and fits one, so that the threads together stay within one picture's
// bound whatever the run; encoding the fitted frames, most of a game's
// work, goes on in both at once.
std::mutex gOnePictureAtATime;

// Reads, fits and dithers a game's picture once for every loader that shows
// the file as it is (a loader that makes frames of its own gets its own
// rendering), and encodes each loader's file.
EncodedGame EncodeGame(const LibraryGameFiles& game, const LibraryJob& job)
{
    EncodedGame encoded;
    try {
        std::vector<std::pair<HalfStepSplitter, BorderFrames>> rendered;
        std::vector<std::size_t> renderingOf;
        {
            const std::lock_guard lock(gOnePictureAtATime);
            TPicture picture;
            picture.LoadFromFileByContent(game.picture, ShownSizeFor(job.settings));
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
                renderingOf.push_back(static_cast<std::size_t>(made - rendered.begin()));
            }
        }
        for (std::size_t i = 0; i < job.loaders.size(); ++i)
            encoded.bytes.push_back(job.loaders[i]->encode(BorderForLoader(*job.loaders[i], rendered[renderingOf[i]].second)));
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
        // The threads start with the cleanup signals held back, and keep
        // them so: a signal always lands in the writing thread, which holds
        // it back only while a finished file takes its name.
        const BlockCleanupSignals inheritedByTheThreads;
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

namespace {

// A file's device and inode, for telling whether two names are one file.
using FileIdentity = std::pair<dev_t, ino_t>;

std::optional<FileIdentity> IdentityOf(const std::filesystem::path& file)
{
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

// Every check that can refuse the run, before anything is written: each
// file stays on the card, leads to none of the files the run reads or found,
// and replaces only a border of its loader's kind.
void CheckLibraryOutputs(const LibraryJob& job)
{
    const std::filesystem::path& sdRoot = *job.settings.sdRoot;
    std::map<FileIdentity, const ProtectedInput*> inputs;
    std::vector<ProtectedInput> gameFiles;
    gameFiles.reserve(job.games.size() * 2);
    for (const LibraryGameFiles& game : job.games) {
        gameFiles.push_back({"the game", game.rom});
        gameFiles.push_back({"the picture", game.picture});
    }
    for (const std::vector<ProtectedInput>* list : std::initializer_list<const std::vector<ProtectedInput>*>{&gameFiles, &job.protectedFiles}) {
        for (const ProtectedInput& input : *list) {
            if (const std::optional<FileIdentity> identity = IdentityOf(input.name))
                inputs.try_emplace(*identity, &input);
        }
    }
    for (const LibraryGameFiles& game : job.games) {
        for (std::size_t i = 0; i < job.loaders.size(); ++i) {
            const std::filesystem::path& file = game.files[i];
            CheckOnCard(file, sdRoot);
            if (const std::optional<FileIdentity> identity = IdentityOf(file)) {
                if (const auto found = inputs.find(*identity); found != inputs.end())
                    throw EFileError("Cannot replace file " + DisplayName(file) + " (it is the same file as " +
                                     found->second->role + " " + DisplayName(found->second->name) + ")");
            }
            CheckReplacesOnlyABorder(*job.loaders[i], file);
        }
    }
}

}  // namespace

std::vector<std::optional<std::string>> CheckLibraryPictures(const LibraryJob& job)
{
    std::vector<std::optional<std::string>> problems;
    problems.reserve(job.games.size());
    for (const LibraryGameFiles& game : job.games) {
        try {
            const std::lock_guard lock(gOnePictureAtATime);
            TPicture picture;
            picture.LoadFromFileByContent(game.picture, ShownSizeFor(job.settings));
            problems.emplace_back();
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& error) {
            problems.emplace_back(TextWithReason(error));
        }
    }
    return problems;
}

std::size_t RunLibraryJob(const LibraryJob& job, const std::function<void(std::size_t gamesDone)>& batchStarting)
{
    const std::filesystem::path& sdRoot = *job.settings.sdRoot;
    CheckLibraryOutputs(job);

    // One set of handlers for the whole run, never gone between batches.
    const CleanupSignalsForRun cleanupHandlers;
    std::set<std::string> swept;
    for (const LibraryGameFiles& game : job.games) {
        for (const std::filesystem::path& file : game.files) {
            if (!swept.insert(CardPathKey(file.parent_path())).second)
                continue;
            for (const std::filesystem::path& removed : RemoveLeftoverTemporaries(file.parent_path(), sdRoot)) {
                if (job.removedLeftover)
                    job.removedLeftover(removed);
            }
        }
    }

    // Files by their names as the card compares them, and as they were
    // named, in the order written.
    std::set<std::string> written;
    std::vector<std::filesystem::path> writtenFiles;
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
        std::vector<std::pair<std::string, std::unique_ptr<TOutputFile>>> batch;
        std::vector<std::filesystem::path> batchFiles;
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
                    const std::string key = CardPathKey(file);
                    if (written.contains(key) ||
                        std::any_of(batch.begin(), batch.end(), [&](const auto& b) { return b.first == key; }))
                        continue;
                    folders.MakeFor(file);
                    auto output = std::make_unique<TOutputFile>(file, inputs, TemporaryKind::Unnamed, sdRoot);
                    output->Append(encoded.bytes[i]);
                    batch.emplace_back(key, std::move(output));
                    batchFiles.push_back(file);
                }
            }
            // The batch's bytes go to disk together; each file then takes
            // its name once its own bytes are there.
            for (auto& [key, output] : batch)
                output->StartFlush();
            for (std::size_t f = 0; f < batch.size(); ++f) {
                batch[f].second->Commit();
                written.insert(batch[f].first);
                writtenFiles.push_back(batchFiles[f]);
            }
        } catch (const std::exception& error) {
            std::string complete;
            for (const std::filesystem::path& file : writtenFiles)
                complete += (complete.empty() ? "" : ", ") + DisplayName(file);
            throw Exception(TextWithReason(error) + " (while writing the borders of " +
                            DisplayName(job.games[std::min(game, to - 1)].rom) + "; the borders of the " +
                            std::to_string(gamesDone) + " games before " + (game == from ? "it" : "its batch") +
                            " are complete, " + std::to_string(written.size()) + " files" +
                            (complete.empty() ? "" : ": " + complete) + ")");
        }
        gamesDone = to;
    }
    folders.Keep();
    return written.size();
}

}  // namespace tamarell
