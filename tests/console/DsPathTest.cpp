// The template's DS path on the model of a DS started from the GBA slot
// (DsModel.h): for either screen setting, with one picture or two, the
// console must end in GBA mode with the border in both VRAM banks and every
// hardware step in its place.
#include "builder/BorderCartridge.h"
#include "tests/console/ConsoleFixtures.h"
#include "tests/console/DsModel.h"

#include <gtest/gtest.h>

#include <string>

namespace tamarell {
namespace {

struct Screen {
    const char* Name;
    std::uint8_t UserSettings;  // language English, backlight level 3; bit 3: lower screen
    std::uint16_t Powcnt1;
    std::uint8_t Backlight;
};

constexpr Screen kUpper{"Upper", 0x31, 0x8003, 0x09};
constexpr Screen kLower{"Lower", 0x39, 0x0003, 0x05};

void PrintTo(const Screen& screen, std::ostream* out) { *out << screen.Name << " screen"; }

std::string Listed(const std::vector<std::string>& breaches)
{
    std::string text;
    for (const std::string& breach : breaches)
        text += "\n  " + breach;
    return text;
}

class DsPath : public testing::TestWithParam<Screen> {};

TEST_P(DsPath, OnePictureFillsBothBanksAndEntersGbaModeInOrder)
{
    const Screen screen = GetParam();
    const BorderRaster picture = test::NamedRaster("Gradient");
    const test::DsRun run = test::RunDsPath(test::BuildCartridge(picture), {screen.UserSettings});
    EXPECT_EQ(Listed(test::ContractBreaches(run, {screen.Powcnt1, screen.Backlight, picture, picture})), "");
    EXPECT_EQ(run.Arm9EntryWord, 0x02200000u) << "the ARM9 block's place in main RAM";
}

TEST_P(DsPath, TwoPicturesGoOneIntoEachBank)
{
    const Screen screen = GetParam();
    const BorderRaster first = test::NamedRaster("Gradient");
    const BorderRaster second = test::NamedRaster("SampleFrame");
    Bytes cartridge = test::BuildCartridge(first);
    PutSecondFrame(cartridge, second);
    const test::DsRun run = test::RunDsPath(cartridge, {screen.UserSettings});
    EXPECT_EQ(Listed(test::ContractBreaches(run, {screen.Powcnt1, screen.Backlight, first, second})), "");
}

INSTANTIATE_TEST_SUITE_P(Screens, DsPath, testing::Values(kUpper, kLower),
                         [](const testing::TestParamInfo<Screen>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace tamarell
