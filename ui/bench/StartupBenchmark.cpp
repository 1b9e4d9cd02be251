// Start-up: from process start until the window is shown and painted, on the
// offscreen platform. Each iteration runs a whole program that ends after its
// first paint: Tamarell's own start-up (the probe build of the program), the
// baseline, a bare Qt program showing an empty window of the same size, and
// the window's text alone in bare Qt (StartupTextBaseline.cpp), which shows
// how much of the difference the toolkit's text takes. Compare the lines of
// one run; the goal is at most 1.25 times the bare window (bench/SpeedTable.cpp).
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

// Runs the program to its end with its output discarded; false when it
// could not be started or did not exit with 0.
bool RunProgram(const char* program)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        if (variable.rfind("QT_QPA_PLATFORM=", 0) != 0)
            environment.push_back(variable);
    }
    environment.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(program), nullptr};
    pid_t child = 0;
    const int started = posix_spawn(&child, program, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return false;
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void StartUp(benchmark::State& state, const char* program)
{
    for (auto _ : state) {
        if (!RunProgram(program)) {
            state.SkipWithError("the program did not start, paint and exit cleanly");
            break;
        }
    }
}

}  // namespace

// Whole processes vary with the machine's load: several repetitions of each,
// interleaved (see main), and the medians compared.
BENCHMARK_CAPTURE(StartUp, BareQtWindow, TAMARELL_STARTUP_BASELINE)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(StartUp, WindowTextAloneInBareQt, TAMARELL_STARTUP_TEXT_BASELINE)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(StartUp, Tamarell, TAMARELL_STARTUP_PROBE)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    // Interleave the repetitions of the two programs so that a change in the
    // machine's load falls on both alike; a flag on the command line still wins.
    std::vector<char*> arguments(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave);
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
