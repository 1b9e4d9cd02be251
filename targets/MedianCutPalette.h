// A palette chosen without libimagequant, for the web edition, which is
// built without it: median cut, refined by a few rounds of k-means.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace tamarell {

// At most `colours` 15-bit words (no bit 15) for a histogram of 15-bit
// words and their pixel counts, in ascending order without repeats. All
// distances are between the levels the console shows (ShownLevel), and every
// entry is cut to 5 bits a channel as NearestLevel cuts it. The boxes of the
// cut are split where their pixels' spread is largest, at the median of
// their widest channel; a histogram of no more than `colours` words gives
// those words. Deterministic.
std::vector<std::uint16_t> MedianCutPalette(const std::map<std::uint16_t, unsigned>& counts, int colours);

}  // namespace tamarell
