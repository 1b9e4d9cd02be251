// The headline figures, each a pair of whole processes in one run, against
// its goal: a cartridge against `cat kestrin.dat kestrin.dat > out && sync
// out` at the real template's size and at 16 MiB, the window's start-up
// against a bare Qt window and against its text alone in bare Qt, a 24-megapixel photo against ImageMagick's
// hinted decode and fit (and its memory), a library of 500 games (its time;
// its ratio to mogrify over the same pictures is shown, and has no goal
// here: it depends on the cores, which the library run uses and mogrify
// mostly does not).
//
//   build/bin/tamarell-speed-table        (ctest --preset speed)
//   build/bin/tamarell-speed-table window (the rows whose figure says so)
//
// The machine may be shared and busy, so no figure is a time alone: each
// row's two programs run in turn, A B A B ..., and a figure is the median
// of their pairs' ratios; three such medians are taken, one after another.
// A row fails only when all three miss its goal by more than kClearMargin,
// and do so again when the row is measured once more, so that a burst of
// load passes and a real slowdown does not. The table prints the three medians and the load average, and the
// program exits with 1 when a row fails.
#include "bench/BenchFixtures.h"
#include "bench/ProcessRun.h"
#include "builder/BorderCartridge.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempFolder.h"
#include "tools/BmpWriter.h"
#include "tools/PictureWriters.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tamarell {
namespace {

// A goal is missed when every median is more than this much over it.
constexpr double kClearMargin = 1.2;
constexpr int kMedians = 3;

using Command = std::vector<std::string>;

struct Row {
    std::string figure;    // what is measured
    std::string baseline;  // what it is measured against
    std::function<void()> prepare;  // writes the row's files in the current folder
    Command ours, theirs;
    int pairs;  // for each median
    std::optional<double> ratioGoal = std::nullopt;    // ours over theirs, at most
    std::optional<double> secondsGoal = std::nullopt;  // ours, at most
    std::optional<double> peakGoalMiB = std::nullopt;  // ours, at most (not timed, so no margin)
};

struct Medians {
    std::vector<double> ratio, oursSeconds, theirsSeconds;
    double peakMiB = 0;
    bool failed = false;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

Medians Measure(const Row& row)
{
    Medians medians;
    // Once each first, so that both find the files and programs in memory.
    if (!RunProcess(row.theirs).ok || !RunProcess(row.ours).ok) {
        medians.failed = true;
        return medians;
    }
    constexpr double kKiBInMiB = 1024;
    for (int m = 0; m < kMedians; ++m) {
        std::vector<double> ratios, ours, theirs;
        for (int p = 0; p < row.pairs; ++p) {
            const ProcessRun other = RunProcess(row.theirs);
            const ProcessRun run = RunProcess(row.ours);
            if (!other.ok || !run.ok || other.seconds <= 0) {
                medians.failed = true;
                return medians;
            }
            ratios.push_back(run.seconds / other.seconds);
            ours.push_back(run.seconds);
            theirs.push_back(other.seconds);
            medians.peakMiB = std::max(medians.peakMiB, static_cast<double>(run.peakKiB) / kKiBInMiB);
        }
        medians.ratio.push_back(Median(ratios));
        medians.oursSeconds.push_back(Median(ours));
        medians.theirsSeconds.push_back(Median(theirs));
    }
    return medians;
}

// Whether every one of `values` is over `goal` by more than the margin.
bool Missed(const std::vector<double>& values, double goal)
{
    return std::all_of(values.begin(), values.end(), [&](double v) { return v > goal * kClearMargin; });
}

bool Over(const std::vector<double>& values, double goal)
{
    return Median(values) > goal;
}

std::string Format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Time(double seconds)
{
    return seconds >= 1 ? Format("%.2f s", seconds) : Format("%.1f ms", seconds * 1000);
}

std::string LoadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five;
    file >> one >> five;
    return one.empty() ? "unknown" : one + " (5 min: " + five + ")";
}

// ---- The rows' files ---------------------------------------------------------------

void WriteBitmap()
{
    test::WriteFile("border.bmp", tools::MakeBmp24(256, 192, [](int x, int y) { return RGB(x, y, (x * y) & 0xFF); }));
}


Command CatSync()
{
    return {"/bin/sh", "-c",
            std::string("cat ") + kTemplateFileName + " " + kTemplateFileName + " > cat.out && sync cat.out"};
}

std::vector<Row> Rows()
{
    std::vector<Row> rows;
    const std::filesystem::path realTemplate = TAMARELL_DATA_FILES "/" + std::string(kTemplateFileName);
    if (std::filesystem::exists(realTemplate)) {
        rows.push_back({.figure = "cartridge from a bitmap, the real template",
                        .baseline = "cat + sync",
                        .prepare =
                            [realTemplate] {
                                std::filesystem::copy_file(realTemplate, kTemplateFileName);
                                std::filesystem::copy_file(TAMARELL_DATA_FILES "/" + std::string(kLoaderFileName),
                                                           kLoaderFileName);
                                WriteBitmap();
                            },
                        .ours = {TAMARELL_CLI, "border.bmp"},
                        .theirs = CatSync(),
                        .pairs = 15,
                        .ratioGoal = 1.0});
    } else {
        std::printf("%s was not assembled (TAMARELL_CONSOLE): no row for the real template\n", realTemplate.c_str());
    }
    rows.push_back({.figure = "cartridge from a bitmap, a 16 MiB template",
                    .baseline = "cat + sync",
                    .prepare =
                        [] {
                            test::WriteFile(kTemplateFileName, test::MakeTemplate(kMaxTemplateBytes, {0x200}));
                            test::WriteFile(kLoaderFileName, Bytes(156, 0x11));
                            WriteBitmap();
                        },
                    .ours = {TAMARELL_CLI, "border.bmp"},
                    .theirs = CatSync(),
                    .pairs = 7,
                    .ratioGoal = 1.0});
#ifdef TAMARELL_STARTUP_PROBE
    rows.push_back({.figure = "window, start to first paint",
                    .baseline = "a bare Qt window",
                    .prepare = [] {},
                    .ours = {TAMARELL_STARTUP_PROBE},
                    .theirs = {TAMARELL_STARTUP_BASELINE},
                    // A start takes a few milliseconds, which a neighbour's
                    // burst moves by a third: the median of many pairs holds.
                    .pairs = 41,
                    .ratioGoal = 1.25});
    // What of the window's start-up is the program's own: the same start
    // against the window's labels and buttons alone in bare Qt, which
    // already take about 1.25 times the bare window.
    rows.push_back({.figure = "window, start to first paint",
                    .baseline = "its text alone in bare Qt",
                    .prepare = [] {},
                    .ours = {TAMARELL_STARTUP_PROBE},
                    .theirs = {TAMARELL_STARTUP_TEXT_BASELINE},
                    .pairs = 41,
                    .ratioGoal = 1.1});
#endif
    if (const std::string magick = bench::ImageMagick(); !magick.empty()) {
        rows.push_back({.figure = "24 MP JPEG to a border (cover, diffusion)",
                        .baseline = "ImageMagick, hinted",
                        .prepare =
                            [] {
                                test::WriteFile(kTemplateFileName, test::MakeTemplate(256 << 10, {0x200}));
                                test::WriteFile(kLoaderFileName, Bytes(156, 0x11));
                                bench::WritePhotoJpeg("photo.jpg");
                            },
                        .ours = {TAMARELL_CLI, "--fit", "cover", "--dither", "diffusion", "photo.jpg"},
                        .theirs = {magick, "-define", "jpeg:size=512x384", "photo.jpg", "-resize", "256x192^",
                                   "-gravity", "center", "-extent", "256x192", "magick.png"},
                        .pairs = 5,
                        .ratioGoal = 1.0,
                        .peakGoalMiB = 48});
    } else {
        std::printf("ImageMagick is not installed (scripts/setup.sh installs it): no photo row\n");
    }
    if (std::filesystem::exists("/usr/bin/mogrify")) {
        rows.push_back({.figure = "library of 500 games, 1,500 files",
                        .baseline = "mogrify over the pictures",
                        .prepare =
                            [] {
                                bench::WriteLibraryCard();
                                std::filesystem::create_directories("bitmaps");
                            },
                        .ours = {TAMARELL_CLI, "--sd-root", "card", "--game-art", "art"},
                        .theirs = {"/bin/sh", "-c", "/usr/bin/mogrify -path bitmaps -format bmp art/*.png"},
                        .pairs = 2,
                        .secondsGoal = 10});
    } else {
        std::printf("ImageMagick is not installed (scripts/setup.sh installs it): no library row\n");
    }
    return rows;
}

std::string Join(const std::vector<double>& values, const char* format)
{
    std::string text;
    for (const double v : values)
        text += (text.empty() ? "" : " ") + Format(format, v);
    return text;
}

}  // namespace
}  // namespace tamarell

int main(int argc, char* argv[])
{
    using namespace tamarell;
    // The window's row runs on the offscreen platform, as its tests do.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string loadBefore = LoadAverage();
    std::vector<std::string> lines;
    bool anyMissed = false;
    for (const Row& row : Rows()) {
        if (argc > 1 && row.figure.find(argv[1]) == std::string::npos)
            continue;
        test::TempFolder folder;
        row.prepare();
        Medians m = Measure(row);
        std::string goal, verdict;
        const auto judge = [&row, &goal](const Medians& medians, bool& over) {
            goal.clear();
            bool missed = medians.failed;
            over = false;
            if (row.ratioGoal) {
                goal += Format("≤ %g×", *row.ratioGoal);
                missed = missed || Missed(medians.ratio, *row.ratioGoal);
                over = over || Over(medians.ratio, *row.ratioGoal);
            }
            if (row.secondsGoal) {
                goal += (goal.empty() ? "" : ", ") + Format("≤ %.0f s", *row.secondsGoal);
                missed = missed || Missed(medians.oursSeconds, *row.secondsGoal);
                over = over || Over(medians.oursSeconds, *row.secondsGoal);
            }
            if (row.peakGoalMiB) {
                goal += (goal.empty() ? "" : ", ") + Format("≤ %.0f MiB", *row.peakGoalMiB);
                missed = missed || medians.peakMiB > *row.peakGoalMiB;
            }
            return missed;
        };
        bool over = false;
        bool missed = judge(m, over);
        // A miss is measured once more before it counts: a real slowdown
        // misses again, a neighbour's minute of load seldom does twice.
        bool measuredAgain = false;
        if (missed && !m.failed) {
            m = Measure(row);
            missed = judge(m, over);
            measuredAgain = true;
        }
        verdict = m.failed ? "FAILED TO RUN" : missed ? "MISSED" : over ? "over, within the margin" : "within";
        if (measuredAgain)
            verdict += " (measured again after a miss)";
        anyMissed = anyMissed || missed;
        std::ostringstream line;
        line << "| " << row.figure << " | " << Time(Median(m.oursSeconds)) << " | " << row.baseline << " "
             << Time(Median(m.theirsSeconds)) << " | " << Join(m.ratio, "%.2f") << " | "
             << Format("%.1f MiB", m.peakMiB) << " | " << goal << " | " << verdict << " |";
        lines.push_back(line.str());
        std::printf("%s\n", lines.back().c_str());
        std::fflush(stdout);
    }
    std::printf("\nLoad average %s before, %s after; each ratio a median of pairs, three medians a row;\n"
                "a row fails when all three miss its goal by more than %.0f %%, and again when measured once more.\n\n",
                loadBefore.c_str(), LoadAverage().c_str(), (kClearMargin - 1) * 100);
    std::printf("| figure | ours (median) | baseline (median) | ratio, three medians | peak | goal | |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const std::string& line : lines)
        std::printf("%s\n", line.c_str());
    return anyMissed ? 1 : 0;
}
