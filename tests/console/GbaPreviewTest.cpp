// The template's GBA path in a real GBA emulator: the built cartridge shows
// the whole border picture scaled to the GBA screen.
#include "builder/BorderCartridge.h"
#include "tests/console/ConsoleFixtures.h"
#include "tests/console/GbaEmulator.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tamarell {
namespace {

using test::ExpectedGbaPreview;
using test::GbaEmulator;

// Time for the program to draw the picture and for a frame to show it.
constexpr int kFrames = 30;
constexpr std::uint32_t kDispcnt = 0x04000000;
constexpr std::uint16_t kMode3Bg2 = 0x0403;

// Compares at 5-bit precision and names the first differing pixels.
testing::AssertionResult FrameMatches(const std::vector<std::uint16_t>& frame,
                                      const std::vector<std::uint16_t>& expected)
{
    std::ostringstream failures;
    int wrong = 0;
    for (int y = 0; y < test::kGbaHeight; ++y) {
        for (int x = 0; x < test::kGbaWidth; ++x) {
            const std::size_t i = static_cast<std::size_t>(y * test::kGbaWidth + x);
            if (frame[i] == expected[i])
                continue;
            if (++wrong <= 5)
                failures << "\n  (" << x << ", " << y << "): shown " << test::DescribeColour(frame[i])
                         << ", expected " << test::DescribeColour(expected[i]);
        }
    }
    if (wrong == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << wrong << " of " << frame.size() << " pixels differ:" << failures.str();
}

std::vector<std::uint16_t> ShownFrame(const Bytes& cartridge)
{
    GbaEmulator gba(cartridge);
    gba.RunFrames(kFrames);
    EXPECT_EQ(gba.Read16(kDispcnt), kMode3Bg2) << "the program did not switch to the bitmap mode";
    return gba.Frame();
}

class GbaPreview : public testing::TestWithParam<test::NamedPicture> {};

TEST_P(GbaPreview, ShowsTheWholeBorderScaledToTheGbaScreen)
{
    const BorderRaster raster = CaptureBorderRaster(GetParam().Make().Picture);
    const Bytes cartridge = test::BuildCartridge(raster);
    EXPECT_TRUE(FrameMatches(ShownFrame(cartridge), ExpectedGbaPreview(raster)));
}

TEST_P(GbaPreview, ABuiltCartridgeGivenBackAsTheTemplateShowsItsPicture)
{
    const BorderRaster raster = CaptureBorderRaster(GetParam().Make().Picture);
    const Bytes built = test::BuildCartridge(raster);
    const Bytes rebuilt = AssembleBorderCartridge(built, test::BuiltLoader(), BorderRaster{});
    ASSERT_EQ(rebuilt, built) << "a chained template is copied unchanged";
    EXPECT_TRUE(FrameMatches(ShownFrame(rebuilt), ExpectedGbaPreview(raster)));
}

INSTANTIATE_TEST_SUITE_P(Pictures, GbaPreview, testing::ValuesIn(test::BorderPictures()),
                         [](const testing::TestParamInfo<test::NamedPicture>& info) { return info.param.Name; });

TEST(GbaPreviewOfTheTemplate, ShowsItsOwnBlankPicture)
{
    const Bytes& templ = test::BuiltTemplate();
    const BorderRaster blank = test::RasterInCartridge(templ);
    EXPECT_TRUE(FrameMatches(ShownFrame(templ), ExpectedGbaPreview(blank)));
}

TEST(GbaPreviewOfTheTemplate, ShowsThePictureOfTheCopyItRunsFrom)
{
    // The head copy keeps the template's blank picture; only the appended
    // copy has the border. Showing the head's would be all black.
    BorderRaster white;
    white.fill(0xFFFF);
    const Bytes cartridge = test::BuildCartridge(white);
    ASSERT_NE(test::RasterInCartridge(test::BuiltTemplate()), white);
    EXPECT_TRUE(FrameMatches(ShownFrame(cartridge), ExpectedGbaPreview(white)));
}

TEST(GbaPreviewOfTheTemplate, FindsItsPictureThroughTheWordAt0x1A8Only)
{
    // Point the appended copy's word back at the head: the program, though
    // it runs from the appended copy, must then show the head's picture.
    BorderRaster white;
    white.fill(0xFFFF);
    Bytes cartridge = test::BuildCartridge(white);
    const std::size_t chainOffset = (GetLong(cartridge, kEntryWordOffset) & 0x00FFFFFF) * 4 + kBranchBase;
    PutLong(cartridge, chainOffset + kRelocationPointerOffset, kCartridgeBusBase + kRelocatedOffset);
    const BorderRaster headPicture = test::RasterInCartridge(test::BuiltTemplate());
    EXPECT_TRUE(FrameMatches(ShownFrame(cartridge), ExpectedGbaPreview(headPicture)));
}

}  // namespace
}  // namespace tamarell
