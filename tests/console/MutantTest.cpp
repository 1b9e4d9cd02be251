// Each mutant of the template (ConsoleMutants.h) must break the contract
// of the DS path on the model: with one picture on the upper and on the
// lower screen, or with two pictures. A mutant that passes all three is a
// hardware step the tests do not guard.
#include "builder/BorderCartridge.h"
#include "tests/console/ConsoleFixtures.h"
#include "tests/console/ConsoleMutants.h"
#include "tests/console/DsModel.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>

namespace tamarell {
namespace {

struct Setting {
    const char* Name;
    std::uint8_t UserSettings;
    std::uint16_t Powcnt1;
    std::uint8_t Backlight;
    bool TwoFrames;
};

constexpr Setting kSettings[] = {
    {"upper screen, one picture", 0x31, 0x8003, 0x09, false},
    {"lower screen, one picture", 0x39, 0x0003, 0x05, false},
    {"upper screen, two pictures", 0x31, 0x8003, 0x09, true},
};

class TemplateMutantTest : public testing::TestWithParam<test::TemplateMutant> {};

TEST_P(TemplateMutantTest, IsCaught)
{
    const Bytes mutated = test::MutatedTemplate(GetParam());
    ASSERT_NE(mutated, test::BuiltTemplate());
    const BorderRaster first = test::NamedRaster("Gradient");
    const BorderRaster second = test::NamedRaster("SampleFrame");
    std::string caughtBy;
    for (const Setting& setting : kSettings) {
        Bytes cartridge = AssembleBorderCartridge(mutated, test::BuiltLoader(), first);
        if (setting.TwoFrames)
            PutSecondFrame(cartridge, second);
        const test::DsRun run = test::RunDsPath(cartridge, {setting.UserSettings});
        const std::vector<std::string> breaches = test::ContractBreaches(
            run, {setting.Powcnt1, setting.Backlight, first, setting.TwoFrames ? second : first});
        if (!breaches.empty())
            caughtBy += std::string("\n") + setting.Name + ": " + breaches.front();
    }
    EXPECT_NE(caughtBy, "") << "the mutant passes every check";
    // What caught it, for the log.
    std::cout << GetParam().Name << " caught by:" << caughtBy << "\n";
}

INSTANTIATE_TEST_SUITE_P(Mutants, TemplateMutantTest, testing::ValuesIn(test::TemplateMutants()),
                         [](const testing::TestParamInfo<test::TemplateMutant>& info) { return info.param.Name; });

}  // namespace
}  // namespace tamarell
