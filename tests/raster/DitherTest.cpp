/*
 * Checks the border dithers, the half-step rungs and the colour error on synthetic screen
 * pictures. Make builds a picture from a function of position, Dithered runs it through the
 * ordered, diffusion and two-frame dithers, and Level and Byte take one channel out of a raster
 * word or a colour so that the two can be compared. Flat colours test the average a dither gives;
 * ramps, noise and sharp extremes test it pixel by pixel.
 */
#include "raster/Dither.h"

#include "raster/BorderQuality.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace tamarell {
namespace {

constexpr unsigned kLevelMask = 0x1F;

// Channel 0 is red, 1 green and 2 blue, five bits each from the bottom of the word. For 30 << 10 |
// 17 << 5 | 3 that gives 3, 17 and 30; bit 15 lies above channel 2 and is masked off.
unsigned Level(std::uint16_t word, int channel) { return (word >> (5 * channel)) & kLevelMask; }
unsigned Byte(TColor colour, int channel) { return (colour >> (8 * channel)) & 0xFF; }

ScreenPicture Make(const std::function<TColor(int x, int y)>& colourAt)
{
    ScreenPicture picture;
    // Runs row by row from the left and asks for each pixel once, which gives a colourAt with
    // state of its own, such as the noise below, a fixed sequence of calls.
    for (int y = 0; y < kRasterHeight; ++y)
        for (int x = 0; x < kRasterWidth; ++x)
            picture[static_cast<std::size_t>(y) * kRasterWidth + x] = colourAt(x, y);
    return picture;
}

// Every dithered raster a mode makes of `picture`: one, or two frames.
std::vector<std::pair<std::string, std::vector<BorderRaster>>> Dithered(const ScreenPicture& picture)
{
    const TwoFrames two = DitherTwoFrames(picture);
    return {{"ordered", {DitherBorder(picture, DitherMode::Ordered)}},
            {"diffusion", {DitherBorder(picture, DitherMode::Diffusion)}},
            {"two frames", {two.first, two.second}}};
}

TEST(DitherBorder, NoneIsTruncation)
{
    const ScreenPicture picture = Make([](int x, int y) { return RGB(x, y, x ^ y); });
    const BorderRaster raster = DitherBorder(picture, DitherMode::None);
    for (std::size_t at = 0; at < picture.size(); ++at)
        ASSERT_EQ(raster[at], ColorToBgr555(picture[at]));
}

TEST(DitherBorder, ColoursTheConsoleShowsExactlyStayUnchangedBesideAnything)
{
    // Left: a colour of shown levels, flat. Right: a steep noisy gradient
    // whose error diffusion would carry into the flat part if it could.
    const TColor exact = RGB(ShownLevel(3), ShownLevel(17), ShownLevel(30));
    const std::uint16_t word = static_cast<std::uint16_t>(0x8000 | 30 << 10 | 17 << 5 | 3);
    const ScreenPicture picture = Make([&](int x, int y) {
        // The flat colour also fills alternate bands of 16 rows across the full width, rows 0 to
        // 15, 32 to 47 and so on, so flat pixels lie above, below and to the left of noisy ones.
        if (x < 100 || (y / 16) % 2 == 0)
            return exact;
        const unsigned v = static_cast<unsigned>((x * 37 + y * 11) % 251);
        return RGB(v, 255 - v, v / 2 + 3);
    });
    for (const auto& [name, frames] : Dithered(picture)) {
        SCOPED_TRACE(name);
        for (const BorderRaster& frame : frames) {
            for (std::size_t at = 0; at < picture.size(); ++at) {
                if (picture[at] == exact) {
                    ASSERT_EQ(frame[at], word) << "at " << at;
                }
            }
        }
    }
    for (TColor flat : {RGB(0, 0, 0), RGB(255, 255, 255), RGB(ShownLevel(1), ShownLevel(2), ShownLevel(29))}) {
        const ScreenPicture uniform = Make([&](int, int) { return flat; });
        for (const auto& [name, frames] : Dithered(uniform))
            for (const BorderRaster& frame : frames)
                EXPECT_EQ(frame, DitherBorder(uniform, DitherMode::None)) << name;
    }
}

TEST(DitherBorder, EveryChannelKeepsToTheLevelsAroundItAndFramesDifferByOneStep)
{
    std::uint32_t state = 7;
    auto noise = [&] {
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of a generator that wraps at 2^32 repeat
        // after short periods.
        return state >> 24;
    };
    const ScreenPicture pictures[] = {
        Make([](int x, int y) { return RGB(x, y, (x + y) / 2); }),
        Make([&](int, int) { return RGB(noise(), noise(), noise()); }),
        // Extremes next to each other push error diffusion hardest.
        Make([](int x, int y) { return (x / 3 + y) % 2 ? RGB(255, 1, 254) : RGB(1, 254, 2); }),
    };
    for (const ScreenPicture& picture : pictures) {
        for (const auto& [name, frames] : Dithered(picture)) {
            SCOPED_TRACE(name);
            for (std::size_t at = 0; at < picture.size(); ++at) {
                for (int channel = 0; channel < 3; ++channel) {
                    const unsigned c = Byte(picture[at], channel);
                    // The two levels around the byte: a pixel may take either but nothing further
                    // away, however much error its neighbours pass on.
                    const LevelPair pair = EnclosingLevels(c);
                    for (const BorderRaster& frame : frames) {
                        ASSERT_EQ(frame[at] & 0x8000, 0x8000);
                        const unsigned level = Level(frame[at], channel);
                        ASSERT_TRUE(level == pair.low || level == pair.high)
                            << "byte " << c << " became level " << level << " at " << at;
                    }
                    // Only the two-frame result has a second frame. Levels 12 and 13 at one pixel
                    // pass, 12 and 14 fail; signed ints keep a - b from wrapping below zero.
                    if (frames.size() == 2) {
                        const int a = static_cast<int>(Level(frames[0][at], channel));
                        const int b = static_cast<int>(Level(frames[1][at], channel));
                        ASSERT_LE(std::abs(a - b), 1);
                    }
                }
            }
        }
    }
}

TEST(DitherBorder, AFlatColourBetweenLevelsAveragesToItself)
{
    // What the eye sees of a flat area is its average: within a quarter of
    // an 8-bit step for the dithers, where truncation is off by up to seven.
    for (TColor flat : {RGB(100, 100, 100), RGB(7, 129, 250), RGB(60, 3, 190)}) {
        const ScreenPicture picture = Make([&](int, int) { return flat; });
        for (const auto& [name, frames] : Dithered(picture)) {
            for (int channel = 0; channel < 3; ++channel) {
                double sum = 0;
                for (const BorderRaster& frame : frames)
                    for (std::uint16_t word : frame)
                        sum += ShownLevel(Level(word, channel));
                // Both frames of a pair go into one mean, 2 x 256 x 192 = 98304 values, so neither
                // frame has to average to the colour alone.
                const double mean = sum / (frames.size() * picture.size());
                EXPECT_NEAR(mean, Byte(flat, channel), 0.25) << name << ", channel " << channel;
            }
        }
    }
}

TEST(DitherTwoFrames, NeitherFrameIsBrighterOverall)
{
    // A flat colour halfway between two levels: the frames take the two
    // levels in a checkerboard, each half of the pixels.
    const unsigned half = (ShownLevel(12) + ShownLevel(13)) / 2;
    const ScreenPicture picture = Make([&](int, int) { return RGB(half, half, half); });
    const TwoFrames frames = DitherTwoFrames(picture);
    int firstHigher = 0, secondHigher = 0;
    for (std::size_t at = 0; at < picture.size(); ++at) {
        // The three channels are equal, so red stands for them. A comparison adds 0 or 1, and a
        // pixel where the frames agree adds to neither count.
        firstHigher += Level(frames.first[at], 0) > Level(frames.second[at], 0);
        secondHigher += Level(frames.second[at], 0) > Level(frames.first[at], 0);
    }
    // Without this, two identical frames would pass with both counts at 0.
    EXPECT_GT(firstHigher, 0);
    EXPECT_LE(std::abs(firstHigher - secondHigher), 2);
}

// The shown value of half-step rung k, in 8-bit units.
double RungValue(unsigned k) { return (ShownLevel(k / 2) + ShownLevel((k + 1) / 2)) / 2.0; }

TEST(HalfStepRungs, NoneIsTheNearestRungAndRungsOnTheColourStayExact)
{
    const ScreenPicture ramp = Make([](int x, int y) { return RGB(x, (x + y) % 256, 255 - x); });
    const std::vector<std::uint8_t> nearest = HalfStepRungs(ramp, DitherMode::None);
    for (std::size_t at = 0; at < ramp.size(); ++at) {
        for (int channel = 0; channel < 3; ++channel) {
            const unsigned c = Byte(ramp[at], channel);
            // Rungs lie three to a pixel in channel order, so green of pixel 5 is at 5 * 3 + 1 =
            // 16.
            const unsigned k = nearest[at * 3 + static_cast<std::size_t>(channel)];
            ASSERT_LE(k, 2 * kMaxLevel);
            // Trying the whole ladder finds the nearest rung without assuming how the code picks
            // it; a colour midway between two rungs may take either. RungValue gives a double, so
            // subtracting c cannot wrap.
            for (unsigned other = 0; other <= 2 * kMaxLevel; ++other)
                ASSERT_LE(std::abs(RungValue(k) - c), std::abs(RungValue(other) - c)) << c;
        }
    }
    // A flat colour whose channels lie on rungs (half steps included) comes
    // out as exactly those rungs in every mode.
    const TColor onRungs = RGB(static_cast<unsigned>(RungValue(7)), static_cast<unsigned>(RungValue(34)),
                               static_cast<unsigned>(RungValue(62)));
    // Rung 7 is the mean of levels 3 and 4 and could end in a half, which the cast above would
    // drop, and the colour would then miss its rung. Rungs 34 and 62 are levels 17 and 31
    // themselves.
    ASSERT_EQ(RungValue(7), std::floor(RungValue(7)));
    ASSERT_EQ(RungValue(34), std::floor(RungValue(34)));
    const ScreenPicture flat = Make([&](int, int) { return onRungs; });
    for (DitherMode mode : {DitherMode::None, DitherMode::Ordered, DitherMode::Diffusion}) {
        const std::vector<std::uint8_t> rungs = HalfStepRungs(flat, mode);
        for (std::size_t at = 0; at < flat.size(); ++at) {
            ASSERT_EQ(rungs[at * 3], 7);
            ASSERT_EQ(rungs[at * 3 + 1], 34);
            ASSERT_EQ(rungs[at * 3 + 2], 62);
        }
    }
}

TEST(HalfStepRungs, AFlatColourBetweenRungsAveragesToItself)
{
    for (TColor flat : {RGB(100, 100, 100), RGB(7, 129, 250), RGB(60, 3, 190)}) {
        const ScreenPicture picture = Make([&](int, int) { return flat; });
        for (DitherMode mode : {DitherMode::Ordered, DitherMode::Diffusion}) {
            const std::vector<std::uint8_t> rungs = HalfStepRungs(picture, mode);
            for (int channel = 0; channel < 3; ++channel) {
                double sum = 0;
                for (std::size_t at = 0; at < picture.size(); ++at)
                    sum += RungValue(rungs[at * 3 + static_cast<std::size_t>(channel)]);
                EXPECT_NEAR(sum / picture.size(), Byte(flat, channel), 0.25) << "channel " << channel;
            }
        }
    }
}

TEST(BorderColourError, MeasuresTheBlurredDifferenceOverTheStripsOnly)
{
    const ScreenPicture level10 = Make([](int, int) { return RGB(ShownLevel(10), ShownLevel(10), ShownLevel(10)); });
    const BorderRaster raster = DitherBorder(level10, DitherMode::None);
    const BorderRaster one[] = {raster};
    EXPECT_DOUBLE_EQ(BorderColourError(one, level10), 0.0);

    // Four 8-bit units off in one channel everywhere: 4 / 3 per channel.
    const ScreenPicture offset = Make([](int, int) { return RGB(ShownLevel(10) + 4, ShownLevel(10), ShownLevel(10)); });
    EXPECT_NEAR(BorderColourError(one, offset), 4.0 / 3, 1e-9);

    // A difference well inside the game's area does not count; one in the
    // strips does, softened by the blur.
    ScreenPicture game = level10, strip = level10;
    // Row 100 is far from the strips, so the blur does not carry this pixel into them; row 2 below
    // lies in the top strip.
    game[100 * kRasterWidth + 128] = RGB(255, 255, 255);
    strip[2 * kRasterWidth + 128] = RGB(255, 255, 255);
    EXPECT_DOUBLE_EQ(BorderColourError(one, game), 0.0);
    EXPECT_GT(BorderColourError(one, strip), 0.0);

    // Two frames count as their average.
    BorderRaster up = raster;
    // Red is in the lowest five bits, so adding 1 takes it from 10 to 11 without a carry into
    // green.
    for (std::uint16_t& word : up)
        word = static_cast<std::uint16_t>(word + 1);  // red one level up
    const BorderRaster two[] = {raster, up};
    const ScreenPicture middle = Make([](int, int) {
        return RGB((ShownLevel(10) + ShownLevel(11)) / 2, ShownLevel(10), ShownLevel(10));
    });
    // The halving in middle may drop 0.5 in red, which spread over three channels is 0.5 / 3,
    // about 0.17, so the limit is 0.2 and not 0.
    EXPECT_LT(BorderColourError(two, middle), 0.2);
}

}  // namespace
}  // namespace tamarell
