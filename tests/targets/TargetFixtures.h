// What the loader-target tests share: rasters to encode and a way to run
// the command line in the test's own folder.
#pragma once

#include "raster/BorderRaster.h"

#include <string>

namespace tamarell::test {

// Few colours (at most 192, black among them) in 16 x 16 blocks: every
// target keeps it exactly.
BorderRaster FewColourRaster();

// Smooth gradients with thousands of colours in the border strips: the
// palette targets must choose.
BorderRaster ManyColourRaster();

struct CliResult {
    int exitCode;
    std::string out;
    std::string err;
};
// Runs tamarell-cli with the arguments (shell words) in the current folder.
CliResult RunCli(const std::string& arguments);

}  // namespace tamarell::test
