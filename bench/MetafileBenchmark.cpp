// What the metafile painting budget stands for, measured again: for each slow
// metafile kept as a fuzz regression, how long the decoder takes to refuse
// it, and how long the most of it that the budget accepts takes to decode
// and to paint, beside clearing a picture of the same size. Run it on a new
// machine to check the budget's constants (docs/pictures.md, "Metafiles").
//
//   build/bin/tamarell-metafile-bench
//
// The accepted counterpart of a file is cut from the file itself: its first
// records, and of the first record the budget refuses, as many of its points
// as still pass (tools/MetafileCounterparts.h). This program times the core's
// rasterizer; the window's own painter, which the budget models, is timed on
// the same counterparts by tamarell-window-metafile-bench (ui/bench/).
#include "pictures/MetafileDecoder.h"
#include "pictures/metafile/Rasterizer.h"
#include "tools/MetafileCounterparts.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tamarell {
namespace {

void RegisterFile(const std::filesystem::path& path)
{
    const tools::Bytes slow = tools::ReadMetafile(path);
    const std::string name = path.parent_path().filename().string() + "/" + path.filename().string();
    if (slow.empty() || tools::MetafileAccepted(slow)) {
        // Only files the budget refuses belong here.
        benchmark::RegisterBenchmark(("Refuse/" + name).c_str(), [](benchmark::State& state) {
            state.SkipWithError("not refused by the decoder");
        });
        return;
    }
    benchmark::RegisterBenchmark(("Refuse/" + name).c_str(), [slow](benchmark::State& state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(tools::MetafileAccepted(slow));
    })->Unit(benchmark::kMicrosecond);

    const tools::MetafileCounterpart counterpart = tools::AcceptedCounterpart(slow);
    const auto metafile = std::shared_ptr<TMetafile>(DecodeMetafile(counterpart.file));
    const std::string label = counterpart.label;
    benchmark::RegisterBenchmark(("DecodeAccepted/" + name).c_str(), [counterpart](benchmark::State& state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(DecodeMetafile(counterpart.file));
        state.SetLabel(counterpart.label);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("PaintAcceptedCore/" + name).c_str(), [metafile, label](benchmark::State& state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(RenderMetafile(*metafile, metafile->Width(), metafile->Height()));
        state.SetLabel(label + ", " + std::to_string(metafile->Width()) + " x " + std::to_string(metafile->Height()));
    })->Unit(benchmark::kMillisecond);
}

// The baseline: a picture of this size cleared.
void BM_ClearCore(benchmark::State& state)
{
    const TMetafile empty(static_cast<int>(state.range(0)), static_cast<int>(state.range(0)), true, {});
    for (auto _ : state)
        benchmark::DoNotOptimize(RenderMetafile(empty, empty.Width(), empty.Height()));
}
BENCHMARK(BM_ClearCore)->Arg(8192)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tamarell

int main(int argc, char** argv)
{
    try {
        for (const auto& file : tamarell::tools::SlowMetafiles(TAMARELL_REGRESSIONS))
            tamarell::RegisterFile(file);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
