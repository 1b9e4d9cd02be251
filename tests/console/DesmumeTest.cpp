// The whole DS path in DeSmuME: a small card of ours stands in for a flash
// cartridge's boot device and starts the built cartridge from the GBA slot;
// the top screen must then show the border picture. Runs DeSmuME under
// xvfb-run and reads the screen with ImageMagick's import.
#include "builder/BorderCartridge.h"
#include "tests/console/ConsoleFixtures.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace tamarell {
namespace {

constexpr std::size_t kCardCrcOffset = 0x15E;
// Long enough for DeSmuME to start and for the cartridge to draw, with
// room for a slow (sanitizer) build.
constexpr int kSecondsToShow = 20;

// CRC-16 with the polynomial 0xA001 (reflected), starting at 0xFFFF, as
// the DS card header's check over its bytes 0x000 to 0x15D.
std::uint16_t CardHeaderCrc(const Bytes& card)
{
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < kCardCrcOffset; ++i) {
        crc ^= card[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

std::string LogText(const std::filesystem::path& name)
{
    if (!std::filesystem::exists(name))
        return "(no log)";
    const Bytes text = test::ReadFile(name);
    return std::string(text.begin(), text.end());
}

// Empty when the screenshot shows the raster at 5-bit precision, else the
// number of differing pixels and the first of them.
std::string Mismatch(const Bytes& shot, const BorderRaster& raster)
{
    if (shot.size() != std::size_t{kRasterWidth} * kRasterHeight * 3)
        return "a screenshot of " + std::to_string(shot.size()) + " bytes";
    int wrong = 0;
    std::string first;
    for (std::size_t i = 0; i < raster.size(); ++i) {
        const unsigned red = shot[3 * i] >> 3;
        const unsigned green = shot[3 * i + 1] >> 3;
        const unsigned blue = shot[3 * i + 2] >> 3;
        const auto shown = static_cast<std::uint16_t>(blue << 10 | green << 5 | red);
        if (shown == (raster[i] & 0x7FFF))
            continue;
        if (wrong++ == 0)
            first = "(" + std::to_string(i % kRasterWidth) + ", " + std::to_string(i / kRasterWidth) + ") shows " +
                    test::DescribeColour(shown) + ", expected " + test::DescribeColour(raster[i]);
    }
    return wrong == 0 ? "" : std::to_string(wrong) + " pixels differ from the border; the first: " + first;
}

TEST(DesmumeBootFromGbaSlot, TheTopScreenShowsTheBorder)
{
    test::TempFolder folder;
    BorderRaster raster{};
    for (const test::NamedPicture& picture : test::BorderPictures()) {
        if (picture.Name == "Gradient")
            raster = CaptureBorderRaster(picture.Make());
    }
    test::WriteFile("border.ds.gba", test::BuildCartridge(raster));
    Bytes card = test::ReadFile(TAMARELL_BOOT_CARD_FILE);
    ASSERT_GT(card.size(), kCardCrcOffset + 2);
    const std::uint16_t crc = CardHeaderCrc(card);
    card[kCardCrcOffset] = static_cast<std::uint8_t>(crc);
    card[kCardCrcOffset + 1] = static_cast<std::uint8_t>(crc >> 8);
    test::WriteFile("card.nds", card);

    // HOME and the XDG folders point here, so DeSmuME keeps its settings
    // out of the user's.
    const std::string command = "HOME=" + Quoted(folder.Path()) + " XDG_CONFIG_HOME=" + Quoted(folder.Path()) +
                                " XDG_DATA_HOME=" + Quoted(folder.Path()) + " DESMUME_CLI=" +
                                Quoted(TAMARELL_DESMUME_CLI) + " " + Quoted(TAMARELL_XVFB_RUN) +
                                " -a -s '-screen 0 640x480x24' sh " + Quoted(TAMARELL_DESMUME_SCRIPT) +
                                " card.nds border.ds.gba top-screen.rgb " + std::to_string(kSecondsToShow);
    ASSERT_EQ(std::system(command.c_str()), 0) << command << "\n" << LogText("desmume.log");

    // The border shows once the emulated consoles get there, and stays.
    std::string mismatch = "no screenshot";
    for (int second = kSecondsToShow; second >= 1 && !mismatch.empty(); --second) {
        const std::string name = "top-screen.rgb." + std::to_string(second);
        if (std::filesystem::exists(name))
            mismatch = Mismatch(test::ReadFile(name), raster);
    }
    EXPECT_EQ(mismatch, "") << LogText("desmume.log");
}

}  // namespace
}  // namespace tamarell
