// Whole processes for the benchmarks that compare the command line with
// another program: each run's wall time and peak resident memory.
#pragma once

#include <benchmark/benchmark.h>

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

// Each iteration of `state` runs `baseline` and then `ours`, interleaved so
// that both see the same machine; the iteration's time is ours. Sets the
// counters `NAME_ms` (the baseline's mean time), `ratio` (ours over the
// baseline's, over the whole run), `peak_MiB` and `NAME_peak_MiB` (the
// largest resident memory of each). A run that fails stops the benchmark
// with `failure`.
void RunPaired(benchmark::State& state, const std::string& name, const std::vector<std::string>& baseline,
               const std::vector<std::string>& ours, const std::string& failure);

}  // namespace tamarell
