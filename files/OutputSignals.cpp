#include "files/OutputSignals.h"

#include <array>
#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <unistd.h>

namespace tamarell {
namespace {

// The signals that end the program while a named temporary file exists;
// each removes every one first.
constexpr std::array kCleanupSignals{SIGINT, SIGTERM, SIGHUP};

// The named temporary files the cleanup handler removes, in fixed buffers,
// because the handler may use only async-signal-safe calls. A slot is
// free, being filled (the handler skips it), or holding a path to remove.
enum SlotState : int { kFree, kFilling, kHeld };
struct Slot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX] = {};
};
std::array<Slot, kMaxWatchedTemporaries> gSlots;
// How many slots hold a path, and how many runs hold the handlers: they are
// installed while either is above zero. Changed under the mutex, never in
// the handler.
std::mutex gHandlersMutex;
int gWatched = 0;
int gRunsHolding = 0;
std::array<bool, kCleanupSignals.size()> gHandlerInstalled = {};

static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slots' states");

extern "C" void RemoveTemporariesAndEnd(int signal)
{
    for (Slot& slot : gSlots) {
        if (slot.state.load() == kHeld)
            ::unlink(slot.path);
    }
    // The handler was installed only over the default action: end the
    // program as that signal would have, once this handler returns.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void InstallHandlers()
{
    for (std::size_t i = 0; i < kCleanupSignals.size(); ++i) {
        struct sigaction previous {};
        if (::sigaction(kCleanupSignals[i], nullptr, &previous) != 0 || previous.sa_handler != SIG_DFL)
            continue;
        struct sigaction action {};
        action.sa_handler = RemoveTemporariesAndEnd;
        sigemptyset(&action.sa_mask);
        // One cleanup signal arriving during another's removals waits.
        for (int other : kCleanupSignals)
            sigaddset(&action.sa_mask, other);
        gHandlerInstalled[i] = ::sigaction(kCleanupSignals[i], &action, nullptr) == 0;
    }
}

void RemoveHandlers()
{
    for (std::size_t i = 0; i < kCleanupSignals.size(); ++i) {
        if (gHandlerInstalled[i])
            ::signal(kCleanupSignals[i], SIG_DFL);
        gHandlerInstalled[i] = false;
    }
}

}  // namespace

bool WatchTemporary(const std::string& path)
{
    if (path.size() >= PATH_MAX)
        return false;
    for (Slot& slot : gSlots) {
        int expected = kFree;
        if (!slot.state.compare_exchange_strong(expected, kFilling))
            continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.state.store(kHeld);
        const std::lock_guard lock(gHandlersMutex);
        if (gWatched++ == 0 && gRunsHolding == 0)
            InstallHandlers();
        return true;
    }
    return false;
}

void UnwatchTemporary(const std::string& path)
{
    for (Slot& slot : gSlots) {
        if (slot.state.load() != kHeld || path != slot.path)
            continue;
        slot.state.store(kFree);
        const std::lock_guard lock(gHandlersMutex);
        if (--gWatched == 0 && gRunsHolding == 0)
            RemoveHandlers();
        return;
    }
}

CleanupSignalsForRun::CleanupSignalsForRun()
{
    const std::lock_guard lock(gHandlersMutex);
    if (gRunsHolding++ == 0 && gWatched == 0)
        InstallHandlers();
}

CleanupSignalsForRun::~CleanupSignalsForRun()
{
    const std::lock_guard lock(gHandlersMutex);
    if (--gRunsHolding == 0 && gWatched == 0)
        RemoveHandlers();
}

BlockCleanupSignals::BlockCleanupSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kCleanupSignals)
        sigaddset(&set, signal);
    blocked_ = ::pthread_sigmask(SIG_BLOCK, &set, &previous_) == 0;
}

BlockCleanupSignals::~BlockCleanupSignals()
{
    if (blocked_)
        ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

IgnoreFileSizeSignal::IgnoreFileSizeSignal()
{
    struct sigaction previous {};
    if (::sigaction(SIGXFSZ, nullptr, &previous) == 0 && previous.sa_handler == SIG_DFL)
        changed_ = ::signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
}

IgnoreFileSizeSignal::~IgnoreFileSizeSignal()
{
    if (changed_)
        ::signal(SIGXFSZ, SIG_DFL);
}

}  // namespace tamarell
