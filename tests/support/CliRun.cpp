#include "tests/support/CliRun.h"

#include "tests/support/Fixtures.h"

#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>

namespace tamarell::test {
namespace {

constexpr char kDefaultOutput[] = "cli.out";
constexpr char kErrorOutput[] = "cli.err";

std::string TextOf(const char* name)
{
    const Bytes bytes = ReadFile(name);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

CliResult RunCli(const std::string& arguments, const std::string& standardOutput)
{
    const std::string command = std::string("'") + TAMARELL_CLI + "' " + arguments + " >" + standardOutput + " 2>" +
                                kErrorOutput;
    const int status = std::system(command.c_str());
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
    struct rlimit lowered = previous;
    lowered.rlim_cur = limit;
    if (::setrlimit(resource, &lowered) != 0)
        return {-1, "", "setrlimit failed"};
    const CliResult run = RunCli(arguments);
    ::setrlimit(resource, &previous);
    return run;
}

}  // namespace tamarell::test
