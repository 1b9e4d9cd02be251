// Whole processes for the benchmarks that compare the command line with
// another program: each run's wall time and peak resident memory.
#pragma once

#include <string>
#include <vector>

namespace tamarell {

struct ProcessRun {
    bool ok = false;
    double seconds = 0;
    long peakKiB = 0;  // the process's largest resident set
};

// Runs `argv` (a program's full path first) to its end with its standard
// output discarded. Its peak is its own: this program's high-water mark is
// lowered to what it holds first, since a child carries it across exec.
ProcessRun RunProcess(std::vector<std::string> argv);

}  // namespace tamarell
