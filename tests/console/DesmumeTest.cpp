// The whole DS path in DeSmuME: a small card of ours stands in for a flash
// cartridge's boot device and starts the built cartridge from the GBA slot.
// When the ARM9 reaches its final wait for interrupt, the machine is read
// through DeSmuME's ARM9 GDB stub: both VRAM banks must hold the border and
// the registers must be set for GBA mode on the chosen screen. DeSmuME does
// not switch to GBA mode, so what it shows on its screen cannot tell.
// Runs DeSmuME with SDL's dummy video driver (no X display: under xvfb-run
// it now and then failed to open the display and quit; see
// desmume-state.sh) and reads it with gdb-multiarch.
#include "builder/BorderCartridge.h"
#include "tests/console/ConsoleFixtures.h"
#include "tests/console/ConsoleMutants.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempFolder.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

namespace tamarell {
namespace {

constexpr std::size_t kCardCrcOffset = 0x15E;
constexpr std::uint32_t kArm9BlockRam = 0x02200000;  // where the ARM7 puts the ARM9 block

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

// TCP ports that nothing listens on now, as the system hands them out for
// port 0: other tests may run DeSmuME side by side. Held open together, so
// that they differ.
std::vector<int> FreePorts(int count)
{
    std::vector<int> sockets;
    std::vector<int> ports;
    for (int i = 0; i < count; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            break;
        sockets.push_back(fd);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            break;
        ports.push_back(ntohs(address.sin_port));
    }
    for (int fd : sockets)
        close(fd);
    return ports;
}

std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

std::string LogText(const std::filesystem::path& name)
{
    if (!std::filesystem::exists(name))
        return "(no " + name.string() + ")";
    const Bytes text = test::ReadFile(name);
    return std::string(text.begin(), text.end());
}

// The ARM9's state at its halt, as the GDB stub reads it.
struct Halted {
    Bytes BankA;
    Bytes BankB;
    std::map<std::string, std::uint32_t> Registers;
};

// Runs `cartridge` in DeSmuME in the current folder (a test's own) and
// reads the halted ARM9. The test fails (and the result is empty) when
// DeSmuME or GDB fail or the ARM9 never halts.
Halted RunToHalt(const Bytes& cartridge, bool lowerScreen)
{
    test::WriteFile("border.ds.gba", cartridge);
    Bytes card = test::ReadFile(TAMARELL_BOOT_CARD_FILE);
    EXPECT_GT(card.size(), kCardCrcOffset + 2);
    const std::uint16_t crc = CardHeaderCrc(card);
    card[kCardCrcOffset] = static_cast<std::uint8_t>(crc);
    card[kCardCrcOffset + 1] = static_cast<std::uint8_t>(crc >> 8);
    test::WriteFile("card.nds", card);

    const std::uint32_t halt = kArm9BlockRam + static_cast<std::uint32_t>(test::TemplateLabelOffset("arm9_halt") -
                                                                         test::TemplateLabelOffset("arm9_block"));
    // One port for each start of DeSmuME (see desmume-state.sh).
    constexpr int kStarts = 3;
    const std::vector<int> ports = FreePorts(kStarts);
    EXPECT_EQ(ports.size(), std::size_t{kStarts}) << "no free TCP ports for the GDB stub";
    std::string portList;
    for (int port : ports)
        portList += " " + std::to_string(port);
    const std::string home = Quoted(std::filesystem::current_path());
    const std::string command = "HOME=" + home + " XDG_CONFIG_HOME=" + home + " XDG_DATA_HOME=" + home +
                                " DESMUME_CLI=" + Quoted(TAMARELL_DESMUME_CLI) + " GDB=" + Quoted(TAMARELL_GDB) +
                                " sh " + Quoted(TAMARELL_DESMUME_SCRIPT) + " card.nds border.ds.gba " +
                                std::to_string(halt) + (lowerScreen ? " 1" : " 0") + portList;
    Halted state;
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << command << "\n" << LogText("desmume.log") << LogText("gdb.log");
    if (status != 0)
        return state;
    state.BankA = test::ReadFile("bank-a.bin");
    state.BankB = test::ReadFile("bank-b.bin");
    std::istringstream lines(LogText("state.txt"));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string name;
        std::uint32_t value = 0;
        if (words >> name >> value)
            state.Registers[name] = value;
    }
    return state;
}

Bytes RasterBytes(const BorderRaster& raster)
{
    Bytes bytes;
    for (std::uint16_t word : raster) {
        bytes.push_back(static_cast<std::uint8_t>(word));
        bytes.push_back(static_cast<std::uint8_t>(word >> 8));
    }
    return bytes;
}

// Empty when the state is GBA mode's on the given screen with these
// pictures in banks A and B; otherwise what differs.
std::string Differences(const Halted& state, bool lowerScreen, const BorderRaster& bankA, const BorderRaster& bankB)
{
    std::string text;
    const auto reg = [&](const char* name) {
        const auto at = state.Registers.find(name);
        return at == state.Registers.end() ? ~0u : at->second;
    };
    if (state.BankA != RasterBytes(bankA))
        text += " bank A does not hold its picture;";
    if (state.BankB != RasterBytes(bankB))
        text += " bank B does not hold its picture;";
    if (reg("POWCNT1") != (lowerScreen ? 0x0003u : 0x8003u))
        text += " POWCNT1 " + std::to_string(reg("POWCNT1")) + ";";
    if (reg("VRAMCNT_A") != 0x80 || reg("VRAMCNT_B") != 0x80)
        text += " VRAMCNT A/B " + std::to_string(reg("VRAMCNT_A")) + "/" + std::to_string(reg("VRAMCNT_B")) + ";";
    // The stand-in card leaves 0xE880, as a GBA-slot boot does; GBA mode
    // clears bit 14 and nothing else.
    if (reg("EXMEMCNT") != 0xA880)
        text += " EXMEMCNT " + std::to_string(reg("EXMEMCNT")) + ";";
    if (reg("DISPCNT") != 0x00020000)
        text += " DISPCNT " + std::to_string(reg("DISPCNT")) + ";";
    if (((reg("SETTINGS") & 0x08) != 0) != lowerScreen)
        text += " the GBA screen setting did not take;";
    return text;
}

struct Screen {
    const char* Name;
    bool Lower;
};

void PrintTo(const Screen& screen, std::ostream* out) { *out << screen.Name << " screen"; }

class DesmumeBootFromGbaSlot : public testing::TestWithParam<Screen> {};

TEST_P(DesmumeBootFromGbaSlot, BothBanksHoldTheBorderAndGbaModeIsSetUp)
{
    test::TempFolder folder;
    const BorderRaster picture = test::NamedRaster("Gradient");
    const Halted state = RunToHalt(test::BuildCartridge(picture), GetParam().Lower);
    EXPECT_EQ(Differences(state, GetParam().Lower, picture, picture), "") << LogText("desmume.log");
}

INSTANTIATE_TEST_SUITE_P(Screens, DesmumeBootFromGbaSlot, testing::Values(Screen{"Upper", false}, Screen{"Lower", true}),
                         [](const testing::TestParamInfo<Screen>& info) { return std::string(info.param.Name); });

TEST(DesmumeTwoFrameBorder, BankAHoldsTheFirstPictureAndBankBTheSecond)
{
    test::TempFolder folder;
    const BorderRaster first = test::NamedRaster("Gradient");
    const BorderRaster second = test::NamedRaster("SampleFrame");
    Bytes cartridge = test::BuildCartridge(first);
    PutSecondFrame(cartridge, second);
    const Halted state = RunToHalt(cartridge, false);
    EXPECT_EQ(Differences(state, false, first, second), "") << LogText("desmume.log");
}

// The mutants that DeSmuME can see: the state check must catch each.
class DesmumeCatchesMutant : public testing::TestWithParam<std::string> {};

TEST_P(DesmumeCatchesMutant, InTheHaltedState)
{
    test::TempFolder folder;
    test::TemplateMutant mutant;
    for (const test::TemplateMutant& candidate : test::TemplateMutants()) {
        if (candidate.Name == GetParam())
            mutant = candidate;
    }
    ASSERT_EQ(mutant.Name, GetParam());
    const BorderRaster picture = test::NamedRaster("Gradient");
    const Bytes mutated = test::MutatedTemplate(mutant);
    const Halted state = RunToHalt(AssembleBorderCartridge(mutated, test::BuiltLoader(), picture), false);
    ASSERT_FALSE(state.Registers.empty()) << "the mutant must still halt, to be caught by the state";
    EXPECT_NE(Differences(state, false, picture, picture), "");
}

INSTANTIATE_TEST_SUITE_P(Mutants, DesmumeCatchesMutant,
                         testing::Values("BankBCopySkipped", "ExmemcntBit14LeftSet",
                                         "Powcnt1OfTheLowerScreenForTheUpper"),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace tamarell
