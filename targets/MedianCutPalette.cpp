/*
 * Reduces a histogram of 15-bit colours to a small palette by median cut and k-means. The colours
 * lie in one vector and a box is a range of it; a split reorders only the colours inside its own
 * box, so the other ranges stay valid while the boxes multiply. The boxes' means then become
 * centres, which are moved towards the colours around them and finally cut back to 15-bit words.
 */
#include "targets/MedianCutPalette.h"

#include "pictures/Colour15.h"

#include <algorithm>
#include <array>
#include <limits>

namespace tamarell {
namespace {

constexpr int kChannels = 3;
// Rounds of k-means after the cut: each moves every entry to the mean of the
// colours nearest to it. The first few take most of the gain.
constexpr int kRefinements = 4;

struct Colour {
    std::array<double, kChannels> level;  // shown 8-bit levels
    double count;
};

struct Box {
    std::size_t begin, end;  // a range of the colours
    double spread;           // the sum over its pixels of the squared distance to its mean
};

// Each colour weighs as much as its pixels. The range must hold at least one pixel, since the sums
// are divided by their number.
std::array<double, kChannels> MeanOf(const std::vector<Colour>& colours, std::size_t begin, std::size_t end)
{
    std::array<double, kChannels> sum{};
    double count = 0;
    for (std::size_t i = begin; i < end; ++i) {
        for (int c = 0; c < kChannels; ++c)
            sum[c] += colours[i].level[c] * colours[i].count;
        count += colours[i].count;
    }
    for (double& s : sum)
        s /= count;
    return sum;
}

// Not divided by the pixel count, so a well-filled box outranks a sparse one of the same width.
// Levels 0 (1 pixel) and 8 (3 pixels) in one channel have mean 6 and spread 36 + 3 * 4 = 48.
double SpreadOf(const std::vector<Colour>& colours, std::size_t begin, std::size_t end)
{
    const std::array<double, kChannels> mean = MeanOf(colours, begin, end);
    double spread = 0;
    for (std::size_t i = begin; i < end; ++i) {
        for (int c = 0; c < kChannels; ++c)
            spread += (colours[i].level[c] - mean[c]) * (colours[i].level[c] - mean[c]) * colours[i].count;
    }
    return spread;
}

// Splits the box at the weighted median of its widest channel; the two
// halves are the box's range, reordered, on either side of the returned
// index.
std::size_t Split(std::vector<Colour>& colours, const Box& box)
{
    int widest = 0;
    // Below any real range, so a channel is chosen even when all ranges are 0.
    double widestRange = -1;
    for (int c = 0; c < kChannels; ++c) {
        const auto [low, high] = std::minmax_element(
            colours.begin() + box.begin, colours.begin() + box.end,
            [c](const Colour& a, const Colour& b) { return a.level[c] < b.level[c]; });
        if (high->level[c] - low->level[c] > widestRange) {
            widestRange = high->level[c] - low->level[c];
            widest = c;
        }
    }
    std::stable_sort(colours.begin() + box.begin, colours.begin() + box.end,
                     [widest](const Colour& a, const Colour& b) { return a.level[widest] < b.level[widest]; });
    double total = 0;
    for (std::size_t i = box.begin; i < box.end; ++i)
        total += colours[i].count;
    double below = 0;
    std::size_t at = box.begin;
    // Stopping at the last colour leaves the right half at least that one, and the max below does
    // the same for the left. Counts 1, 1, 1, 1 split after the second; 5, 1, 1 stop at once and
    // split after the first.
    while (at < box.end - 1 && below + colours[at].count <= total / 2)
        below += colours[at++].count;
    return std::max(at, box.begin + 1);
}

// The centre nearest to `level`, among centres in ascending order of their
// first channel: the search walks out from `level`'s place in that order
// and stops on each side where the first channel alone is farther than the
// best centre found.
std::size_t Nearest(const std::array<double, kChannels>& level, const std::vector<std::array<double, kChannels>>& centres)
{
    const auto place = std::lower_bound(centres.begin(), centres.end(), level[0],
                                        [](const std::array<double, kChannels>& centre, double first) {
                                            return centre[0] < first;
                                        });
    const std::ptrdiff_t start = place - centres.begin();
    std::size_t nearest = 0;
    double best = std::numeric_limits<double>::max();
    const auto consider = [&](std::ptrdiff_t i) {
        const auto& centre = centres[static_cast<std::size_t>(i)];
        const double first = (level[0] - centre[0]) * (level[0] - centre[0]);
        // Centres further out on this side differ at least as much in the first channel, so false
        // ends the side.
        if (first >= best)
            return false;
        double distance = first;
        for (int c = 1; c < kChannels; ++c)
            distance += (level[c] - centre[c]) * (level[c] - centre[c]);
        if (distance < best) {
            best = distance;
            nearest = static_cast<std::size_t>(i);
        }
        return true;
    };
    const auto count = static_cast<std::ptrdiff_t>(centres.size());
    // The sides take turns, and each is closed by moving its index out of range. A level above all
    // centres starts at `count`, which leaves only the way down.
    for (std::ptrdiff_t up = start, down = start - 1; up < count || down >= 0;) {
        if (up < count && !consider(up++))
            up = count;
        if (down >= 0 && !consider(down--))
            down = -1;
    }
    return nearest;
}

}  // namespace

std::vector<std::uint16_t> MedianCutPalette(const std::map<std::uint16_t, unsigned>& counts, int colours)
{
    std::vector<std::uint16_t> palette;
    if (counts.size() <= static_cast<std::size_t>(colours)) {
        for (const auto& entry : counts)
            palette.push_back(entry.first);
        return palette;
    }
    std::vector<Colour> histogram;
    histogram.reserve(counts.size());
    for (const auto& [word, count] : counts) {
        Colour colour{{}, static_cast<double>(count)};
        for (int c = 0; c < kChannels; ++c)
            colour.level[c] = ShownLevel(LevelOf(word, c));
        histogram.push_back(colour);
    }

    std::vector<Box> boxes{{0, histogram.size(), SpreadOf(histogram, 0, histogram.size())}};
    while (boxes.size() < static_cast<std::size_t>(colours)) {
        const auto widest = std::max_element(boxes.begin(), boxes.end(),
                                             [](const Box& a, const Box& b) { return a.spread < b.spread; });
        // A box of one colour has spread 0; if that is the largest, further cuts gain nothing.
        if (widest->end - widest->begin < 2)
            break;
        // A copy, because the element is overwritten with the left half before the right half is
        // made from the old end.
        const Box box = *widest;
        const std::size_t at = Split(histogram, box);
        *widest = {box.begin, at, SpreadOf(histogram, box.begin, at)};
        boxes.push_back({at, box.end, SpreadOf(histogram, at, box.end)});
    }

    std::vector<std::array<double, kChannels>> centres;
    for (const Box& box : boxes)
        centres.push_back(MeanOf(histogram, box.begin, box.end));
    for (int round = 0; round < kRefinements; ++round) {
        // Nearest searches by the first channel, and each round moves the centres, so their order
        // has to be restored first.
        std::sort(centres.begin(), centres.end());
        std::vector<std::array<double, kChannels>> sums(centres.size());
        std::vector<double> weights(centres.size());
        for (const Colour& colour : histogram) {
            const std::size_t nearest = Nearest(colour.level, centres);
            for (int c = 0; c < kChannels; ++c)
                sums[nearest][c] += colour.level[c] * colour.count;
            weights[nearest] += colour.count;
        }
        for (std::size_t i = 0; i < centres.size(); ++i) {
            // A centre that no colour is nearest to stays where it is; its weight of 0 cannot be
            // divided by.
            if (weights[i] > 0) {
                for (int c = 0; c < kChannels; ++c)
                    centres[i][c] = sums[i][c] / weights[i];
            }
        }
    }

    for (const auto& centre : centres) {
        // The cast drops the fraction, so adding 0.5 rounds: 131.6 becomes 132.
        const auto nearest = [&](int c) { return NearestLevel(static_cast<unsigned>(centre[c] + 0.5)); };
        palette.push_back(Colour15{nearest(0), nearest(1), nearest(2)}.Word());
    }
    // Distinct centres can fall on the same word once cut to 5 bits, so the palette may end up
    // shorter than asked. Removing repeats needs them side by side, hence the sort first.
    std::sort(palette.begin(), palette.end());
    palette.erase(std::unique(palette.begin(), palette.end()), palette.end());
    return palette;
}

}  // namespace tamarell
