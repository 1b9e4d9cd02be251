// The command line's options: one table that both the parser and --help
// come from. A new option is one row of kOptions in Options.cpp and, where it
// carries a setting, one field here.
#pragma once

#include "job/BorderRequest.h"

#include <optional>
#include <string>
#include <vector>

namespace tamarell::cli {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitBuildFailed = 1;
inline constexpr int kExitUsage = 2;

struct Options {
    // The border job the options describe; its picture is the one named.
    BorderSettings job;
    bool verbose = false;
    // --check: the file to judge; nothing is built.
    std::optional<std::filesystem::path> check;
    // --target's loaders when it names several (job.target is the first).
    std::vector<const LoaderTarget*> targets;
    // --game-art: the folder of pictures for every game on the card.
    std::optional<std::filesystem::path> gameArt;
};

// What the arguments ask for: a build with these options, or an exit at
// once (after --help, --version or a usage error, already reported).
struct ParsedArguments {
    Options options;
    std::optional<int> exitCode;
};

// Parses the arguments. `defaults` holds the files used when none are named.
// GNU forms are accepted: --output FILE, --output=FILE, -o FILE, -oFILE,
// unambiguous abbreviations of long names, and "--" before a picture whose
// name starts with "-".
ParsedArguments ParseArguments(int argc, char** argv, const CartridgeFiles& defaults);

// The one request the options ask for (--check aside): the command line
// maps its words to it and nothing more.
BorderRequest RequestOf(const Options& options);

// The --help text, made from the option table.
std::string UsageText();

}  // namespace tamarell::cli
