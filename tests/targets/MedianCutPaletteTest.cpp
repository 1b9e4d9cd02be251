/*
 * Checks the median-cut palette on a raster with more colours than the palette can hold, and on
 * three colours that fit. A raster's visible strips are reduced to a count per colour, the palette
 * is made from those counts, and its error is weighed against what QuantizeBorder reports for the
 * same raster.
 */
#include "targets/MedianCutPalette.h"

#include "raster/Dither.h"
#include "targets/BorderPalette.h"
#include "tests/targets/TargetFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tamarell {
namespace {

// Bit 15 is masked off, so the keys are plain 15-bit colours like the palette's entries; the
// hidden middle is left out, as it is when QuantizeBorder chooses.
std::map<std::uint16_t, unsigned> StripHistogram(const BorderRaster& raster)
{
    std::map<std::uint16_t, unsigned> counts;
    for (int y = 0; y < kRasterHeight; ++y) {
        for (int x = 0; x < kRasterWidth; ++x) {
            if (InBorderStrips(x, y))
                ++counts[raster[static_cast<std::size_t>(y) * kRasterWidth + x] & 0x7FFF];
        }
    }
    return counts;
}

unsigned Level(std::uint16_t word, int shift) { return ShownLevel(word >> shift & 0x1F); }

// The mean over the strips' channels of the step between each pixel and its
// nearest entry (nearest in shown levels), in 5-bit steps: what
// QuantizeBorder reports as meanChannelError.
double MeanStepError(const std::map<std::uint16_t, unsigned>& counts, const std::vector<std::uint16_t>& palette)
{
    double sum = 0, channels = 0;
    for (const auto& [word, count] : counts) {
        std::uint16_t nearest = 0;
        int best = std::numeric_limits<int>::max();
        for (const std::uint16_t entry : palette) {
            int distance = 0;
            for (int shift : {0, 5, 10}) {
                const int d = static_cast<int>(Level(word, shift)) - static_cast<int>(Level(entry, shift));
                distance += d * d;
            }
            // Strictly less keeps the first of equally near entries, the lowest word in an
            // ascending palette.
            if (distance < best) {
                best = distance;
                nearest = entry;
            }
        }
        for (int shift : {0, 5, 10})
            sum += count * std::abs((word >> shift & 0x1F) - (nearest >> shift & 0x1F));
        // A colour on 10 pixels adds 30 channels here, and its error is weighted by the same 10.
        channels += 3.0 * count;
    }
    return sum / channels;
}

TEST(MedianCutPalette, FewColoursAreTheirOwnPalette)
{
    // The commonest and rarest colours are all kept, and come back in ascending order, not by
    // count.
    const std::map<std::uint16_t, unsigned> counts{{0x7FFF, 5}, {0x001F, 1}, {0x0000, 9}};
    EXPECT_EQ(MedianCutPalette(counts, kPaletteColours), (std::vector<std::uint16_t>{0x0000, 0x001F, 0x7FFF}));
}

// The web edition's palettes stand beside libimagequant's: on the same
// border their error is of the same order.
TEST(MedianCutPalette, ComesNearLibimagequant)
{
    const BorderRaster raster = test::ManyColourRaster();
    const std::map<std::uint16_t, unsigned> counts = StripHistogram(raster);
    // With fewer colours both palettes could be exact, and the comparison would prove nothing.
    ASSERT_GT(counts.size(), std::size_t(kPaletteColours));
    const std::vector<std::uint16_t> palette = MedianCutPalette(counts, kPaletteColours);
    EXPECT_LE(palette.size(), std::size_t(kPaletteColours));
    EXPECT_GT(palette.size(), std::size_t(200));
    EXPECT_TRUE(std::is_sorted(palette.begin(), palette.end()));
    // Neighbours reveal every duplicate only because the order was checked first.
    EXPECT_EQ(std::adjacent_find(palette.begin(), palette.end()), palette.end());
    for (const std::uint16_t entry : palette)
        EXPECT_EQ(entry & 0x8000, 0);
    const double ours = MeanStepError(counts, palette);
    const double theirs = QuantizeBorder(raster).meanChannelError;
    // An error of 0.40 there allows 0.52 here; the 0.02 keeps some room when theirs is near zero.
    EXPECT_LE(ours, theirs * 1.25 + 0.02);
}

}  // namespace
}  // namespace tamarell
