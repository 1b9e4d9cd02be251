#include "tests/support/CliRun.h"

#include "tests/support/Fixtures.h"

#include <cstdlib>
#include <filesystem>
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

}  // namespace tamarell::test
