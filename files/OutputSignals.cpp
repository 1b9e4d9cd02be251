#include "files/OutputSignals.h"

#include <array>
#include <climits>
#include <cstring>
#include <unistd.h>

namespace tamarell {
namespace {

// The signals that end the program while a named temporary file exists;
// each removes it first.
constexpr std::array kCleanupSignals{SIGINT, SIGTERM, SIGHUP};

// The one named temporary file the cleanup handler removes. A fixed buffer,
// because the handler may use only async-signal-safe calls.
char gTemporaryPath[PATH_MAX] = {};
std::array<bool, kCleanupSignals.size()> gHandlerInstalled = {};

extern "C" void RemoveTemporaryAndEnd(int signal)
{
    if (gTemporaryPath[0] != '\0')
        ::unlink(gTemporaryPath);
    // The handler was installed only over the default action: end the
    // program as that signal would have, once this handler returns.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

}  // namespace

void WatchTemporary(const std::string& path)
{
    if (gTemporaryPath[0] != '\0' || path.size() >= sizeof gTemporaryPath)
        return;
    std::memcpy(gTemporaryPath, path.c_str(), path.size() + 1);
    for (std::size_t i = 0; i < kCleanupSignals.size(); ++i) {
        struct sigaction previous {};
        if (::sigaction(kCleanupSignals[i], nullptr, &previous) != 0 || previous.sa_handler != SIG_DFL)
            continue;
        struct sigaction action {};
        action.sa_handler = RemoveTemporaryAndEnd;
        sigemptyset(&action.sa_mask);
        gHandlerInstalled[i] = ::sigaction(kCleanupSignals[i], &action, nullptr) == 0;
    }
}

void UnwatchTemporary(const std::string& path)
{
    if (path != gTemporaryPath)
        return;
    for (std::size_t i = 0; i < kCleanupSignals.size(); ++i) {
        if (gHandlerInstalled[i])
            ::signal(kCleanupSignals[i], SIG_DFL);
        gHandlerInstalled[i] = false;
    }
    gTemporaryPath[0] = '\0';
}

BlockCleanupSignals::BlockCleanupSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kCleanupSignals)
        sigaddset(&set, signal);
    blocked_ = ::sigprocmask(SIG_BLOCK, &set, &previous_) == 0;
}

BlockCleanupSignals::~BlockCleanupSignals()
{
    if (blocked_)
        ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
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
