// The template's DS path on two emulated ARM processors (unicorn, ARM946
// model for both; the ARM7 code keeps to ARMv4T). They share the GBA slot
// and main RAM; each has its own I/O registers, whose writes are recorded,
// and the ARM9 has VRAM. The test plays the parts of the hardware between
// them: the ARM9's IPCSYNC output reaches the ARM7, and VCOUNT counts.
#include "builder/BorderCartridge.h"
#include "tests/console/ConsoleFixtures.h"

#include <gtest/gtest.h>
#include <unicorn/unicorn.h>

#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tamarell {
namespace {

constexpr std::uint32_t kSlot = 0x08000000;
constexpr std::uint32_t kArm7Entry = 0x080000C0;
constexpr std::uint32_t kMainRam = 0x02000000;
constexpr std::uint32_t kMainRamSize = 0x00400000;
// Main RAM repeats every 4 MiB: the firmware's words near 0x027FFFFF are
// the top of the same 4 MiB.
constexpr std::uint32_t kMainRamMirror = 0x02400000;
constexpr std::uint32_t kIo = 0x04000000;
constexpr std::uint32_t kIoSize = 0x1000;
constexpr std::uint32_t kVramLcdc = 0x06800000;
constexpr std::uint32_t kVramLcdcSize = 0x40000;  // banks A and B
constexpr std::uint32_t kBankA = 0x06800000;
constexpr std::uint32_t kBankB = 0x06820000;

constexpr std::uint32_t kArm9EntryWord = 0x027FFE24;
constexpr std::uint32_t kArm9WaitLoop = 0x027FFE04;
constexpr std::uint32_t kUserSettingsGba = 0x027FFCE4;

constexpr std::uint32_t kDispcnt = 0x04000000;
constexpr std::uint32_t kVcount = 0x04000006;
constexpr std::uint32_t kIpcsync = 0x04000180;
constexpr std::uint32_t kSpicnt = 0x040001C0;
constexpr std::uint32_t kSpidata = 0x040001C2;
constexpr std::uint32_t kExmemcnt = 0x04000204;
constexpr std::uint32_t kIme = 0x04000208;
constexpr std::uint32_t kVramcntA = 0x04000240;
constexpr std::uint32_t kVramcntB = 0x04000241;
constexpr std::uint32_t kPowcnt1 = 0x04000304;

// Far more than either processor needs (the copies take some 150,000).
constexpr std::size_t kInstructionBound = 3'000'000;

struct RegisterWrite {
    std::uint32_t Address;
    int Size;
    std::uint32_t Value;
    bool operator==(const RegisterWrite&) const = default;
};

std::ostream& operator<<(std::ostream& out, const RegisterWrite& write)
{
    return out << std::hex << "[0x" << write.Address << "] = 0x" << write.Value << std::dec << " (" << write.Size
               << " bytes)";
}

std::uint32_t Word(const std::vector<std::uint8_t>& memory, std::size_t offset)
{
    return GetLong(memory, offset);
}

// One processor: its own unicorn instance, the shared memory mapped in.
class Cpu {
public:
    // `slot` is null for a processor that does not own the GBA slot: any
    // access to it then stops the run.
    Cpu(const char* name, std::vector<std::uint8_t>* slot, std::vector<std::uint8_t>& mainRam)
        : name_(name), io_(kIoSize)
    {
        Check(uc_open(UC_ARCH_ARM, UC_MODE_ARM, &uc_), "uc_open");
        // The model must be set first, before anything reads it.
        Check(uc_ctl_set_cpu_model(uc_, UC_CPU_ARM_946), "set CPU model");
        if (slot)
            Check(uc_mem_map_ptr(uc_, kSlot, slot->size(), UC_PROT_READ | UC_PROT_EXEC, slot->data()), "map slot");
        Check(uc_mem_map_ptr(uc_, kMainRam, kMainRamSize, UC_PROT_ALL, mainRam.data()), "map main RAM");
        Check(uc_mem_map_ptr(uc_, kMainRamMirror, kMainRamSize, UC_PROT_ALL, mainRam.data()), "map mirror");
        Check(uc_mem_map_ptr(uc_, kIo, kIoSize, UC_PROT_READ | UC_PROT_WRITE, io_.data()), "map I/O");
        uc_hook hook;
        Check(uc_hook_add(uc_, &hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&Cpu::OnIoWrite), this, kIo,
                          kIo + kIoSize - 1),
              "hook I/O");
        Check(uc_hook_add(uc_, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&Cpu::OnInterrupt), this, 1, 0),
              "hook SWI");
    }
    ~Cpu() { uc_close(uc_); }
    Cpu(const Cpu&) = delete;
    Cpu& operator=(const Cpu&) = delete;

    void MapVram(std::vector<std::uint8_t>& vram)
    {
        Check(uc_mem_map_ptr(uc_, kVramLcdc, vram.size(), UC_PROT_ALL, vram.data()), "map VRAM");
    }

    // Runs from `address` until an SWI or the instruction bound; returns
    // the SWI number, or nothing when the bound ended the run.
    std::optional<std::uint32_t> Run(std::uint32_t address)
    {
        swi_.reset();
        Check(uc_emu_start(uc_, address, 0xFFFFFFFC, 0, kInstructionBound), "run");
        return swi_;
    }
    std::optional<std::uint32_t> Resume() { return Run(Register(UC_ARM_REG_PC)); }

    std::uint32_t Register(int id) const
    {
        std::uint32_t value = 0;
        uc_reg_read(uc_, id, &value);
        return value;
    }

    std::vector<std::uint8_t>& Io() { return io_; }
    const std::vector<RegisterWrite>& Writes() const { return writes_; }
    std::uint32_t SwiR2() const { return swiR2_; }

private:
    void Check(uc_err result, const std::string& what)
    {
        if (result != UC_ERR_OK)
            throw std::runtime_error(name_ + ": " + what + ": " + uc_strerror(result) + " at pc 0x" +
                                     std::to_string(Register(UC_ARM_REG_PC)));
    }

    static void OnIoWrite(uc_engine*, uc_mem_type, std::uint64_t address, int size, std::int64_t value, void* self)
    {
        static_cast<Cpu*>(self)->writes_.push_back(
            {static_cast<std::uint32_t>(address), size, static_cast<std::uint32_t>(value)});
    }

    static void OnInterrupt(uc_engine* uc, std::uint32_t number, void* self)
    {
        auto* cpu = static_cast<Cpu*>(self);
        constexpr std::uint32_t kSwiException = 2;
        if (number != kSwiException)
            return;
        // The exception is taken after the SWI: read it back for its number.
        std::uint32_t pc = 0;
        std::uint32_t instruction = 0;
        uc_reg_read(uc, UC_ARM_REG_PC, &pc);
        uc_mem_read(uc, pc - 4, &instruction, 4);
        if ((instruction & 0x0F000000) == 0x0F000000)
            cpu->swi_ = (instruction >> 16) & 0xFF;
        uc_reg_read(uc, UC_ARM_REG_R2, &cpu->swiR2_);
        uc_emu_stop(uc);
    }

    std::string name_;
    uc_engine* uc_ = nullptr;
    std::vector<std::uint8_t> io_;
    std::vector<RegisterWrite> writes_;
    std::optional<std::uint32_t> swi_;
    std::uint32_t swiR2_ = 0;
};

void Put16(std::vector<std::uint8_t>& memory, std::size_t offset, std::uint16_t value)
{
    memory[offset] = static_cast<std::uint8_t>(value);
    memory[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint16_t Get16(const std::vector<std::uint8_t>& memory, std::size_t offset)
{
    return static_cast<std::uint16_t>(memory[offset] | memory[offset + 1] << 8);
}

// Whether `memory` holds the raster from `offset`, least significant byte first.
testing::AssertionResult HoldsRaster(const std::vector<std::uint8_t>& memory, std::size_t offset,
                                     const BorderRaster& raster)
{
    for (std::size_t i = 0; i < raster.size(); ++i) {
        const std::uint16_t held = Get16(memory, offset + 2 * i);
        if (held != raster[i])
            return testing::AssertionFailure() << "pixel (" << i % kRasterWidth << ", " << i / kRasterWidth
                                               << ") holds " << test::DescribeColour(held) << ", not "
                                               << test::DescribeColour(raster[i]);
    }
    return testing::AssertionSuccess();
}

// The register writes to `address`, in order.
std::vector<std::uint32_t> ValuesWritten(const std::vector<RegisterWrite>& writes, std::uint32_t address)
{
    std::vector<std::uint32_t> values;
    for (const RegisterWrite& write : writes) {
        if (write.Address == address)
            values.push_back(write.Value);
    }
    return values;
}

// The position of the last write to `address`, or -1.
int LastWrite(const std::vector<RegisterWrite>& writes, std::uint32_t address)
{
    for (int i = static_cast<int>(writes.size()) - 1; i >= 0; --i) {
        if (writes[static_cast<std::size_t>(i)].Address == address)
            return i;
    }
    return -1;
}

struct Screen {
    const char* Name;
    std::uint8_t UserSettingsByte;  // bit 3: GBA mode on the lower screen
    std::uint16_t Powcnt1;
    std::uint8_t PowerRegister0;
};

void PrintTo(const Screen& screen, std::ostream* out) { *out << screen.Name << " screen"; }

class DsPath : public testing::TestWithParam<Screen> {
protected:
    void SetUp() override
    {
        // Every pixel of the gradient differs from its neighbours.
        for (const test::NamedPicture& picture : test::BorderPictures()) {
            if (picture.Name == "Gradient")
                raster_ = CaptureBorderRaster(picture.Make());
        }
        slot_ = test::BuildCartridge(raster_);
        slot_.resize((slot_.size() + 0xFFF) & ~std::size_t{0xFFF});
        // What the boot device and the firmware leave behind: the ARM9
        // waiting on its entry word, and the user's choice of GBA screen.
        PutLong(mainRam_, kArm9EntryWord - kMainRamMirror, kArm9WaitLoop);
        mainRam_[kUserSettingsGba - kMainRamMirror] = GetParam().UserSettingsByte;
    }

    BorderRaster raster_;
    std::vector<std::uint8_t> slot_;
    std::vector<std::uint8_t> mainRam_ = std::vector<std::uint8_t>(kMainRamSize);
    std::vector<std::uint8_t> vram_ = std::vector<std::uint8_t>(kVramLcdcSize);
};

TEST_P(DsPath, ShowsTheBorderFromBothVramBanksAndEntersGbaMode)
{
    const Screen screen = GetParam();
    Cpu arm7("ARM7", &slot_, mainRam_);
    Cpu arm9("ARM9", nullptr, mainRam_);
    arm9.MapVram(vram_);
    // The ARM9's IPCSYNC output (bits 8-11) is the ARM7's input (bits 0-3).
    constexpr std::uint8_t kArm9Output = 0x7;
    arm9.Io()[kIpcsync - kIo + 1] = kArm9Output;
    arm7.Io()[kIpcsync - kIo] = kArm9Output;

    // The ARM7 from the slot: it hands the ARM9 its entry, then waits for
    // the ARM9's answer and does nothing towards GBA mode meanwhile.
    ASSERT_EQ(arm7.Run(kArm7Entry), std::nullopt) << "the ARM7 must wait for the ARM9";
    const std::uint32_t arm9Entry = Word(mainRam_, kArm9EntryWord - kMainRamMirror);
    ASSERT_NE(arm9Entry, kArm9WaitLoop) << "the ARM9 was not given an entry";
    ASSERT_GE(arm9Entry, kMainRam);
    ASSERT_LT(arm9Entry, kMainRam + kMainRamSize - kRasterBytes);
    EXPECT_TRUE(ValuesWritten(arm7.Writes(), kIme).empty());
    EXPECT_TRUE(ValuesWritten(arm7.Writes(), kSpidata).empty());

    // The ARM9 from main RAM: it cannot read the slot, which the ARM7 owns.
    ASSERT_EQ(arm9.Run(arm9Entry), 0x06u) << "the ARM9 ends with Halt (SWI 6)";
    EXPECT_TRUE(HoldsRaster(vram_, kBankA - kVramLcdc, raster_)) << "VRAM bank A";
    EXPECT_TRUE(HoldsRaster(vram_, kBankB - kVramLcdc, raster_)) << "VRAM bank B";

    const std::vector<RegisterWrite>& w9 = arm9.Writes();
    EXPECT_EQ(ValuesWritten(w9, kVramcntA), std::vector<std::uint32_t>{0x80}) << "bank A for the CPU (LCDC)";
    EXPECT_EQ(ValuesWritten(w9, kVramcntB), std::vector<std::uint32_t>{0x80}) << "bank B for the CPU (LCDC)";
    EXPECT_EQ(ValuesWritten(w9, kDispcnt), std::vector<std::uint32_t>{0x00020000}) << "VRAM display of bank A";
    const std::vector<std::uint32_t> powcnt = ValuesWritten(w9, kPowcnt1);
    ASSERT_FALSE(powcnt.empty());
    EXPECT_EQ(powcnt.back(), screen.Powcnt1);
    // The GBA-mode writes come last and in this order: POWCNT1, EXMEMCNT
    // without bit 14, IME = 0, then the answer to the ARM7.
    const int powcntAt = LastWrite(w9, kPowcnt1);
    const int exmemAt = LastWrite(w9, kExmemcnt);
    const int imeAt = LastWrite(w9, kIme);
    const int answerAt = LastWrite(w9, kIpcsync);
    EXPECT_GT(powcntAt, LastWrite(w9, kDispcnt));
    EXPECT_LT(powcntAt, exmemAt);
    EXPECT_LT(exmemAt, imeAt);
    EXPECT_LT(imeAt, answerAt);
    EXPECT_EQ(answerAt, static_cast<int>(w9.size()) - 1);
    ASSERT_GE(exmemAt, 0);
    EXPECT_EQ(w9[static_cast<std::size_t>(exmemAt)].Value & 0x4000, 0u);
    EXPECT_EQ(w9[static_cast<std::size_t>(imeAt)].Value, 0u);
    const std::uint32_t answer = (w9[static_cast<std::size_t>(answerAt)].Value >> 8) & 0xF;
    EXPECT_EQ(answer, (kArm9Output + 1u) & 0xF);

    // The answer reaches the ARM7. It must still wait for line 200.
    arm7.Io()[kIpcsync - kIo] = static_cast<std::uint8_t>(answer);
    Put16(arm7.Io(), kVcount - kIo, 150);
    ASSERT_EQ(arm7.Resume(), std::nullopt) << "GBA mode is entered in vertical blank only";
    Put16(arm7.Io(), kVcount - kIo, 200);
    ASSERT_EQ(arm7.Resume(), 0x1Fu) << "the ARM7 ends with CustomHalt (SWI 0x1F)";
    EXPECT_EQ(arm7.SwiR2(), 0x40u) << "CustomHalt into GBA mode";

    // Power manager register 0 over SPI (index byte 0, then the value with
    // the chosen backlight), then IME = 0, in that order.
    const std::vector<RegisterWrite> expected7 = {
        {kSpicnt, 2, 0x8802}, {kSpidata, 2, 0x00}, {kSpicnt, 2, 0x8002}, {kSpidata, 2, screen.PowerRegister0},
        {kIme, 4, 0},
    };
    std::vector<RegisterWrite> gbaModeWrites7;
    for (const RegisterWrite& write : arm7.Writes()) {
        if (write.Address == kSpicnt || write.Address == kSpidata || write.Address == kIme)
            gbaModeWrites7.push_back(write);
    }
    EXPECT_EQ(gbaModeWrites7, expected7);
    EXPECT_EQ(arm7.Writes().back(), (RegisterWrite{kIme, 4, 0}));
}

INSTANTIATE_TEST_SUITE_P(Screens, DsPath,
                         testing::Values(Screen{"Upper", 0x00, 0x8003, 0x09}, Screen{"Lower", 0x08, 0x0003, 0x05}),
                         [](const testing::TestParamInfo<Screen>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace tamarell
