// How long a whole library takes: tamarell-cli --sd-root CARD --game-art ART
// on a card of 500 GBA ROMs, each with a 256 x 192 picture (PNG, half by
// game code and half by file name), and GBARunner2, GBARunner3, GBA
// ExpLoader and TWiLight Menu++ on the card: 1,500 border files a run.
//
//   build/bin/tamarell-library-bench
//
// The goal is under 10 s for the whole process; the README quotes the
// figure. The machine is shared, so each iteration first runs ImageMagick's
// mogrify over the same 500 pictures (read, and each written as a bitmap),
// and the ratio of the two times is the figure that does not move with the
// load.
#include "bench/BenchFixtures.h"
#include "bench/ProcessRun.h"
#include "tests/support/TempFolder.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace tamarell {
namespace {

void BM_LibraryOf500Games(benchmark::State& state)
{
    constexpr char kMogrify[] = "/usr/bin/mogrify";
    if (!std::filesystem::exists(kMogrify)) {
        state.SkipWithError("ImageMagick is not installed (scripts/setup.sh installs it)");
        return;
    }
    test::TempFolder folder;
    bench::WriteLibraryCard();
    std::filesystem::create_directories("bitmaps");
    RunPaired(state, "mogrify", {"/bin/sh", "-c", std::string(kMogrify) + " -path bitmaps -format bmp art/*.png"},
              {TAMARELL_CLI, "--sd-root", "card", "--game-art", "art"}, "mogrify or tamarell-cli failed");
    state.counters["games"] = bench::kLibraryGames;
}

}  // namespace
}  // namespace tamarell

BENCHMARK(tamarell::BM_LibraryOf500Games)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();

BENCHMARK_MAIN();
