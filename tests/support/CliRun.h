// Running tamarell-cli as a user would, for the tests of the command line
// and of what it writes.
#pragma once

#include <cstdint>
#include <string>

namespace tamarell::test {

struct CliResult {
    int exitCode;     // -1 when the program did not exit normally
    std::string out;  // its standard output, when that went to the default file
    std::string err;  // its standard error
};

// Runs tamarell-cli with `arguments` (shell words, quoted as the shell
// wants) in the current folder. Its standard output goes to the file
// `standardOutput`; the default one is read into `out` and removed, any
// other (say /dev/full) is left as it is and `out` stays empty.
CliResult RunCli(const std::string& arguments, const std::string& standardOutput = "cli.out");

// RunCli with the soft limit of `resource` (RLIMIT_NOFILE, RLIMIT_FSIZE)
// lowered to `limit` for the program alone, as `ulimit` would set it.
CliResult RunCliLimited(const std::string& arguments, int resource, unsigned long limit);

// RunCli, and the most resident memory the program held, in bytes (measured
// in a child of this process, so that earlier runs do not count).
CliResult RunCliMeasured(const std::string& arguments, std::uint64_t& peakBytes);

}  // namespace tamarell::test
