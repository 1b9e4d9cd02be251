// The border's colour error for every dither mode on pictures of our own,
// beside plain truncation, and the time one conversion takes, all measured
// in one run:
//
//   build/bin/tamarell-border-quality
//
// Exits with 1 when a goal is missed: on the smooth gradients, ordered and
// diffusion at most half of truncation's error; on every picture, no mode
// worse than truncation; and TWiLight Menu++'s border as the menu shows it
// (its own two frames, from the file we store) at most 0.7 times the error
// of one 15-bit frame made with the same dither mode, for every mode.
// Times are printed, never judged.
#include "raster/BorderQuality.h"
#include "raster/Dither.h"
#include "raster/Resample.h"
#include "targets/TwilightBorder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace tamarell {
namespace {

// Builds a fixed set of synthetic pictures, converts them with the dither modes in a table of
// converters, and prints how far the results lie from the source picture. Pictures() supplies test
// images and Modes() wraps the conversions so that one loop can treat one-frame and two-frame
// results alike. main() runs two error tables and then a timing table; the error tables share one
// pass flag, which becomes the exit code. The code relies on positions in both lists: mode 0 must
// be truncation, modes 1 and 2 the single-frame dithers, and picture 4 the one used for timing.
constexpr int W = kRasterWidth, H = kRasterHeight;

// Rounds to the nearest integer before limiting to 0..255, so 63.75 becomes 64 and -0.9 becomes 0.
// Limiting while the value is still signed keeps a negative number from wrapping to a huge
// unsigned one.
unsigned Clamp(double v) { return static_cast<unsigned>(std::clamp(std::lround(v), 0L, 255L)); }

// Calls colourAt row by row, left to right, and stores at y * W + x. The order matters for a
// callback with state: the noisy picture draws its random numbers in this sequence, so swapping
// the loops would change its pixels.
ScreenPicture Make(const std::function<TColor(int x, int y)>& colourAt)
{
    ScreenPicture picture;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            picture[static_cast<std::size_t>(y) * W + x] = colourAt(x, y);
    return picture;
}

// A deterministic noise source, so that every run measures the same picture.
struct Noise {
    std::uint32_t state = 12345;
    double Next()  // uniform in [-1, 1)
    {
        // Unsigned arithmetic wraps modulo 2^32, which is the generator's modulus, so no explicit
        // reduction is needed.
        state = state * 1664525u + 1013904223u;
        // Drops the low 8 bits, the least random in a generator of this kind. The remaining 24
        // bits span 0 to 2^24 - 1; dividing by 2^23 gives [0, 2), and subtracting 1 centres that
        // on zero.
        return (state >> 8) / double(1 << 23) - 1.0;
    }
};

struct QualityPicture {
    const char* name;
    bool gradient;  // held to the gradient goal
    ScreenPicture picture;
};

std::vector<QualityPicture> Pictures()
{
    std::vector<QualityPicture> pictures;
    pictures.push_back({"grey ramp, left to right", true, Make([](int x, int) {
                            const unsigned v = Clamp(x * 255.0 / (W - 1));
                            return RGB(v, v, v);
                        })});
    pictures.push_back({"red to blue, top to bottom", true, Make([](int, int y) {
                            const double t = y / double(H - 1);
                            return RGB(Clamp(230 * (1 - t) + 20), Clamp(40 + 30 * t), Clamp(230 * t + 10));
                        })});
    pictures.push_back({"dusk sky, diagonal", true, Make([](int x, int y) {
                            // Twice the weight on y tilts the bands of equal colour. t starts at 0
                            // in the top left corner and stays just under 1 at the bottom right,
                            // so the last colour is nearly (70, 40, 190).
                            const double t = (x + 2.0 * y) / (W + 2.0 * H);
                            return RGB(Clamp(250 - 180 * t), Clamp(160 - 120 * t), Clamp(90 + 100 * t));
                        })});
    pictures.push_back({"dark green radial", true, Make([](int x, int y) {
                            // Distance from the centre as a share of the distance to a corner: 0
                            // gives (10, 90, 30) and 1 gives (30, 20, 40).
                            const double d = std::hypot(x - W / 2.0, y - H / 2.0) / std::hypot(W / 2.0, H / 2.0);
                            return RGB(Clamp(10 + 20 * d), Clamp(90 - 70 * d), Clamp(30 + 10 * d));
                        })});
    // Created afresh on each call, so the repeated calls from main() yield the same noisy picture
    // for both error tables and the timings.
    Noise noise;
    pictures.push_back({"photo-like: shading, texture, noise", false, Make([&](int x, int y) {
                            // base stays within 0.2 to 0.8. With the 0.6 tint, the lowest texture
                            // and the lowest noise, a channel comes to 255 * (0.12 - 0.1) - 6 =
                            // -0.9, which is why the sum goes through Clamp.
                            const double base = 0.5 + 0.3 * std::sin(x / 23.0) * std::cos(y / 17.0);
                            const double texture = 0.1 * std::sin(x * 0.9 + y * 0.4);
                            auto channel = [&](double tint) {
                                return Clamp(255 * (base * tint + texture) + 6 * noise.Next());
                            };
                            return RGB(channel(1.0), channel(0.8), channel(0.6));
                        })});
    pictures.push_back({"flat areas (not 5-bit colours)", false, Make([](int x, int y) {
                            static const TColor colours[] = {RGB(200, 30, 60), RGB(13, 77, 141), RGB(250, 250, 245),
                                                             RGB(100, 100, 100), RGB(3, 180, 90), RGB(70, 40, 20)};
                            // Each 48-pixel row of blocks starts three colours further on, so
                            // blocks above one another differ. At x = 50, y = 50 the index is 1 +
                            // 3 * 1 = 4, giving RGB(3, 180, 90).
                            return colours[(x / 43 + 3 * (y / 48)) % 6];
                        })});
    pictures.push_back({"text: dark strokes on light", false, Make([](int x, int y) {
                            // Rows of letter-sized cells with vertical and
                            // horizontal strokes, as a page of small type.
                            const int cx = x % 7, cy = y % 11, cell = x / 7 + 37 * (y / 11);
                            // The cell number picks the strokes. Cell 5 gets the left stroke (5 %
                            // 3 is 2), no right one (5 is odd), and a bar at row (5 % 4) * 2 = 2.
                            // Columns 0, 5 and 6 and rows 8 to 10 stay light as spacing.
                            const bool stroke = cy < 8 && ((cx == 1 && cell % 3 != 0) || (cx == 4 && cell % 2 == 0) ||
                                                           (cy == (cell % 4) * 2 && cx >= 1 && cx <= 4));
                            return stroke ? RGB(20, 20, 30) : RGB(236, 230, 214);
                        })});
    return pictures;
}

struct Mode {
    const char* name;
    // Returns a vector even for one frame, so BorderColourError is called the same way for all
    // modes.
    std::function<std::vector<BorderRaster>(const ScreenPicture&)> convert;
};

std::vector<Mode> Modes()
{
    auto one = [](DitherMode mode) {
        // The mode is captured by value because the returned function outlives this call.
        return [mode](const ScreenPicture& p) { return std::vector<BorderRaster>{DitherBorder(p, mode)}; };
    };
    // main() picks its goals by position in this list, so a new mode belongs at the end.
    return {{"truncation (none)", one(DitherMode::None)},
            {"ordered", one(DitherMode::Ordered)},
            {"diffusion", one(DitherMode::Diffusion)},
            {"two frames", [](const ScreenPicture& p) {
                 const TwoFrames frames = DitherTwoFrames(p);
                 return std::vector<BorderRaster>{frames.first, frames.second};
             }}};
}

// The median time of `runs` calls, in milliseconds.
double MedianMilliseconds(const std::function<void()>& work, int runs = 31)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    // Puts the middle time in its sorted place without sorting the rest. With 31 runs that is
    // index 15, with 15 times on either side, so a few interrupted runs hardly move the result.
    // runs must be at least 1.
    std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
    return times[static_cast<std::size_t>(runs / 2)];
}

}  // namespace
}  // namespace tamarell

int main()
{
    using namespace tamarell;
    const std::vector<Mode> modes = Modes();
    bool goalMet = true;

    std::printf("Colour error after a Gaussian blur (sigma %.0f px), border strips, 8-bit units per channel\n\n",
                kQualityBlurSigma);
    std::printf("| picture |");
    for (const Mode& mode : modes)
        std::printf(" %s |", mode.name);
    std::printf("\n|---|");
    for (std::size_t i = 0; i < modes.size(); ++i)
        std::printf("---|");
    std::printf("\n");
    for (const QualityPicture& picture : Pictures()) {
        std::printf("| %s |", picture.name);
        double truncation = 0;
        for (std::size_t i = 0; i < modes.size(); ++i) {
            const std::vector<BorderRaster> frames = modes[i].convert(picture.picture);
            const double error = BorderColourError(frames, picture.picture);
            // Truncation has to come first, since the later modes are compared with its error for
            // the same picture.
            if (i == 0)
                truncation = error;
            std::printf(" %.2f", error);
            // The two-frame mode is left out of the halving goal and is held just to being no
            // worse than truncation.
            const bool dither = i == 1 || i == 2;
            // With a truncation error of 2.00, an ordered error of 1.20 misses on a gradient,
            // where the limit is 1.00, but passes on the other pictures.
            if (error > truncation || (picture.gradient && dither && error > truncation / 2)) {
                std::printf(" (goal missed)");
                goalMet = false;
            }
            std::printf(" |");
        }
        std::printf("\n");
    }

    // TWiLight Menu++: what the menu shows of the file we write, beside one
    // 15-bit frame made with the same dither mode.
    constexpr double kTwilightGoal = 0.7;
    std::printf("\nTWiLight Menu++ as it shows its file (two frames of its own), beside one 15-bit frame with the "
                "same mode; the ratio's goal is at most %.1f\n\n",
                kTwilightGoal);
    const DitherMode ditherModes[] = {DitherMode::None, DitherMode::Ordered, DitherMode::Diffusion};
    const char* ditherNames[] = {"none", "ordered", "diffusion"};
    std::printf("| picture |");
    for (const char* name : ditherNames)
        std::printf(" %s: one frame / TWiLight / ratio |", name);
    std::printf("\n|---|---|---|---|\n");
    for (const QualityPicture& picture : Pictures()) {
        std::printf("| %s |", picture.name);
        for (std::size_t i = 0; i < std::size(ditherModes); ++i) {
            const BorderRaster one = DitherBorder(picture.picture, ditherModes[i]);
            const TwoFrames made = TwilightFramesOfRungs(HalfStepRungs(picture.picture, ditherModes[i]));
            const BorderRaster madeFrames[] = {made.first, made.second};
            // Passes the frames through the stored picture and back, so the error below includes
            // what storing and showing them changes, not just the dithering.
            const TwoFrames shown = TwilightShownFrames(TwilightStoredPicture(madeFrames));
            const double oneError = BorderColourError(std::span(&one, 1), picture.picture);
            const double twilightError =
                BorderColourError(std::vector<BorderRaster>{shown.first, shown.second}, picture.picture);
            // A single frame with no error would mean dividing by zero; the ratio is then set to
            // 0, which counts as meeting the goal.
            const double ratio = oneError > 0 ? twilightError / oneError : 0;
            std::printf(" %.2f / %.2f / %.2f", oneError, twilightError, ratio);
            if (ratio > kTwilightGoal) {
                std::printf(" (goal missed)");
                goalMet = false;
            }
            std::printf(" |");
        }
        std::printf("\n");
    }

    // Times: one border's conversion from the screen picture, and fitting a
    // 1024 x 768 picture onto the screen, each beside truncation.
    const ScreenPicture photo = Pictures()[4].picture;
    TBitmap large(1024, 768);
    // Enlarges four times by repeating pixels: column 1023 reads source column 255 and row 767
    // reads source row 191.
    for (int y = 0; y < large.Height(); ++y)
        for (int x = 0; x < large.Width(); ++x)
            large.ScanLine(y)[x] = photo[static_cast<std::size_t>(y / 4) * W + x / 4];
    std::printf("\nConversion of one border (median of 31 runs, this machine, this run)\n\n");
    std::printf("| step | time | ÷ truncation |\n|---|---|---|\n");
    // Volatile, so the compiler must carry out these reads and writes and can't drop a conversion
    // whose result is otherwise unused.
    volatile std::uint16_t sink = 0;
    const double truncation = MedianMilliseconds([&] { sink = sink + DitherBorder(photo, DitherMode::None)[0]; });
    auto row = [&](const char* name, const std::function<void()>& work) {
        const double ms = MedianMilliseconds(work);
        std::printf("| %s | %.3f ms | %.1f |\n", name, ms, ms / truncation);
    };
    // Truncation is timed a second time here, so its ratio comes out near 1.0 rather than exactly
    // 1, which shows how much the timings vary.
    row("truncation (none)", [&] { sink = sink + DitherBorder(photo, DitherMode::None)[0]; });
    row("ordered", [&] { sink = sink + DitherBorder(photo, DitherMode::Ordered)[0]; });
    row("diffusion", [&] { sink = sink + DitherBorder(photo, DitherMode::Diffusion)[0]; });
    row("two frames", [&] { sink = sink + DitherTwoFrames(photo).first[0]; });
    row("fit 1024 x 768, cover", [&] {
        sink = sink + static_cast<std::uint16_t>(FitPicture(large, false, FitMode::Cover, 0)[0]);
    });
    // Times both steps together, so this row includes the work of the fit in the row above.
    row("fit 1024 x 768, cover, then diffusion", [&] {
        sink = sink + DitherBorder(FitPicture(large, false, FitMode::Cover, 0), DitherMode::Diffusion)[0];
    });

    std::printf("\nGoal (gradients: ordered and diffusion at most half of truncation; no mode worse than "
                "truncation anywhere; TWiLight Menu++ at most %.1f of one frame): %s\n",
                kTwilightGoal,
                goalMet ? "met" : "MISSED");
    return goalMet ? 0 : 1;
}
