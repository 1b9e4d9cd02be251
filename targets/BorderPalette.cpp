#include "targets/BorderPalette.h"

#include "pictures/Colour15.h"
#include "files/Exception.h"
#include "raster/Dither.h"
#include "targets/MedianCutPalette.h"

#ifndef TAMARELL_WITHOUT_IMAGEQUANT
#include "pictures/PictureLibrary.h"

#include <dlfcn.h>
#include <libimagequant.h>
#endif

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <span>
#include <utility>

namespace tamarell {
namespace {

constexpr std::size_t kWordColours = std::size_t{kColourBits} + 1;

// The border strips' colour words with their pixel counts, in ascending
// order of the words, each once.
using ColourCounts = std::vector<std::pair<std::uint16_t, unsigned>>;

// A word's channels as the console shows them, in 8-bit levels: distances
// between colours are taken between these.
struct ShownColour {
    int level[3];
};

ShownColour Shown(std::uint16_t word)
{
    return {{static_cast<int>(ShownLevel(LevelOf(word, 0))), static_cast<int>(ShownLevel(LevelOf(word, 1))),
             static_cast<int>(ShownLevel(LevelOf(word, 2)))}};
}

#ifdef TAMARELL_WITHOUT_IMAGEQUANT
// The web edition is built without libimagequant.
std::vector<std::uint16_t> ChoosePalette(std::span<const std::pair<std::uint16_t, unsigned>> counts, int colours)
{
    return MedianCutPalette(std::map<std::uint16_t, unsigned>(counts.begin(), counts.end()), colours);
}
#else
// libimagequant's functions that the palette choice calls, opened on the
// first palette: linked, libimagequant and its OpenMP runtime cost every
// process at start as much as building a cartridge takes.
#define TAMARELL_IMAGEQUANT_FUNCTIONS(X) \
    X(liq_attr_create_with_allocator) \
    X(liq_attr_destroy) \
    X(liq_get_palette) \
    X(liq_histogram_add_colors) \
    X(liq_histogram_create) \
    X(liq_histogram_destroy) \
    X(liq_histogram_quantize) \
    X(liq_result_destroy) \
    X(liq_set_max_colors) \
    X(liq_set_speed)
TAMARELL_IMAGEQUANT_FUNCTIONS(TAMARELL_LIBRARY_POINTER)

TAMARELL_LIBRARY_OPENER(OpenLibimagequant, kImagequantLibrary, "Borders with a palette", TAMARELL_IMAGEQUANT_FUNCTIONS)

// libimagequant works in gamma-encoded 8-bit channels, as sRGB is.
constexpr double kInputGamma = 0.45455;

struct LiqDeleter {
    void operator()(liq_attr* p) const { liq_attr_destroy(p); }
    void operator()(liq_histogram* p) const { liq_histogram_destroy(p); }
    void operator()(liq_result* p) const { liq_result_destroy(p); }
};

// libimagequant's memory, kept between palettes. Its histogram asks for a
// block sized by the square of the number of colours it is given (tens of
// megabytes for a photo's border) and writes the first megabyte or so of
// it. A block fresh from the system costs a page fault for each page
// written, which took a third of a library run; so each thread keeps the
// largest block libimagequant gave back and hands it out again for the
// next ask it holds. A large block is made a power of two in size, so that
// it holds the next palettes' asks, which differ a little (only the pages
// written take memory). Each block carries its size in front, in a header
// that keeps malloc's alignment.
class QuantizerMemory {
public:
    static void* Allocate(std::size_t size)
    {
        SpareBlock& spare = Spare();
        if (size >= kSmallestKept) {
            if (spare.block && spare.size >= size)
                return Payload(std::exchange(spare.block, nullptr));
            size = std::bit_ceil(size);
        }
        void* block = std::malloc(kHeaderBytes + size);
        if (!block)
            return nullptr;
        *static_cast<std::size_t*>(block) = size;
        return Payload(block);
    }

    static void Free(void* payload)
    {
        if (!payload)
            return;
        void* block = static_cast<char*>(payload) - kHeaderBytes;
        const std::size_t size = *static_cast<std::size_t*>(block);
        SpareBlock& spare = Spare();
        if (size < kSmallestKept || (spare.block && spare.size >= size)) {
            std::free(block);
            return;
        }
        std::free(spare.block);
        spare = {block, size};
    }

private:
    // Below this the system's allocator keeps freed memory itself.
    static constexpr std::size_t kSmallestKept = std::size_t{1} << 20;
    static constexpr std::size_t kHeaderBytes = alignof(std::max_align_t);

    struct SpareBlock {
        void* block = nullptr;
        std::size_t size = 0;
        SpareBlock() = default;
        SpareBlock(void* b, std::size_t s) : block(b), size(s) {}
        SpareBlock(const SpareBlock&) = delete;
        SpareBlock& operator=(const SpareBlock&) = delete;
        SpareBlock& operator=(SpareBlock&& other) noexcept
        {
            block = std::exchange(other.block, nullptr);
            size = other.size;
            return *this;
        }
        ~SpareBlock() { std::free(block); }
    };

    static SpareBlock& Spare()
    {
        thread_local SpareBlock spare;
        return spare;
    }
    static void* Payload(void* block) { return static_cast<char*>(block) + kHeaderBytes; }
};

std::vector<std::uint16_t> ChoosePalette(std::span<const std::pair<std::uint16_t, unsigned>> counts, int colours)
{
    OpenLibimagequant();
    const auto fail = [] { return Exception("Could not choose the border's palette"); };
    std::unique_ptr<liq_attr, LiqDeleter> attr(
        liq_attr_create_with_allocator(QuantizerMemory::Allocate, QuantizerMemory::Free));
    // Speed 8 of 10 skips most of the refining passes: on borders of a few
    // thousand colours it chooses a palette in about a tenth of the default's
    // time (13 ms against 125) for a mean distance some 5 % larger, which a
    // library of hundreds of games, two palette loaders each, needs.
    constexpr int kQuantizeSpeed = 8;
    if (!attr || liq_set_max_colors(attr.get(), colours) != LIQ_OK ||
        liq_set_speed(attr.get(), kQuantizeSpeed) != LIQ_OK)
        throw fail();
    std::unique_ptr<liq_histogram, LiqDeleter> histogram(liq_histogram_create(attr.get()));
    if (!histogram)
        throw fail();
    std::vector<liq_histogram_entry> entries;
    entries.reserve(counts.size());
    for (const auto& [word, count] : counts) {
        const liq_color colour{static_cast<unsigned char>(ShownLevel(LevelOf(word, 0))),
                               static_cast<unsigned char>(ShownLevel(LevelOf(word, 1))),
                               static_cast<unsigned char>(ShownLevel(LevelOf(word, 2))), 255};
        entries.push_back({colour, count});
    }
    if (liq_histogram_add_colors(histogram.get(), attr.get(), entries.data(), static_cast<int>(entries.size()),
                                 kInputGamma) != LIQ_OK)
        throw fail();
    liq_result* raw = nullptr;
    if (liq_histogram_quantize(histogram.get(), attr.get(), &raw) != LIQ_OK || !raw)
        throw fail();
    std::unique_ptr<liq_result, LiqDeleter> result(raw);
    const liq_palette* chosen = liq_get_palette(result.get());
    std::vector<std::uint16_t> palette;
    for (unsigned i = 0; i < chosen->count; ++i) {
        const liq_color& c = chosen->entries[i];
        palette.push_back(Colour15{NearestLevel(c.r), NearestLevel(c.g), NearestLevel(c.b)}.Word());
    }
    std::sort(palette.begin(), palette.end());
    palette.erase(std::unique(palette.begin(), palette.end()), palette.end());
    return palette;
}
#endif

// The palette entry nearest to each colour word in shown levels, the
// lowest index among equally near ones: what a scan of every entry chooses,
// found by looking at a few. (That scan, 256 entries for each of the
// thousands of words a photo's border has, took most of a library run.)
// The words are cut into cells of 4 x 4 x 4 levels; a cell's candidates are
// the entries that can be nearest to some word in it: those no farther from
// the cell than the entry whose farthest point of the cell is nearest. The
// nearest entry of any word in the cell, and every entry as near, is among
// them, so a scan of the candidates in index order chooses as the scan of
// all does. When a word first falls in a cell, the scan is made for all 64
// words of the cell at once, the words side by side in vectors, each
// candidate taken in index order and kept by a word only when strictly
// nearer than what it has.
class NearestEntries {
public:
    explicit NearestEntries(const IndexedBorder& indexed) : found_(kWordColours, kUnknown)
    {
        const auto square = [](int v) { return v * v; };
        for (int i = 0; i < indexed.colours; ++i)
            entries_.push_back(Shown(indexed.palette[static_cast<std::size_t>(i)]));
        // Each channel's share of an entry's nearest and farthest distance
        // from each row of cells, so that a cell's sums are additions.
        for (int c = 0; c < 3; ++c) {
            for (unsigned row = 0; row < kCellsASide; ++row) {
                const int low = static_cast<int>(ShownLevel(row << kCellBits));
                const int high = static_cast<int>(ShownLevel(((row + 1) << kCellBits) - 1));
                for (const ShownColour& entry : entries_) {
                    const int level = entry.level[c];
                    nearest_[c][row].push_back(level < low ? square(low - level) : level > high ? square(level - high) : 0);
                    farthest_[c][row].push_back(std::max(square(level - low), square(level - high)));
                }
            }
        }
    }

    std::uint8_t operator()(std::uint16_t word)
    {
        if (found_[word] == kUnknown && !entries_.empty())
            FindForCell(word);
        return static_cast<std::uint8_t>(found_[word]);
    }

private:
    static constexpr int kCellBits = 2;  // 4 levels a side
    static constexpr unsigned kCellSide = 1u << kCellBits;
    static constexpr unsigned kCellsASide = (kMaxLevel + 1) >> kCellBits;
    static constexpr std::int16_t kUnknown = -1;

    // Four 32-bit lanes, as every vector unit has (the compiler's own vector
    // types). The distances are whole numbers below 2^18, which single
    // floats hold exactly, and a float multiply is one instruction where a
    // 32-bit integer one is not (SSE2): the sums and comparisons are the
    // integer ones.
    using Lanes = float __attribute__((vector_size(16)));
    using Mask = std::int32_t __attribute__((vector_size(16)));
    static constexpr unsigned kLanes = sizeof(Lanes) / sizeof(float);
    static constexpr unsigned kCellWords = kCellSide * kCellSide * kCellSide;
    static constexpr unsigned kCellVectors = kCellWords / kLanes;

    // The candidates of `word`'s cell, and the nearest of them to each word
    // of the cell, into found_.
    void FindForCell(std::uint16_t word)
    {
        unsigned row[3];
        for (int c = 0; c < 3; ++c)
            row[c] = LevelOf(word, c) >> kCellBits;
        const std::size_t count = entries_.size();
        const int* far[3] = {farthest_[0][row[0]].data(), farthest_[1][row[1]].data(), farthest_[2][row[2]].data()};
        const int* near[3] = {nearest_[0][row[0]].data(), nearest_[1][row[1]].data(), nearest_[2][row[2]].data()};
        int nearestFarthest = std::numeric_limits<int>::max();
        for (std::size_t i = 0; i < count; ++i)
            nearestFarthest = std::min(nearestFarthest, far[0][i] + far[1][i] + far[2][i]);

        // The cell's words, the red level varying fastest, then green, then
        // blue: each channel's shown level lane by lane.
        Lanes level[3][kCellVectors];
        Lanes best[kCellVectors];
        Mask chosen[kCellVectors];
        std::uint16_t words[kCellWords];
        for (unsigned w = 0; w < kCellWords; ++w) {
            const unsigned step[3] = {w % kCellSide, w / kCellSide % kCellSide, w / (kCellSide * kCellSide)};
            unsigned levels[3];
            for (int c = 0; c < 3; ++c) {
                levels[c] = (row[c] << kCellBits) + step[c];
                level[c][w / kLanes][w % kLanes] = static_cast<float>(ShownLevel(levels[c]));
            }
            words[w] = Colour15{levels[0], levels[1], levels[2]}.Word();
        }
        for (unsigned v = 0; v < kCellVectors; ++v) {
            best[v] = Lanes{} + std::numeric_limits<float>::max();
            chosen[v] = Mask{};
        }
        for (std::size_t i = 0; i < count; ++i) {
            if (near[0][i] + near[1][i] + near[2][i] > nearestFarthest)
                continue;
            const ShownColour& entry = entries_[i];
            const Mask index = Mask{} + static_cast<std::int32_t>(i);
            const float red = static_cast<float>(entry.level[0]);
            const float green = static_cast<float>(entry.level[1]);
            const float blue = static_cast<float>(entry.level[2]);
            for (unsigned v = 0; v < kCellVectors; ++v) {
                const Lanes r = level[0][v] - red;
                const Lanes g = level[1][v] - green;
                const Lanes b = level[2][v] - blue;
                const Lanes distance = r * r + g * g + b * b;
                const Mask nearer = distance < best[v];  // all ones where it is
                // The lanes' bits as they are (std::bit_cast, which the web
                // edition's library lacks).
                best[v] = __builtin_bit_cast(Lanes, (__builtin_bit_cast(Mask, distance) & nearer) |
                                                        (__builtin_bit_cast(Mask, best[v]) & ~nearer));
                chosen[v] = (index & nearer) | (chosen[v] & ~nearer);
            }
        }
        for (unsigned w = 0; w < kCellWords; ++w)
            found_[words[w]] = static_cast<std::int16_t>(chosen[w / kLanes][w % kLanes]);
    }

    std::vector<ShownColour> entries_;
    // By channel and row of cells, one value an entry.
    std::array<std::array<std::vector<int>, kCellsASide>, 3> nearest_, farthest_;
    std::vector<std::int16_t> found_;
};

// Error diffusion in 5-bit units over the strips, row by row from the left:
// what a pixel's colour could not show passes to its right and lower
// neighbours (7, 3, 5 and 1 sixteenths), and is dropped where a neighbour
// lies under the game.
void DiffuseOverStrips(const BorderRaster& raster, IndexedBorder& indexed)
{
    struct Error {
        float c[3] = {0, 0, 0};
    };
    std::vector<Error> current(kRasterWidth + 2), next(kRasterWidth + 2);
    for (int y = 0; y < kRasterHeight; ++y) {
        for (int x = 0; x < kRasterWidth; ++x) {
            if (!InBorderStrips(x, y))
                continue;
            const std::size_t at = static_cast<std::size_t>(y) * kRasterWidth + x;
            float wanted[3];
            for (int c = 0; c < 3; ++c)
                wanted[c] = std::clamp(static_cast<float>(LevelOf(raster[at], c)) +
                                           current[static_cast<std::size_t>(x) + 1].c[c],
                                       0.0f, 31.0f);
            int best = 0;
            float bestDistance = std::numeric_limits<float>::max();
            for (int i = 0; i < indexed.colours; ++i) {
                float distance = 0;
                for (int c = 0; c < 3; ++c) {
                    const float d = wanted[c] - static_cast<float>(LevelOf(indexed.palette[static_cast<std::size_t>(i)], c));
                    distance += d * d;
                }
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = i;
                }
            }
            indexed.indexes[at] = static_cast<std::uint8_t>(best);
            const auto carry = [&](std::vector<Error>& row, int toX, int toY, float weight, int c, float error) {
                if (toX >= 0 && toX < kRasterWidth && toY < kRasterHeight && InBorderStrips(toX, toY))
                    row[static_cast<std::size_t>(toX) + 1].c[c] += error * weight;
            };
            for (int c = 0; c < 3; ++c) {
                const float error =
                    wanted[c] - static_cast<float>(LevelOf(indexed.palette[static_cast<std::size_t>(best)], c));
                carry(current, x + 1, y, 7.0f / 16, c, error);
                carry(next, x - 1, y + 1, 3.0f / 16, c, error);
                carry(next, x, y + 1, 5.0f / 16, c, error);
                carry(next, x + 1, y + 1, 1.0f / 16, c, error);
            }
        }
        std::swap(current, next);
        std::fill(next.begin(), next.end(), Error{});
    }
}

}  // namespace

IndexedBorder QuantizeBorder(const BorderRaster& raster, PaletteRemap remap, PaletteZero zero)
{
    std::vector<unsigned> pixels(kWordColours, 0);
    for (int y = 0; y < kRasterHeight; ++y) {
        for (int x = 0; x < kRasterWidth; ++x) {
            if (InBorderStrips(x, y))
                ++pixels[raster[static_cast<std::size_t>(y) * kRasterWidth + x] & kColourBits];
        }
    }
    // Black is word 0, so in ascending order it comes first by itself.
    const bool blackFirst = zero == PaletteZero::Black;
    ColourCounts counts;
    for (std::size_t word = 0; word < kWordColours; ++word) {
        if (pixels[word] > 0 || (word == 0 && blackFirst))
            counts.emplace_back(static_cast<std::uint16_t>(word), pixels[word]);
    }
    const bool exact = counts.size() <= kPaletteColours;
    std::vector<std::uint16_t> palette;
    if (exact) {
        for (const auto& entry : counts)
            palette.push_back(entry.first);
    } else if (blackFirst) {
        palette = ChoosePalette(std::span(counts).subspan(1), kPaletteColours - 1);
        palette.erase(std::remove(palette.begin(), palette.end(), std::uint16_t{0}), palette.end());
        palette.insert(palette.begin(), 0);
    } else {
        palette = ChoosePalette(counts, kPaletteColours);
    }

    IndexedBorder indexed;
    indexed.colours = static_cast<int>(palette.size());
    std::copy(palette.begin(), palette.end(), indexed.palette.begin());
    NearestEntries indexOf(indexed);
    indexed.indexes.resize(raster.size());
    for (std::size_t at = 0; at < raster.size(); ++at)
        indexed.indexes[at] = indexOf(raster[at] & kColourBits);
    if (remap == PaletteRemap::Diffusion && !exact)
        DiffuseOverStrips(raster, indexed);

    long long errorSum = 0;
    long long channels = 0;
    for (int y = 0; y < kRasterHeight; ++y) {
        for (int x = 0; x < kRasterWidth; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * kRasterWidth + x;
            const std::uint16_t word = raster[at] & kColourBits;
            const std::uint8_t index = indexed.indexes[at];
            if (!InBorderStrips(x, y))
                continue;
            for (int c = 0; c < 3; ++c) {
                const int error = std::abs(static_cast<int>(LevelOf(word, c)) -
                                           static_cast<int>(LevelOf(indexed.palette[index], c)));
                indexed.maxChannelError = std::max(indexed.maxChannelError, error);
                errorSum += error;
                ++channels;
            }
        }
    }
    indexed.meanChannelError = static_cast<double>(errorSum) / static_cast<double>(channels);
    return indexed;
}

void ChoosePalettesOnThisThreadAlone()
{
#ifndef TAMARELL_WITHOUT_IMAGEQUANT
    try {
        OpenLibimagequant();
    } catch (const EInvalidGraphic&) {
        return;
    }
    // The OpenMP runtime libimagequant brought, if it did.
    void* openMp = ::dlopen("libgomp.so.1", RTLD_NOW | RTLD_NOLOAD);
    if (!openMp)
        return;
    if (auto* setThreads = reinterpret_cast<void (*)(int)>(::dlsym(openMp, "omp_set_num_threads")))
        setThreads(1);
    ::dlclose(openMp);
#endif
}

BorderRaster PaletteColours(const IndexedBorder& indexed)
{
    BorderRaster raster{};
    for (std::size_t at = 0; at < raster.size() && at < indexed.indexes.size(); ++at)
        raster[at] = static_cast<std::uint16_t>(kOpaqueBit | indexed.palette[indexed.indexes[at]]);
    return raster;
}

}  // namespace tamarell
