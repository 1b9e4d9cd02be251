// How long "Create" takes against copying the template twice to disk, and how
// much memory it needs, for templates of 256 KiB and 16 MiB.
//
//   build/bin/tamarell-bench
//
// BM_CommandLineAgainstCatSync is the figure the README quotes: whole
// processes, each iteration running `cat kestrin.dat kestrin.dat > out &&
// sync out` through the shell and then `tamarell-cli`, interleaved so that
// both see the same machine. Its time is the command line's; its counters
// give the baseline's time, the ratio of the two over the whole run, and the
// command line's peak resident memory. BM_BuildAgainstCatSyncInProcess is
// the same comparison inside one process; the rest time parts of a build.
#include "builder/BorderCartridge.h"
#include "job/BorderJob.h"
#include "files/FileRoutines.h"
#include "pictures/Picture.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempFolder.h"
#include "pictures/SampleFrame.h"
#include "bench/ProcessRun.h"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace tamarell {
namespace {

constexpr char kBaselineOutput[] = "cat.out";
// What cat reads and writes at a time.
constexpr std::size_t kCatBufferBytes = std::size_t{128} << 10;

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

// --- Whole processes -----------------------------------------------------------

void BM_CommandLineAgainstCatSync(benchmark::State& state)
{
    BuildFolder folder(static_cast<std::size_t>(state.range(0)));
    const std::string baseline =
        std::string("cat ") + kTemplateFileName + " " + kTemplateFileName + " > " + kBaselineOutput + " && sync " +
        kBaselineOutput;
    // Both peaks include what this program held when it started them.
    RunPaired(state, "cat_sync", {"/bin/sh", "-c", baseline}, {TAMARELL_CLI}, "the baseline or tamarell-cli failed");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * folder.outputBytes));
}

// --- In one process ---------------------------------------------------------------

// What `cat kestrin.dat kestrin.dat > out && sync out` does, without
// starting the processes: the template read and written twice through a
// buffer, then flushed to disk. False when any call fails.
bool CatSyncInProcess(std::vector<char>& buffer)
{
    const int out = ::open(kBaselineOutput, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    bool ok = out >= 0;
    for (int copy = 0; copy < 2 && ok; ++copy) {
        const int in = ::open(kTemplateFileName, O_RDONLY | O_CLOEXEC);
        ok = in >= 0;
        for (ssize_t got = 1; ok && got > 0;) {
            got = ::read(in, buffer.data(), buffer.size());
            ok = got >= 0 && ::write(out, buffer.data(), static_cast<std::size_t>(got)) == got;
        }
        if (in >= 0)
            ::close(in);
    }
    ok = ok && ::fsync(out) == 0;
    if (out >= 0)
        ok = ::close(out) == 0 && ok;
    return ok;
}

// The same comparison without the processes: each iteration copies as cat
// and sync would, then builds; the time is the build's.
void BM_BuildAgainstCatSyncInProcess(benchmark::State& state)
{
    BuildFolder folder(static_cast<std::size_t>(state.range(0)));
    const TImage picture = SampleFrame();
    std::vector<char> buffer(kCatBufferBytes);
    double catSeconds = 0;
    double buildSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!CatSyncInProcess(buffer)) {
            state.SkipWithError("the baseline's copy failed");
            break;
        }
        const auto middle = std::chrono::steady_clock::now();
        RunBorderJob(BorderSettings{}, picture.Picture);
        const auto end = std::chrono::steady_clock::now();
        catSeconds += std::chrono::duration<double>(middle - start).count();
        buildSeconds += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(std::chrono::duration<double>(end - middle).count());
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["cat_sync_ms"] = runs > 0 ? 1000 * catSeconds / runs : 0;
    state.counters["ratio"] = catSeconds > 0 ? buildSeconds / catSeconds : 0;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * folder.outputBytes));
}

void BM_AssembleInMemory(benchmark::State& state)
{
    const Bytes templ = test::MakeTemplate(static_cast<std::size_t>(state.range(0)), {0x200});
    const Bytes loader(156, 0x11);
    const BorderRaster raster = CaptureBorderRaster(SampleFrame().Picture);
    for (auto _ : state)
        benchmark::DoNotOptimize(AssembleBorderCartridge(templ, loader, raster).data());
}

void BM_CaptureBorderRaster(benchmark::State& state)
{
    const TImage picture = SampleFrame();
    for (auto _ : state)
        benchmark::DoNotOptimize(CaptureBorderRaster(picture.Picture).data());
}

constexpr std::int64_t kSmallTemplate = 256 << 10;
// The largest template whose output fits the cartridge window: 16 MiB less a byte.
constexpr std::int64_t kLargeTemplate = kMaxTemplateBytes;

// Whole processes vary with the machine's load: several repetitions, and the
// medians compared.
void AgainstTheBaseline(benchmark::internal::Benchmark* b)
{
    b->Arg(kSmallTemplate)
        ->Arg(kLargeTemplate)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->MinTime(1.0)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
}
BENCHMARK(BM_CommandLineAgainstCatSync)->Apply(AgainstTheBaseline);
BENCHMARK(BM_BuildAgainstCatSyncInProcess)->Apply(AgainstTheBaseline);
BENCHMARK(BM_AssembleInMemory)->Arg(kSmallTemplate)->Arg(kLargeTemplate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureBorderRaster)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tamarell

BENCHMARK_MAIN();
