// The command line's loader targets: --target, --game, --sd-root and --check.
#pragma once

#include "cli/Options.h"
#include "platform/Picture.h"

namespace tamarell::cli {

// Writes options.target's border file for the picture: to --output, else to
// the loader's own name (one file per --game), under --sd-root in the
// loader's folder (created as needed). Every game is read before anything is
// written; each file is replaced only by a complete new one, and never the
// picture, a game or another output.
int WriteLoaderBorders(const TPicture& picture, const Options& options);

// Prints, for each loader, whether it would show the file and which rule it
// breaks if not. kExitSuccess when a loader that the file's name and folder
// point to would show it, else kExitBuildFailed.
int CheckBorderFile(const std::filesystem::path& file);

}  // namespace tamarell::cli
