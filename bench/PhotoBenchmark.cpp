// A 24-megapixel photo to a border, against ImageMagick doing the same fit
// with its JPEG size hint (which lets libjpeg decode at a reduced size, as
// the command line does for a fitted picture).
//
//   build/bin/tamarell-photo-bench
//
// BM_PhotoAgainstImageMagick is the figure the README quotes: whole
// processes, each iteration running ImageMagick's
//   convert -define jpeg:size=512x384 photo.jpg -resize 256x192^ -gravity center -extent 256x192 magick.png
// and then
//   tamarell-cli --fit cover --dither diffusion photo.jpg
// (the cartridge, from a small template), interleaved so that both see the
// same machine. Its time is the command line's; its counters give
// ImageMagick's time, the ratio of the two over the whole run, and both
// peaks of resident memory. The photo is written once, when the benchmark
// starts: 6000 x 4000 pixels of shading and fine detail, quality 90.
//
// BM_3dsBorderAgainstDsBorder: the same photo to open_agb_firm's 400 x 240
// border.bgr against a DS loader's 256 x 192 border (GBA ExpLoader's 24-bit
// bitmap, the DS file with the least work after the fit), both with --fit
// cover, whole processes paired; its ratio is the 3DS border's time over
// the DS border's, which should stay within 1.1.
//
// BM_LargePngFromRowsAgainstWhole: a PNG of 8192 x 8192 16-bit pixels fitted
// straight from its rows, against the same fit of the picture decoded whole.
#include "bench/BenchFixtures.h"
#include "bench/ProcessRun.h"
#include "builder/BorderCartridge.h"
#include "files/FileRoutines.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempFolder.h"
#include "tools/PictureWriters.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace tamarell {
namespace {

constexpr char kPhoto[] = "photo.jpg";


void BM_PhotoAgainstImageMagick(benchmark::State& state)
{
    const std::string magick = bench::ImageMagick();
    if (magick.empty()) {
        state.SkipWithError("ImageMagick is not installed (scripts/setup.sh installs it)");
        return;
    }
    test::TempFolder folder;
    test::WriteFile(kTemplateFileName, test::MakeTemplate(256 << 10, {0x200}));
    test::WriteFile(kLoaderFileName, Bytes(156, 0x11));
    bench::WritePhotoJpeg(kPhoto);

    RunPaired(state, "magick",
              {magick, "-define", "jpeg:size=512x384", kPhoto, "-resize", "256x192^", "-gravity", "center", "-extent",
               "256x192", "magick.png"},
              {TAMARELL_CLI, "--fit", "cover", "--dither", "diffusion", kPhoto}, "ImageMagick or tamarell-cli failed");
}

BENCHMARK(BM_PhotoAgainstImageMagick)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(2.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_3dsBorderAgainstDsBorder(benchmark::State& state)
{
    test::TempFolder folder;
    bench::WritePhotoJpeg(kPhoto);
    RunPaired(state, "ds", {TAMARELL_CLI, "--fit", "cover", "--target", "exploader", kPhoto},
              {TAMARELL_CLI, "--fit", "cover", "--target", "open_agb_firm", kPhoto}, "tamarell-cli failed");
}

BENCHMARK(BM_3dsBorderAgainstDsBorder)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(2.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A PNG of 8192 x 8192 pixels of 16-bit RGBA in under a megabyte of file: a
// picture that is costly to decode and to hold. The command line fits it
// straight from its rows; with a crop of the whole picture, which fits the
// same pixels the same way, it decodes the picture whole first, as every
// fit did before. The two files made are the same.
constexpr int kLargePngSide = 8192;
constexpr char kLargePng[] = "large.png";

// One colour, deflated as small as zlib makes it: 0.8 MB.
Bytes LargeDeepPng()
{
    constexpr int kRgba = 6, kBitsASample = 16, kSmallest = 9;
    Bytes row;
    for (int x = 0; x < kLargePngSide; ++x)
        row.insert(row.end(), {0x12, 0x34, 0x80, 0x00, 0x55, 0x07, 0xFF, 0xFF});
    return tools::DeflatedPng(kLargePngSide, kLargePngSide, kRgba, kBitsASample, [&](int) { return row; }, {},
                              kSmallest);
}

void BM_LargePngFromRowsAgainstWhole(benchmark::State& state)
{
    test::TempFolder folder;
    test::WriteFile(kTemplateFileName, test::MakeTemplate(256 << 10, {0x200}));
    test::WriteFile(kLoaderFileName, Bytes(156, 0x11));
    test::WriteFile(kLargePng, LargeDeepPng());
    const std::string whole = "0,0," + std::to_string(kLargePngSide) + "," + std::to_string(kLargePngSide);
    RunPaired(state, "whole", {TAMARELL_CLI, "--fit", "contain", "--crop", whole, "-o", "whole.gba", kLargePng},
              {TAMARELL_CLI, "--fit", "contain", "-o", "rows.gba", kLargePng}, "tamarell-cli failed");
    if (test::ReadFile("whole.gba") != test::ReadFile("rows.gba"))
        state.SkipWithError("the picture fitted from its rows made another file than decoded whole");
}

BENCHMARK(BM_LargePngFromRowsAgainstWhole)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace tamarell

BENCHMARK_MAIN();
