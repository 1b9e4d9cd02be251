#include "raster/Dither.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace tamarell {
namespace {

constexpr int kChannels = 3;

std::uint16_t Pack(unsigned red, unsigned green, unsigned blue) { return Colour15{red, green, blue}.OpaqueWord(); }

unsigned Byte(TColor colour, int channel) { return (colour >> (8 * channel)) & 0xFF; }

// The levels a channel can be shown at, as rungs numbered from dark to
// light. One frame has the 32 shown levels; two frames shown in turn also
// have the halfway points between neighbours. Rung values are kept in half
// 8-bit units so that both are whole numbers.
struct Ladder {
    int rungs;
    std::array<int, 2 * kMaxLevel + 1> value;  // half units
    // For each 8-bit channel value: the rungs around it and its position
    // between them (0 at the lower, 0 when it is on a rung).
    std::array<int, 256> low, high;
    std::array<float, 256> position;
};

Ladder MakeLadder(bool halfSteps)
{
    Ladder ladder{};
    ladder.rungs = halfSteps ? 2 * kMaxLevel + 1 : kMaxLevel + 1;
    for (int k = 0; k < ladder.rungs; ++k) {
        const auto below = static_cast<unsigned>(halfSteps ? k / 2 : k);
        const auto above = static_cast<unsigned>(halfSteps ? (k + 1) / 2 : k);
        ladder.value[static_cast<std::size_t>(k)] = static_cast<int>(ShownLevel(below) + ShownLevel(above));
    }
    for (int c = 0; c < 256; ++c) {
        int low = 0;
        while (low + 1 < ladder.rungs && ladder.value[static_cast<std::size_t>(low + 1)] <= 2 * c)
            ++low;
        const int lowValue = ladder.value[static_cast<std::size_t>(low)];
        const int high = lowValue == 2 * c ? low : low + 1;
        const int highValue = ladder.value[static_cast<std::size_t>(high)];
        ladder.low[static_cast<std::size_t>(c)] = low;
        ladder.high[static_cast<std::size_t>(c)] = high;
        ladder.position[static_cast<std::size_t>(c)] =
            high == low ? 0.0f : static_cast<float>(2 * c - lowValue) / static_cast<float>(highValue - lowValue);
    }
    return ladder;
}

const Ladder& OneFrameLadder()
{
    static const Ladder ladder = MakeLadder(false);
    return ladder;
}

const Ladder& TwoFrameLadder()
{
    static const Ladder ladder = MakeLadder(true);
    return ladder;
}

// Rungs chosen for every pixel and channel, row-major, three to a pixel.
using Rungs = std::vector<std::uint8_t>;

constexpr int kMatrixSize = 8;
// The recursive 8 x 8 Bayer matrix: each threshold as far as possible from
// those near it, so a flat colour becomes an even pattern.
using ThresholdMatrix = std::array<std::array<std::uint8_t, kMatrixSize>, kMatrixSize>;
constexpr ThresholdMatrix kBayer = {{
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}}};

// The matrix for the half-step ladder. Its rungs are close, so a smooth
// gradient moves to the next rung every row or two, and each row (or
// column) of the picture is dithered by one row (or column) of the matrix
// alone. A Bayer row holds thresholds from only part of the range (row 0:
// 0 to 42 of 64), so such a gradient gets stripes 4 and 8 pixels apart that
// the eye, and a blur of a pixel, do not smooth away. Here every row and
// every column holds one threshold from each eighth of the range: the
// eighth is a bit-reversed count along x + 3y, the place within it one
// along x + 2y (the two are independent, so each of the 64 thresholds comes
// once in 8 x 8), and half of the thresholds still fall on a checkerboard.
constexpr ThresholdMatrix HalfStepMatrix()
{
    constexpr std::uint8_t kBitReversed[kMatrixSize] = {0, 4, 2, 6, 1, 5, 3, 7};
    ThresholdMatrix matrix{};
    for (int y = 0; y < kMatrixSize; ++y) {
        for (int x = 0; x < kMatrixSize; ++x) {
            matrix[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(
                kMatrixSize * kBitReversed[(x + 3 * y) % kMatrixSize] + kBitReversed[(x + 2 * y) % kMatrixSize]);
        }
    }
    return matrix;
}

constexpr ThresholdMatrix kHalfStepMatrix = HalfStepMatrix();

Rungs OrderedRungs(const ScreenPicture& picture, const Ladder& ladder, const ThresholdMatrix& matrix)
{
    Rungs rungs(picture.size() * kChannels);
    for (int y = 0; y < kRasterHeight; ++y) {
        for (int x = 0; x < kRasterWidth; ++x) {
            const float threshold =
                (matrix[static_cast<std::size_t>(y % kMatrixSize)][static_cast<std::size_t>(x % kMatrixSize)] + 0.5f) /
                (kMatrixSize * kMatrixSize);
            const std::size_t at = static_cast<std::size_t>(y) * kRasterWidth + x;
            for (int channel = 0; channel < kChannels; ++channel) {
                const unsigned c = Byte(picture[at], channel);
                rungs[at * kChannels + channel] =
                    static_cast<std::uint8_t>(ladder.position[c] > threshold ? ladder.high[c] : ladder.low[c]);
            }
        }
    }
    return rungs;
}

Rungs NearestRungs(const ScreenPicture& picture, const Ladder& ladder)
{
    Rungs rungs(picture.size() * kChannels);
    for (std::size_t at = 0; at < picture.size(); ++at) {
        for (int channel = 0; channel < kChannels; ++channel) {
            const unsigned c = Byte(picture[at], channel);
            rungs[at * kChannels + static_cast<std::size_t>(channel)] =
                static_cast<std::uint8_t>(ladder.position[c] >= 0.5f ? ladder.high[c] : ladder.low[c]);
        }
    }
    return rungs;
}

// How far HalfStepRungs' diffusion may reach past the two rungs around a
// value: the half ladder's rungs are close, and a pixel held to them drops
// most of the error carried to it.
constexpr int kHalfStepReach = 2;

// Floyd-Steinberg shares of the error, in sixteenths: ahead on this row,
// then behind, below and ahead on the next.
constexpr float kAhead = 7.0f / 16, kBehindBelow = 3.0f / 16, kBelow = 5.0f / 16, kAheadBelow = 1.0f / 16;

// `reach` widens the rungs a pixel may take beyond the two around its own
// value by that many on each side (0: exactly those two).
Rungs DiffusedRungs(const ScreenPicture& picture, const Ladder& ladder, int reach = 0)
{
    Rungs rungs(picture.size() * kChannels);
    // Errors carried into this row and the next, in 8-bit units, with one
    // spare pixel at each end so that the shares need no edge tests.
    const std::size_t rowFloats = (kRasterWidth + 2) * kChannels;
    std::vector<float> current(rowFloats, 0.0f), next(rowFloats, 0.0f);
    for (int y = 0; y < kRasterHeight; ++y) {
        const bool leftward = y % 2 == 1;
        const int step = leftward ? -1 : 1;
        for (int i = 0; i < kRasterWidth; ++i) {
            const int x = leftward ? kRasterWidth - 1 - i : i;
            const std::size_t at = static_cast<std::size_t>(y) * kRasterWidth + x;
            for (int channel = 0; channel < kChannels; ++channel) {
                const auto slot = [&](int dx) { return static_cast<std::size_t>(x + 1 + dx) * kChannels + channel; };
                const unsigned c = Byte(picture[at], channel);
                const int low = std::max(0, ladder.low[c] - reach);
                const int high = std::min(ladder.rungs - 1, ladder.high[c] + reach);
                const auto shown = [&](int r) { return ladder.value[static_cast<std::size_t>(r)] / 2.0f; };
                const float wanted = static_cast<float>(c) + current[slot(0)];
                // The nearest rung, the higher one on a tie.
                int rung = low;
                for (int r = low + 1; r <= high; ++r) {
                    if (std::abs(shown(r) - wanted) <= std::abs(shown(rung) - wanted))
                        rung = r;
                }
                rungs[at * kChannels + channel] = static_cast<std::uint8_t>(rung);
                // What this pixel could not show, kept within the span of
                // its rungs so that a run of pixels pinned to their levels
                // cannot pile error up; a pixel on a level (with no reach)
                // passes nothing on.
                const float span = shown(high) - shown(low);
                const float error = std::clamp(wanted - shown(rung), -span, span);
                current[slot(step)] += error * kAhead;
                next[slot(-step)] += error * kBehindBelow;
                next[slot(0)] += error * kBelow;
                next[slot(step)] += error * kAheadBelow;
            }
        }
        current.swap(next);
        std::fill(next.begin(), next.end(), 0.0f);
    }
    return rungs;
}

BorderRaster OneFrame(const Rungs& rungs)
{
    BorderRaster raster;
    for (std::size_t at = 0; at < raster.size(); ++at)
        raster[at] = Pack(rungs[at * kChannels], rungs[at * kChannels + 1], rungs[at * kChannels + 2]);
    return raster;
}

}  // namespace

BorderRaster DitherBorder(const ScreenPicture& picture, DitherMode mode)
{
    switch (mode) {
    case DitherMode::Ordered:
        return OneFrame(OrderedRungs(picture, OneFrameLadder(), kBayer));
    case DitherMode::Diffusion:
        return OneFrame(DiffusedRungs(picture, OneFrameLadder()));
    case DitherMode::None:
        break;
    }
    BorderRaster raster;
    std::transform(picture.begin(), picture.end(), raster.begin(), ColorToBgr555);
    return raster;
}

TwoFrames DitherTwoFrames(const ScreenPicture& picture)
{
    const Rungs rungs = DiffusedRungs(picture, TwoFrameLadder());
    TwoFrames frames;
    for (std::size_t at = 0; at < picture.size(); ++at) {
        const int x = static_cast<int>(at % kRasterWidth), y = static_cast<int>(at / kRasterWidth);
        const bool firstTakesHigher = (x + y) % 2 == 0;
        unsigned first[kChannels], second[kChannels];
        for (int channel = 0; channel < kChannels; ++channel) {
            // Rung k lies between levels k / 2 and (k + 1) / 2.
            const unsigned k = rungs[at * kChannels + channel];
            const unsigned below = k / 2, above = (k + 1) / 2;
            first[channel] = firstTakesHigher ? above : below;
            second[channel] = firstTakesHigher ? below : above;
        }
        frames.first[at] = Pack(first[0], first[1], first[2]);
        frames.second[at] = Pack(second[0], second[1], second[2]);
    }
    return frames;
}

std::vector<std::uint8_t> HalfStepRungs(const ScreenPicture& picture, DitherMode mode)
{
    switch (mode) {
    case DitherMode::Ordered:
        return OrderedRungs(picture, TwoFrameLadder(), kHalfStepMatrix);
    case DitherMode::Diffusion:
        return DiffusedRungs(picture, TwoFrameLadder(), kHalfStepReach);
    case DitherMode::None:
        break;
    }
    return NearestRungs(picture, TwoFrameLadder());
}

}  // namespace tamarell
