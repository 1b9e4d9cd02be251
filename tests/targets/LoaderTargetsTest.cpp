// Each loader target's bytes: golden files, format facts the loaders rely
// on, and the round trip back through the picture kinds' decoders.
#include "files/Exception.h"
#include "job/BorderJob.h"
#include "pictures/PictureKinds.h"
#include "pictures/TileFileDecoder.h"
#include "targets/AkmenuBorder.h"
#include "targets/BorderPalette.h"
#include "targets/ExpLoaderBorder.h"
#include "targets/GbaRunner2Border.h"
#include "targets/LoaderTargets.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempFolder.h"
#include "tests/targets/TargetFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <set>

namespace tamarell {
namespace test {

BorderRaster FewColourRaster()
{
    BorderRaster raster{};
    for (int y = 0; y < kRasterHeight; ++y) {
        for (int x = 0; x < kRasterWidth; ++x) {
            const unsigned i = static_cast<unsigned>(x / 16 + y / 16 * 16);
            raster[static_cast<std::size_t>(y) * kRasterWidth + x] =
                static_cast<std::uint16_t>(0x8000 | (i * 3 % 32) << 10 | (i * 13 % 32) << 5 | (i * 7 % 32));
        }
    }
    return raster;
}

BorderRaster ManyColourRaster()
{
    BorderRaster raster{};
    for (int y = 0; y < kRasterHeight; ++y) {
        for (int x = 0; x < kRasterWidth; ++x) {
            const unsigned r = static_cast<unsigned>(x) * 31 / 255;
            const unsigned g = static_cast<unsigned>(y) * 31 / 191;
            const unsigned b = static_cast<unsigned>(x + 2 * y) % 32;
            raster[static_cast<std::size_t>(y) * kRasterWidth + x] = static_cast<std::uint16_t>(0x8000 | b << 10 | g << 5 | r);
        }
    }
    return raster;
}

}  // namespace test

namespace {

bool HasPalette(const LoaderTarget& target) { return target.name == "gbarunner2" || target.name == "gbarunner3"; }

std::string Extension(const LoaderTarget& target)
{
    return std::filesystem::path(std::string(target.defaultFile)).extension().string();
}

// A target's file read back as the command line reads pictures: by its
// extension's picture kind.
BorderRaster ReadBack(const LoaderTarget& target, const Bytes& file)
{
    const PictureKind* kind = FindPictureKind(Extension(target));
    EXPECT_NE(kind, nullptr);
    const auto graphic = kind->Decode(file);
    const auto* pixels = dynamic_cast<const TPixelGraphic*>(graphic.get());
    EXPECT_NE(pixels, nullptr);
    EXPECT_EQ(pixels->Width(), kRasterWidth);
    EXPECT_EQ(pixels->Height(), kRasterHeight);
    BorderRaster raster{};
    for (int y = 0; y < kRasterHeight; ++y) {
        for (int x = 0; x < kRasterWidth; ++x)
            raster[static_cast<std::size_t>(y) * kRasterWidth + x] = ColorToBgr555(pixels->ScanLine(y)[x] & 0xFFFFFF);
    }
    return raster;
}

TEST(LoaderTargets, EachMatchesItsGoldenFile)
{
    // TAMARELL_UPDATE_GOLDEN=1 rewrites them; say why in the commit.
    const bool update = std::getenv("TAMARELL_UPDATE_GOLDEN") != nullptr;
    const BorderRaster raster = test::FewColourRaster();
    for (const LoaderTarget& target : LoaderTargets()) {
        // A true-colour screen's file has its golden file made from a
        // screen of its own size (OpenAgbFirmBorderTest.cpp).
        if (!target.screen->Dithers())
            continue;
        SCOPED_TRACE(std::string(target.name));
        const std::filesystem::path golden =
            std::filesystem::path(TAMARELL_GOLDEN_DIR) / (std::string(target.name) + Extension(target));
        const Bytes bytes = EncodeLoaderBorder(target, {raster});
        if (update)
            test::WriteFile(golden, bytes);
        const Bytes expected = test::ReadFile(golden);
        ASSERT_EQ(bytes.size(), expected.size());
        const auto differ = std::mismatch(bytes.begin(), bytes.end(), expected.begin());
        EXPECT_TRUE(differ.first == bytes.end()) << "first difference at byte " << (differ.first - bytes.begin());
        EXPECT_EQ(target.check(bytes, LibraryDecoders()), std::nullopt);
    }
}

// A file in a loader's place is replaced only when it is one of that
// loader's borders: its own golden file is, and neither a text file nor
// another loader's file of another kind is.
TEST(LoaderTargets, EachReplacesOnlyAFileOfItsOwnKind)
{
    test::TempFolder folder;
    for (const LoaderTarget& target : LoaderTargets()) {
        SCOPED_TRACE(std::string(target.name));
        const std::filesystem::path place = "place" + Extension(target);
        test::WriteFile(place, test::ReadFile(std::filesystem::path(TAMARELL_GOLDEN_DIR) /
                                              (std::string(target.name) + Extension(target))));
        EXPECT_NO_THROW(CheckReplacesOnlyABorder(target, place));
        for (const LoaderTarget& other : LoaderTargets()) {
            if (Extension(other) == Extension(target))
                continue;
            test::WriteFile(place, test::ReadFile(std::filesystem::path(TAMARELL_GOLDEN_DIR) /
                                                  (std::string(other.name) + Extension(other))));
            EXPECT_THROW(CheckReplacesOnlyABorder(target, place), EFileError) << other.name;
        }
        test::WriteFile(place, Bytes{'m', 'y', ' ', 'n', 'o', 't', 'e', 's'});
        EXPECT_THROW(CheckReplacesOnlyABorder(target, place), EFileError);
    }
}

TEST(LoaderTargets, EveryFormatReadsBackAsTheSameColours)
{
    for (const BorderRaster& raster : {test::FewColourRaster(), test::ManyColourRaster()}) {
        for (const LoaderTarget& target : LoaderTargets()) {
            // The DS's rasters; a true-colour screen's file is read back in
            // OpenAgbFirmBorderTest.cpp.
            if (!target.screen->Dithers())
                continue;
            SCOPED_TRACE(std::string(target.name));
            const Bytes file = EncodeLoaderBorder(target, {raster});
            EXPECT_EQ(target.check(file, LibraryDecoders()), std::nullopt);
            const BorderRaster back = ReadBack(target, file);
            if (!HasPalette(target)) {
                ASSERT_EQ(back, raster);
                continue;
            }
            // Only the strips are seen, and only they choose the palette.
            const IndexedBorder indexed = QuantizeBorder(raster, PaletteRemap::Nearest, target.paletteZero);
            int maxError = 0;
            long long sum = 0, channels = 0;
            for (int y = 0; y < kRasterHeight; ++y) {
                for (int x = 0; x < kRasterWidth; ++x) {
                    if (!InBorderStrips(x, y))
                        continue;
                    const std::size_t at = static_cast<std::size_t>(y) * kRasterWidth + x;
                    for (int shift : {0, 5, 10}) {
                        const int error = std::abs((raster[at] >> shift & 0x1F) - (back[at] >> shift & 0x1F));
                        maxError = std::max(maxError, error);
                        sum += error;
                        ++channels;
                    }
                }
            }
            const double mean = static_cast<double>(sum) / static_cast<double>(channels);
            std::printf("%s, %d colours: palette error %.3f mean, %d at most (5-bit steps)\n",
                        std::string(target.name).c_str(), indexed.colours, mean, maxError);
            EXPECT_EQ(maxError, indexed.maxChannelError);
            EXPECT_DOUBLE_EQ(mean, indexed.meanChannelError);
            if (indexed.colours < kPaletteColours) {
                EXPECT_EQ(maxError, 0);
            } else {
                // Some 3,000 colours spread through the colour cube share
                // 256 entries: under one step a channel on average, none
                // far off.
                EXPECT_LT(mean, 1.0);
                EXPECT_LE(maxError, 4);
            }
        }
    }
}

TEST(BorderPalette, EntriesStayApartOnTheConsole)
{
    const IndexedBorder indexed = QuantizeBorder(test::ManyColourRaster());
    EXPECT_GT(indexed.colours, 200);
    std::set<std::uint16_t> entries;
    for (int i = 0; i < indexed.colours; ++i) {
        const std::uint16_t word = indexed.palette[static_cast<std::size_t>(i)];
        EXPECT_EQ(word & 0x8000, 0);
        EXPECT_TRUE(entries.insert(word).second) << "entry " << i << " repeats " << word;
    }
}

// Every pixel takes the entry nearest to its colour in shown levels, the
// lowest index among equally near ones, as a scan of the whole palette
// chooses: on a raster that holds every colour word (the hidden middle's
// included), for both kinds of palette.
TEST(BorderPalette, EveryPixelTakesItsNearestEntry)
{
    BorderRaster raster{};
    for (std::size_t at = 0; at < raster.size(); ++at)
        raster[at] = static_cast<std::uint16_t>(0x8000 | (at * 0x2F1D % 0x8000));
    const auto shown = [](std::uint16_t word, int shift) { return static_cast<int>(ShownLevel(word >> shift & 0x1F)); };
    for (const PaletteZero zero : {PaletteZero::AnyColour, PaletteZero::Black}) {
        const IndexedBorder indexed = QuantizeBorder(raster, PaletteRemap::Nearest, zero);
        ASSERT_GT(indexed.colours, 200);
        int ties = 0;
        for (std::size_t at = 0; at < raster.size(); ++at) {
            const std::uint16_t word = raster[at] & 0x7FFF;
            int nearest = 0, best = std::numeric_limits<int>::max();
            bool tied = false;
            for (int i = 0; i < indexed.colours; ++i) {
                int distance = 0;
                for (const int shift : {0, 5, 10}) {
                    const int d = shown(word, shift) - shown(indexed.palette[static_cast<std::size_t>(i)], shift);
                    distance += d * d;
                }
                tied = distance == best || (tied && distance > best);
                if (distance < best) {
                    best = distance;
                    nearest = i;
                }
            }
            ties += tied;
            ASSERT_EQ(indexed.indexes[at], nearest) << "pixel " << at << ", word " << word;
        }
        EXPECT_GT(ties, 0);  // the rule for equally near entries was put to the test
    }
}

// How far each border cell's average colour moves, summed over the cells
// and channels, in 5-bit steps.
double CellAverageError(const BorderRaster& raster, const IndexedBorder& indexed)
{
    double total = 0;
    for (int cellY = 0; cellY < kRasterHeight / 8; ++cellY) {
        for (int cellX = 0; cellX < kRasterWidth / 8; ++cellX) {
            if (!InBorderStrips(cellX * 8, cellY * 8))
                continue;
            for (int shift : {0, 5, 10}) {
                int difference = 0;
                for (int y = cellY * 8; y < cellY * 8 + 8; ++y) {
                    for (int x = cellX * 8; x < cellX * 8 + 8; ++x) {
                        const std::size_t at = static_cast<std::size_t>(y) * kRasterWidth + x;
                        difference += (indexed.palette[indexed.indexes[at]] >> shift & 0x1F) - (raster[at] >> shift & 0x1F);
                    }
                }
                total += std::abs(difference) / 64.0;
            }
        }
    }
    return total;
}

TEST(BorderPalette, DiffusionKeepsEachAreasColour)
{
    const BorderRaster raster = test::ManyColourRaster();
    const IndexedBorder nearest = QuantizeBorder(raster, PaletteRemap::Nearest);
    const IndexedBorder diffused = QuantizeBorder(raster, PaletteRemap::Diffusion);
    EXPECT_EQ(diffused.palette, nearest.palette);
    const double nearestError = CellAverageError(raster, nearest);
    const double diffusedError = CellAverageError(raster, diffused);
    std::printf("cell average error over the strips: nearest %.1f, diffusion %.1f\n", nearestError, diffusedError);
    EXPECT_LT(diffusedError, nearestError * 0.7);  // 0.61 when written
    // Colours the palette holds exactly stay exact.
    const BorderRaster few = test::FewColourRaster();
    EXPECT_EQ(QuantizeBorder(few, PaletteRemap::Diffusion).maxChannelError, 0);
}

TEST(LoaderTargets, FormatFacts)
{
    const BorderRaster raster = test::FewColourRaster();
    // AKMenu-Next: black is 0, every other pixel has bit 15. The bottom row
    // is stored first; block 0 (black) is at the top-left, so it is in the
    // last row stored.
    const Bytes akmenu = EncodeX1r5g5b5BitmapBorder(raster);
    const std::size_t lastRow = akmenu.size() - 512;
    EXPECT_EQ(akmenu[lastRow] | akmenu[lastRow + 1] << 8, 0);
    const std::uint16_t second = static_cast<std::uint16_t>(akmenu[lastRow + 32] | akmenu[lastRow + 33] << 8);
    const std::uint16_t word = raster[16];  // block 1: red 7, green 13, blue 3
    EXPECT_EQ(second, 0x8000 | (word & 0x1F) << 10 | (word >> 5 & 0x1F) << 5 | (word >> 10 & 0x1F));

    // The 8-bit formats store v << 3, so every loader's cut gives v back.
    const Bytes bgr = EncodeTrueColourBitmapBorder(raster);
    for (std::size_t i = 54; i < bgr.size(); ++i)
        ASSERT_EQ(bgr[i] & 7, 0) << i;

    // GBARunner2: 168 different tiles, one per border cell, flips and
    // palette number 0; the middle cells name tile 0.
    const Bytes tiles = EncodeTileFileBorder(QuantizeBorder(raster, PaletteRemap::Nearest, PaletteZero::Black));
    std::set<unsigned> named;
    for (int cell = 0; cell < 32 * 24; ++cell) {
        const unsigned entry = tiles[kTileMapOffset + 2 * cell] | tiles[kTileMapOffset + 2 * cell + 1] << 8;
        EXPECT_EQ(entry & ~kMapTileMask, 0u);
        if (InBorderStrips(cell % 32 * 8, cell / 32 * 8))
            named.insert(entry);
        else
            EXPECT_EQ(entry, 0u);
    }
    EXPECT_EQ(named.size(), kTileFileTiles);
    EXPECT_EQ(*named.rbegin(), kTileFileTiles - 1);
}

}  // namespace
}  // namespace tamarell
