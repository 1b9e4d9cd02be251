/*
 * Runs the program through the shell with both its streams redirected into files of the current
 * folder, then turns the exit status and those files into a result. The limited run wraps the
 * plain one between lowering and restoring a process limit; the measured run starts the program
 * from a forked child, which sends the peak back over a pipe. The capture files have fixed names,
 * so two runs must not overlap in one folder.
 */
#include "tests/support/CliRun.h"

#include "tests/support/Fixtures.h"

#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace tamarell::test {
namespace {

// Must stay equal to the default argument in the header: RunCli compares the text to decide
// whether to read and remove the file.
constexpr char kDefaultOutput[] = "cli.out";
constexpr char kErrorOutput[] = "cli.err";

std::string TextOf(const char* name)
{
    const Bytes bytes = ReadFile(name);
    return std::string(bytes.begin(), bytes.end());
}

std::string CommandFor(const std::string& arguments, const std::string& standardOutput)
{
    // Only the program's path is quoted here; the arguments go in as they are, so a caller's own
    // quotes keep 'My Game.gba' one word.
    return std::string("'") + TAMARELL_CLI + "' " + arguments + " >" + standardOutput + " 2>" + kErrorOutput;
}

}  // namespace

CliResult RunCli(const std::string& arguments, const std::string& standardOutput)
{
    const int status = std::system(CommandFor(arguments, standardOutput).c_str());
    const bool ownOutput = standardOutput == kDefaultOutput;
    CliResult run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ownOutput ? TextOf(kDefaultOutput) : "",
                  TextOf(kErrorOutput)};
    if (ownOutput)
        std::filesystem::remove(kDefaultOutput);
    std::filesystem::remove(kErrorOutput);
    return run;
}

CliResult RunCliLimited(const std::string& arguments, int resource, unsigned long limit)
{
    // The shell that std::system starts inherits the limit; the limits this
    // process needs come back when it returns. (Reading the program's
    // output is within either limit.)
    struct rlimit previous {};
    if (::getrlimit(resource, &previous) != 0)
        return {-1, "", "getrlimit failed"};
    // Starting from a copy leaves the hard limit alone; once that is lowered, an unprivileged
    // process could not raise the soft limit back.
    struct rlimit lowered = previous;
    lowered.rlim_cur = limit;
    if (::setrlimit(resource, &lowered) != 0)
        return {-1, "", "setrlimit failed"};
    const CliResult run = RunCli(arguments);
    ::setrlimit(resource, &previous);
    return run;
}

CliResult RunCliMeasured(const std::string& arguments, std::uint64_t& peakBytes)
{
    // The shell and the program are children of a child of ours: its
    // children's high-water mark is the program's alone.
    peakBytes = 0;
    std::fflush(nullptr);
    int channel[2];
    if (::pipe(channel) != 0)
        return {-1, "", "pipe failed"};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        const int status = std::system(CommandFor(arguments, kDefaultOutput).c_str());
        rusage usage{};
        ::getrusage(RUSAGE_CHILDREN, &usage);
        const std::uint64_t peak = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;  // kilobytes
        // Exit code 255 is kept for a run that could not be measured or did not exit normally; the
        // parent turns it into -1.
        const bool sent = ::write(channel[1], &peak, sizeof peak) == static_cast<ssize_t>(sizeof peak);
        ::_exit(sent && WIFEXITED(status) ? WEXITSTATUS(status) : 255);
    }
    ::close(channel[1]);
    // With our write end closed, a child that dies before writing ends this read at once instead
    // of leaving it waiting.
    if (child < 0 || ::read(channel[0], &peakBytes, sizeof peakBytes) != static_cast<ssize_t>(sizeof peakBytes))
        peakBytes = 0;
    ::close(channel[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return {-1, "", "the measuring process was lost"};
    CliResult run{WIFEXITED(status) && WEXITSTATUS(status) != 255 ? WEXITSTATUS(status) : -1,
                  TextOf(kDefaultOutput), TextOf(kErrorOutput)};
    std::filesystem::remove(kDefaultOutput);
    std::filesystem::remove(kErrorOutput);
    return run;
}

}  // namespace tamarell::test
