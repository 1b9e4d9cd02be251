// How much memory a piece of work takes at its peak, measured in a child
// process so that what the test program held before (and the high-water mark
// of earlier tests) does not hide it.
#pragma once

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>

namespace tamarell::test {

// The resident memory this process holds now, in bytes.
inline std::uint64_t ResidentBytes()
{
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0, resident = 0;
    if (statm) {
        if (std::fscanf(statm, "%lu %lu", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return std::uint64_t{resident} * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

struct PeakResult {
    bool finished = false;    // the work returned true, without an exception
    std::uint64_t grew = 0;   // the child's peak resident memory past what it started with
};

// Runs `work` in a child process and reports its peak resident memory above
// what the child held when the work began. A child starts with its parent's
// high-water mark, so the child lowers it to what it holds first.
inline PeakResult PeakMemoryOf(const std::function<bool()>& work)
{
    std::fflush(nullptr);
    int channel[2];
    if (pipe(channel) != 0) {
        ADD_FAILURE() << "cannot make a pipe";
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        if (std::FILE* reset = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", reset);
            std::fclose(reset);
        }
        const std::uint64_t before = ResidentBytes();
        bool ok = false;
        try {
            ok = work();
        } catch (...) {
        }
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const std::uint64_t peak = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;  // kilobytes
        const std::uint64_t grew = peak > before ? peak - before : 0;
        const bool sent = write(channel[1], &grew, sizeof grew) == static_cast<ssize_t>(sizeof grew);
        _exit(ok && sent ? 0 : 1);
    }
    close(channel[1]);
    PeakResult result;
    int status = 0;
    if (child < 0 || read(channel[0], &result.grew, sizeof result.grew) != static_cast<ssize_t>(sizeof result.grew))
        ADD_FAILURE() << "the child process reported nothing";
    close(channel[0]);
    if (child > 0 && waitpid(child, &status, 0) == child)
        result.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

inline constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

}  // namespace tamarell::test
