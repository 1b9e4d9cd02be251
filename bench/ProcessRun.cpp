#include "bench/ProcessRun.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace tamarell {
namespace {

// Lowers this process's high-water mark of resident memory to what it holds
// now. A child starts as this process's copy and carries its mark across
// exec, so without this the child's peak would be this program's own
// largest, from writing the 16 MiB template. Memory the allocator kept
// from freed buffers goes back first.
void ResetPeakMemory()
{
    malloc_trim(0);
    if (std::FILE* reset = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", reset);
        std::fclose(reset);
    }
}

}  // namespace

ProcessRun RunProcess(std::vector<std::string> argv)
{
    ResetPeakMemory();
    std::vector<char*> args;
    for (std::string& arg : argv)
        args.push_back(arg.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ProcessRun run;
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int started = posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return run;
    int status = 0;
    struct rusage usage {};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR)
            return run;
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.peakKiB = usage.ru_maxrss;
    return run;
}

void RunPaired(benchmark::State& state, const std::string& name, const std::vector<std::string>& baseline,
               const std::vector<std::string>& ours, const std::string& failure)
{
    double baselineSeconds = 0, oursSeconds = 0;
    long baselinePeakKiB = 0, peakKiB = 0;
    for (auto _ : state) {
        const ProcessRun other = RunProcess(baseline);
        const ProcessRun run = RunProcess(ours);
        if (!other.ok || !run.ok) {
            state.SkipWithError(failure.c_str());
            break;
        }
        baselineSeconds += other.seconds;
        oursSeconds += run.seconds;
        peakKiB = std::max(peakKiB, run.peakKiB);
        baselinePeakKiB = std::max(baselinePeakKiB, other.peakKiB);
        state.SetIterationTime(run.seconds);
    }
    constexpr double kKiBInMiB = 1024;
    const double runs = static_cast<double>(state.iterations());
    state.counters[name + "_ms"] = runs > 0 ? 1000 * baselineSeconds / runs : 0;
    state.counters["ratio"] = baselineSeconds > 0 ? oursSeconds / baselineSeconds : 0;
    state.counters["peak_MiB"] = static_cast<double>(peakKiB) / kKiBInMiB;
    state.counters[name + "_peak_MiB"] = static_cast<double>(baselinePeakKiB) / kKiBInMiB;
}

}  // namespace tamarell
