// The signals an output file minds. A named temporary file is removed when
// SIGINT, SIGTERM or SIGHUP ends the program, and a write past the file-size
// limit is reported instead of ending it.
#pragma once

#include <csignal>
#include <string>

namespace tamarell {

// Removes `path` if a cleanup signal arrives before UnwatchTemporary. Only
// signals that would have ended the program are watched: one that is
// ignored or handled by the program stays as it is. One file is watched at
// a time, which is as many as a build makes.
void WatchTemporary(const std::string& path);
// Stops watching `path`; the signals get their default action back.
void UnwatchTemporary(const std::string& path);

// Holds back the cleanup signals for the few calls that give a finished file
// a temporary name and rename it over the target: a signal arriving then is
// delivered once the name is gone.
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
