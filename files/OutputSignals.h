// The signals an output file minds. A named temporary file is removed when
// SIGINT, SIGTERM or SIGHUP ends the program, and a write past the file-size
// limit is reported instead of ending it.
#pragma once

#include <csignal>
#include <cstddef>
#include <string>

namespace tamarell {

// How many named temporary files can be watched at once. A run writes its
// outputs one after another, so it holds one or two.
inline constexpr std::size_t kMaxWatchedTemporaries = 64;

// Removes `path` if a cleanup signal arrives before UnwatchTemporary, with
// every other path watched then. Only signals that would have ended the
// program are watched: one that is ignored or handled by the program stays
// as it is. False, and nothing watched, when kMaxWatchedTemporaries files
// are watched already or the path is too long to keep.
bool WatchTemporary(const std::string& path);
// Stops watching `path`; once no file is watched, the signals get their
// default action back.
void UnwatchTemporary(const std::string& path);

// Keeps the cleanup handlers installed for as long as it lives, whatever
// files are watched meanwhile: a run that writes many files one batch after
// another holds one, so that no moment between two batches is left without
// them. The handlers still act only on files watched when a signal comes.
class CleanupSignalsForRun {
public:
    CleanupSignalsForRun();
    ~CleanupSignalsForRun();
    CleanupSignalsForRun(const CleanupSignalsForRun&) = delete;
    CleanupSignalsForRun& operator=(const CleanupSignalsForRun&) = delete;
};

// Holds back the cleanup signals in the calling thread for the few calls that give a finished file
// a temporary name and rename it over the target: a signal arriving then is
// delivered once the name is gone. A thread started while one is alive
// starts with the signals held back for all its life: a run starts its
// threads so, and a signal then always lands in the thread that writes,
// which holds it back where it must.
class BlockCleanupSignals {
public:
    BlockCleanupSignals();
    ~BlockCleanupSignals();
    BlockCleanupSignals(const BlockCleanupSignals&) = delete;
    BlockCleanupSignals& operator=(const BlockCleanupSignals&) = delete;

private:
    sigset_t previous_;
    bool blocked_ = false;
};

// A write past a file-size limit raises SIGXFSZ, whose default action ends
// the program without a word. Ignored, the write fails with EFBIG instead
// and is reported like a full disk. The disposition comes back afterwards;
// a program that handles or ignores the signal itself is left alone.
class IgnoreFileSizeSignal {
public:
    IgnoreFileSizeSignal();
    ~IgnoreFileSizeSignal();
    IgnoreFileSizeSignal(const IgnoreFileSizeSignal&) = delete;
    IgnoreFileSizeSignal& operator=(const IgnoreFileSizeSignal&) = delete;

private:
    bool changed_ = false;
};

}  // namespace tamarell
