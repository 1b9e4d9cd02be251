// The metafile painting budget's figures for the window's own painter, which
// the budget models: for each slow metafile kept as a fuzz regression, the
// most of it that the budget accepts painted at its full size, beside
// clearing a picture of the same size. tamarell-metafile-bench (bench/)
// times the core's rasterizer and the decoder on the same counterparts.
//
//   build/bin/tamarell-window-metafile-bench
#include "pictures/MetafileDecoder.h"
#include "tools/MetafileCounterparts.h"
#include "ui/toolkit/GraphicImage.h"

#include <QGuiApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

namespace tamarell {
namespace {

void RegisterFile(const std::filesystem::path& path)
{
    const tools::Bytes slow = tools::ReadMetafile(path);
    const std::string name = path.parent_path().filename().string() + "/" + path.filename().string();
    if (slow.empty() || tools::MetafileAccepted(slow)) {
        // Only files the budget refuses belong here.
        benchmark::RegisterBenchmark(("PaintAcceptedWindow/" + name).c_str(), [](benchmark::State& state) {
            state.SkipWithError("not refused by the decoder");
        });
        return;
    }
    const tools::MetafileCounterpart counterpart = tools::AcceptedCounterpart(slow);
    const auto metafile = std::shared_ptr<TMetafile>(DecodeMetafile(counterpart.file));
    const std::string label = counterpart.label;
    benchmark::RegisterBenchmark(("PaintAcceptedWindow/" + name).c_str(), [metafile, label](benchmark::State& state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(GraphicImage(metafile.get()));
        state.SetLabel(label);
    })->Unit(benchmark::kMillisecond);
}

// The baseline: a picture of this size cleared.
void BM_ClearWindow(benchmark::State& state)
{
    const TMetafile empty(static_cast<int>(state.range(0)), static_cast<int>(state.range(0)), true, {});
    for (auto _ : state)
        benchmark::DoNotOptimize(GraphicImage(&empty));
}
BENCHMARK(BM_ClearWindow)->Arg(8192)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tamarell

int main(int argc, char** argv)
{
    // The painter needs the application's fonts and image formats, not a screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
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
