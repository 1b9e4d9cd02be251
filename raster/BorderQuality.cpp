/*
 * Works through the colour channels one at a time: it builds a signed difference for the whole
 * screen, blurs it in place, then adds the absolute values found in the strips to a total shared
 * by the channels. The blur runs before the strips are picked out, so pixels under the game's
 * picture still influence the strip pixels next to them.
 */
#include "raster/BorderQuality.h"

#include "raster/Dither.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace tamarell {
namespace {

constexpr int kChannels = 3;
// Three sigmas hold all but a thousandth of the Gaussian.
constexpr int kBlurRadius = 3;

using Kernel = std::array<double, 2 * kBlurRadius + 1>;

// With a sigma of 1 the raw weights are 1 at the centre, then about 0.607, 0.135 and 0.011 on each
// side. They sum to about 2.506, which makes the centre weight about 0.399.
Kernel GaussianKernel()
{
    Kernel kernel{};
    double sum = 0;
    for (int i = -kBlurRadius; i <= kBlurRadius; ++i) {
        kernel[static_cast<std::size_t>(i + kBlurRadius)] = std::exp(-i * i / (2 * kQualityBlurSigma * kQualityBlurSigma));
        sum += kernel[static_cast<std::size_t>(i + kBlurRadius)];
    }
    // Weights that sum to 1 leave a uniform difference unchanged, so the result stays in 8-bit
    // units.
    for (double& weight : kernel)
        weight /= sum;
    return kernel;
}

// One channel of the screen, blurred across then down, edges repeated.
void Blur(std::vector<double>& plane, const Kernel& kernel)
{
    // Each pass needs unblurred neighbours along its own direction, so the first writes to a
    // separate buffer. Two passes of 7 weights equal one 7 x 7 blur.
    std::vector<double> across(plane.size());
    auto clampX = [](int x) { return x < 0 ? 0 : x >= kRasterWidth ? kRasterWidth - 1 : x; };
    auto clampY = [](int y) { return y < 0 ? 0 : y >= kRasterHeight ? kRasterHeight - 1 : y; };
    for (int y = 0; y < kRasterHeight; ++y) {
        for (int x = 0; x < kRasterWidth; ++x) {
            double sum = 0;
            for (int k = -kBlurRadius; k <= kBlurRadius; ++k)
                sum += kernel[static_cast<std::size_t>(k + kBlurRadius)] * plane[static_cast<std::size_t>(y * kRasterWidth + clampX(x + k))];
            across[static_cast<std::size_t>(y * kRasterWidth + x)] = sum;
        }
    }
    for (int y = 0; y < kRasterHeight; ++y) {
        for (int x = 0; x < kRasterWidth; ++x) {
            double sum = 0;
            for (int k = -kBlurRadius; k <= kBlurRadius; ++k)
                sum += kernel[static_cast<std::size_t>(k + kBlurRadius)] * across[static_cast<std::size_t>(clampY(y + k) * kRasterWidth + x)];
            plane[static_cast<std::size_t>(y * kRasterWidth + x)] = sum;
        }
    }
}

}  // namespace

double BorderColourError(std::span<const BorderRaster> frames, const ScreenPicture& source)
{
    // The blur is linear, so blurring the difference equals the difference
    // of the blurs.
    const Kernel kernel = GaussianKernel();
    double total = 0;
    std::size_t count = 0;
    for (int channel = 0; channel < kChannels; ++channel) {
        std::vector<double> difference(source.size());
        for (std::size_t at = 0; at < source.size(); ++at) {
            double shown = 0;
            for (const BorderRaster& frame : frames)
                shown += ShownLevel(LevelOf(frame[at], channel));
            shown /= static_cast<double>(frames.size());
            // The sign is kept until after the blur, so that neighbouring errors such as +4 and -4
            // can cancel, as dithering intends.
            difference[at] = shown - static_cast<double>((source[at] >> (8 * channel)) & 0xFF);
        }
        Blur(difference, kernel);
        for (int y = 0; y < kRasterHeight; ++y) {
            for (int x = 0; x < kRasterWidth; ++x) {
                if (!InBorderStrips(x, y))
                    continue;
                total += std::abs(difference[static_cast<std::size_t>(y * kRasterWidth + x)]);
                ++count;
            }
        }
    }
    // The strips hold 256 x 192 - 240 x 160 = 10,752 pixels, so the count is 32,256 over three
    // channels and never zero.
    return total / static_cast<double>(count);
}

}  // namespace tamarell
