// The slow metafiles kept as fuzz regressions, and the most of each that the
// painting budget accepts, cut from the file itself: what the metafile
// benchmarks (the core's painter in bench/, the window's in ui/bench/) time.
#pragma once

#include "tools/ByteWriter.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tamarell::tools {

// The files named "slow-*" under `regressions`/emf and `regressions`/wmf, in
// name order. Throws std::runtime_error "Cannot list FOLDER: REASON" when a
// folder cannot be listed.
std::vector<std::filesystem::path> SlowMetafiles(const std::filesystem::path& regressions);

// The whole file, or nothing when it cannot be read.
Bytes ReadMetafile(const std::filesystem::path& path);

// Whether the core's decoder accepts the file, its painting budget included.
bool MetafileAccepted(const Bytes& file);

struct MetafileCounterpart {
    Bytes file;
    std::string label;  // how much of the slow file it keeps
};

// The most of `slow` that the budget accepts: its header, its first records,
// then as many points of the next record as still pass, and an end record.
MetafileCounterpart AcceptedCounterpart(const Bytes& slow);

}  // namespace tamarell::tools
