// The command line's options: one table that both the parser and --help
// come from. A new option is one row of kOptions in Options.cpp and, where it
// carries a setting, one field here.
#pragma once

#include "builder/BorderCartridge.h"
#include "raster/Dither.h"
#include "raster/Resample.h"
#include "targets/LoaderTargets.h"

#include <optional>
#include <string>
#include <vector>

namespace tamarell::cli {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitBuildFailed = 1;
inline constexpr int kExitUsage = 2;

struct Options {
    CartridgeFiles files;
    std::optional<std::string> picture;
    bool verbose = false;
    // The conversion of any picture kind: on when fit or dither is given.
    std::optional<FitMode> fit;
    std::optional<TColor> background;
    std::optional<DitherMode> dither;
    std::optional<std::filesystem::path> preview;
    int previewScale = 1;
    bool previewScaleGiven = false;
    bool outputGiven = false;
    // A loader's border file instead of the cartridge: nullptr for the
    // cartridge.
    const LoaderTarget* target = nullptr;
    std::vector<std::filesystem::path> games;
    std::optional<std::filesystem::path> sdRoot;
    std::optional<std::string> theme;
    // --check: the file to judge; nothing is built.
    std::optional<std::filesystem::path> check;

    int frames = 1;  // 2: two frames whose average is the picture

    bool Converts() const { return fit || dither || frames == 2 || target; }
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

// The --help text, made from the option table.
std::string UsageText();

}  // namespace tamarell::cli
