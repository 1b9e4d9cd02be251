// How long "Create" takes against plain file I/O of the same size, and how
// long capturing the raster takes.
//
//   build/bin/tamarell-bench
#include "builder/BorderCartridge.h"
#include "platform/FileRoutines.h"
#include "platform/Picture.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempFolder.h"
#include "platform/SampleFrame.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

namespace tamarell {
namespace {

// A template of `bytes` with an image marker, written to kestrin.dat in a
// temporary folder, with a loader beside it.
class BuildFolder {
public:
    explicit BuildFolder(std::size_t bytes)
    {
        test::WriteFile(kTemplateFileName, test::MakeTemplate(bytes, {0x200}));
        test::WriteFile(kLoaderFileName, Bytes(156, 0x11));
        outputBytes = 2 * ((bytes & ~std::size_t{3}) + 4);
    }
    test::TempFolder folder;
    std::size_t outputBytes = 0;
};

TImage SampleFrame()
{
    TImage image;
    image.Picture.LoadFromBytes("bmp", SampleFrameBmp());
    return image;
}

void BM_BuildBorderCartridge(benchmark::State& state)
{
    BuildFolder folder(static_cast<std::size_t>(state.range(0)));
    const TImage picture = SampleFrame();
    for (auto _ : state)
        BuildBorderCartridge(picture);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * folder.outputBytes));
}

// The least any build must do: read the template twice and write as many
// bytes as the output holds, here with `write`.
template <typename Write>
void ReadTwiceWriteOnce(benchmark::State& state, Write write)
{
    BuildFolder folder(static_cast<std::size_t>(state.range(0)));
    // One output buffer for all runs: the baseline pays for no allocation
    // beyond the two reads.
    Bytes output(folder.outputBytes);
    for (auto _ : state) {
        const Bytes first = ReadWholeFile(kTemplateFileName, kMaxTemplateFileBytes);
        const Bytes second = ReadWholeFile(kTemplateFileName, kMaxTemplateFileBytes);
        std::copy(first.begin(), first.end(), output.begin());
        std::copy(second.begin(), second.end(), output.begin() + static_cast<std::ptrdiff_t>(output.size() / 2));
        write(output);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * folder.outputBytes));
}

// With the same durable write the build uses.
void BM_BaselineReadTwiceWriteOnce(benchmark::State& state)
{
    ReadTwiceWriteOnce(state, [](const Bytes& bytes) { WriteFileReplacing(kOutputFileName, bytes); });
}

// Without flushing to disk, to show what the durable write costs.
void BM_BaselineReadTwiceWriteOnceUnflushed(benchmark::State& state)
{
    ReadTwiceWriteOnce(state, [](const Bytes& bytes) {
        std::FILE* out = std::fopen(kOutputFileName, "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    });
}

void BM_AssembleInMemory(benchmark::State& state)
{
    const Bytes templ = test::MakeTemplate(static_cast<std::size_t>(state.range(0)), {0x200});
    const Bytes loader(156, 0x11);
    const BorderRaster raster = CaptureBorderRaster(SampleFrame());
    for (auto _ : state)
        benchmark::DoNotOptimize(AssembleBorderCartridge(templ, loader, raster).data());
}

void BM_CaptureBorderRaster(benchmark::State& state)
{
    const TImage picture = SampleFrame();
    for (auto _ : state)
        benchmark::DoNotOptimize(CaptureBorderRaster(picture).data());
}

constexpr std::int64_t kSmallTemplate = 256 << 10;
constexpr std::int64_t kLargeTemplate = 16 << 20;

BENCHMARK(BM_BaselineReadTwiceWriteOnce)->Arg(kSmallTemplate)->Arg(kLargeTemplate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildBorderCartridge)->Arg(kSmallTemplate)->Arg(kLargeTemplate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineReadTwiceWriteOnceUnflushed)->Arg(kSmallTemplate)->Arg(kLargeTemplate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssembleInMemory)->Arg(kSmallTemplate)->Arg(kLargeTemplate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureBorderRaster)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tamarell

BENCHMARK_MAIN();
