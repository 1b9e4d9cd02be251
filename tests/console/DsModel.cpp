#include "tests/console/DsModel.h"

#include "builder/CartridgeHeader.h"
#include "tests/console/ConsoleFixtures.h"

#include <unicorn/unicorn.h>

#include <array>
#include <cstdlib>
#include <cstdio>
#include <stdexcept>

namespace tamarell::test {
namespace {

constexpr std::uint32_t kSlot = 0x08000000;
constexpr std::uint32_t kArm7Entry = 0x080000C0;
constexpr std::uint32_t kMainRam = 0x02000000;
constexpr std::uint32_t kMainRamSize = 0x00400000;
// Main RAM repeats every 4 MiB: the firmware's words near 0x027FFFFF are
// the top of the same 4 MiB.
constexpr std::uint32_t kMainRamMirror = 0x02400000;
constexpr std::uint32_t kMainRamEnd = kMainRamMirror + kMainRamSize;
constexpr std::uint32_t kIo = 0x04000000;
constexpr std::uint32_t kIoSize = 0x2000;  // 2D engine A's and the system's, then engine B's
constexpr std::uint32_t kVramLcdc = 0x06800000;  // bank A, then bank B
constexpr std::uint32_t kVramBankBytes = 0x20000;
constexpr std::uint32_t kVramSize = 2 * kVramBankBytes;

constexpr std::uint32_t kArm9EntryWord = 0x027FFE24;
constexpr std::uint32_t kArm9WaitLoop = 0x027FFE04;
constexpr std::uint32_t kLoadPcFromEntryWord = 0xE59FF018;  // ldr pc, [pc, #0x18] at the wait loop
constexpr std::uint32_t kUserSettingsGba = 0x027FFCE4;
// Where the ARM9 block goes. Below it a launcher may still be running when
// the cartridge starts: nothing may be written there before the hand-over.
constexpr std::uint32_t kArm9BlockRam = 0x02200000;

// I/O register offsets.
constexpr std::uint32_t kDispcnt = 0x000;
constexpr std::uint32_t kVcount = 0x006;
constexpr std::uint32_t kIpcsync = 0x180;
constexpr std::uint32_t kSpicnt = 0x1C0;
constexpr std::uint32_t kSpidata = 0x1C2;
constexpr std::uint32_t kExmemcnt = 0x204;
constexpr std::uint32_t kIme = 0x208;
constexpr std::uint32_t kDma0Cnt = 0x0B8;  // 32 bits; DMA1CNT to DMA3CNT follow 12 bytes apart
constexpr std::uint32_t kDmaChannelStep = 12;
constexpr std::uint32_t kDmaChannels = 4;
constexpr std::uint32_t kMasterBrightA = 0x06C;
constexpr std::uint32_t kMasterBrightB = 0x106C;
constexpr std::uint32_t kSoundBias = 0x504;
constexpr std::uint32_t kVramcntA = 0x240;
constexpr std::uint32_t kVramcntB = 0x241;
constexpr std::uint32_t kPowcnt1 = 0x304;

constexpr std::uint16_t kExmemcntAtSlotBoot = 0xE880;
constexpr std::uint16_t kExmemcntSlotArm7 = 0x0080;
constexpr std::uint16_t kExmemcntSyncMain = 0x4000;
constexpr std::uint8_t kVramcntLcdc = 0x80;
constexpr std::uint16_t kSpicntEnable = 0x8000;
constexpr std::uint16_t kSpicntHoldChipSelect = 0x0800;
constexpr std::uint16_t kSpicntBaudMask = 0x0003;
constexpr std::uint16_t kSpicntBaud1MHz = 0x0002;  // the power manager's rate
constexpr std::uint8_t kSpicntBusy = 0x80;
constexpr std::uint8_t kPowerManagerRead = 0x80;
// SPICNT reads that show the bus busy after each byte.
constexpr int kSpiBusyReads = 2;
constexpr std::uint32_t kVcountLines = 263;
constexpr std::uint32_t kGbaModeLine = 200;
constexpr std::uint32_t kCustomHaltGbaMode = 0x40;

// What a launcher may leave running: DMA channels enabled (repeating at
// each horizontal blank), both screens faded to black by the master
// brightness, the sound bias at its usual level.
constexpr std::uint32_t kLauncherDma = 0x92000001;
constexpr std::uint32_t kDmaEnable = 0x80000000;
constexpr std::uint16_t kLauncherMasterBright = 0x8010;
constexpr std::uint16_t kLauncherSoundBias = 0x200;
constexpr std::uint16_t kSoundBiasMask = 0x3FF;
// The sound bias must fall a level at a time, with at least this many
// ARM7 instructions (some microseconds) between two levels, or the
// speakers pop.
constexpr std::size_t kSoundBiasStepInstructions = 256;

// CP15 control register as a slot-1 menu may leave it: protection unit,
// data and instruction caches on, exception vectors high, both TCMs on.
constexpr std::uint32_t kMenuControl = 0x0005707D;
constexpr std::uint32_t kControlCachesAndProtection = 0x1005;
constexpr std::size_t kDataCacheLines = 4 * 32;  // 4 segments of 32 lines
constexpr std::uint32_t kDataCacheLineBytes = 32;
constexpr std::uint32_t kDataCacheSegmentBytes = 32 * kDataCacheLineBytes;

// Junk that stands for what the launcher left in main RAM and VRAM: an
// undefined instruction, so running it stops the processor.
constexpr std::uint32_t kStaleMainRam = 0xE7F000F0;
constexpr std::uint8_t kStaleVram = 0x5A;

constexpr std::size_t kSliceInstructions = 20'000;
// Far more than either processor needs (the ARM7 copies in some 200,000
// and ramps the sound bias down in some 270,000).
constexpr std::size_t kInstructionBudget = 2'000'000;

constexpr std::uint32_t kSwiException = 2;
// CPSR as a launcher may leave it: system mode, IRQ and FIQ not masked.
constexpr std::uint32_t kLauncherCpsr = 0x1F;
constexpr std::uint32_t kCpsrInterruptsMasked = 0xC0;

std::string Hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

class DsMachine;

struct Side {
    DsMachine* Machine = nullptr;
    int Number = 0;
    const char* Name = "";
    uc_engine* Uc = nullptr;
    std::array<std::uint8_t, kIoSize> Io{};
    std::uint8_t IpcOutput = 0;
    bool Done = false;
    // Past the branches that lead into the program and its first
    // instruction: from here on the launcher's interrupt can be taken.
    bool PastFirstInstruction = false;
    bool WroteLauncherRam = false;
    bool WroteUnderDma = false;
    std::size_t Executed = 0;
};

// A line of the ARM9's data cache as a launcher left it.
struct CacheLine {
    std::uint32_t Address = 0;
    bool Valid = false;
    bool Dirty = false;
};

class DsMachine {
public:
    DsMachine(const std::vector<std::uint8_t>& cartridge, const DsBoot& boot)
        : slot_(cartridge), mainRam_(kMainRamSize), vram_(kVramSize, kStaleVram)
    {
        slot_.resize((slot_.size() + 0xFFF) & ~std::size_t{0xFFF});
        for (std::size_t offset = 0; offset < mainRam_.size(); offset += 4)
            PutLong(mainRam_, offset, kStaleMainRam);
        // What the boot device and the firmware leave: the ARM9 looping on
        // its entry word, which points back at the loop, and the settings.
        PutLong(mainRam_, kArm9WaitLoop - kMainRamMirror, kLoadPcFromEntryWord);
        PutLong(mainRam_, kArm9EntryWord - kMainRamMirror, kArm9WaitLoop);
        mainRam_[kUserSettingsGba - kMainRamMirror] = boot.UserSettings;
        // A launcher that ran with the data cache on leaves dirty lines,
        // here over the first 4 KiB of where the ARM7 puts the ARM9 block:
        // written back, they would land on the block.
        for (std::size_t line = 0; line < kDataCacheLines; ++line)
            dataCache_[line] = {kArm9BlockRam + static_cast<std::uint32_t>(line / 32 * kDataCacheSegmentBytes +
                                                                           line % 32 * kDataCacheLineBytes),
                                true, true};

        arm7_ = {this, 7, "ARM7"};
        arm9_ = {this, 9, "ARM9"};
        arm9_.IpcOutput = boot.Arm9IpcOutput;
        for (Side* side : {&arm7_, &arm9_}) {
            for (std::uint32_t channel = 0; channel < kDmaChannels; ++channel)
                PutIo(*side, kDma0Cnt + channel * kDmaChannelStep, kLauncherDma, 4);
        }
        PutIo(arm9_, kMasterBrightA, kLauncherMasterBright, 2);
        PutIo(arm9_, kMasterBrightB, kLauncherMasterBright, 2);
        PutIo(arm7_, kSoundBias, kLauncherSoundBias, 2);
        soundBias_ = kLauncherSoundBias;
        Open(arm7_);
        Open(arm9_);
        Check(arm7_, uc_mem_map_ptr(arm7_.Uc, kSlot, slot_.size(), UC_PROT_READ | UC_PROT_EXEC, slot_.data()),
              "map slot");
        Check(arm9_, uc_mem_map_ptr(arm9_.Uc, kVramLcdc, vram_.size(), UC_PROT_ALL, vram_.data()), "map VRAM");
        uc_hook hook;
        Check(arm9_,
              uc_hook_add(arm9_.Uc, &hook, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE,
                          reinterpret_cast<void*>(&DsMachine::OnVramAccess), this, kVramLcdc,
                          kVramLcdc + kVramSize - 1),
              "hook VRAM");
        Check(arm9_,
              uc_hook_add(arm9_.Uc, &hook, UC_HOOK_MEM_READ, reinterpret_cast<void*>(&DsMachine::OnMainRamRead), this,
                          kMainRam, kMainRamEnd - 1),
              "hook main RAM");
        Check(arm9_,
              uc_hook_add(arm9_.Uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&DsMachine::OnArm9Code), this, 1, 0),
              "hook ARM9 code");
        Check(arm7_,
              uc_hook_add(arm7_.Uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&DsMachine::OnArm7Code), &arm7_, 1, 0),
              "hook ARM7 code");
        SetPc(arm7_, kArm7Entry);
        SetPc(arm9_, kArm9WaitLoop);
        for (Side* side : {&arm7_, &arm9_})
            uc_reg_write(side->Uc, UC_ARM_REG_CPSR, &kLauncherCpsr);
    }

    ~DsMachine()
    {
        if (arm7_.Uc)
            uc_close(arm7_.Uc);
        if (arm9_.Uc)
            uc_close(arm9_.Uc);
    }
    DsMachine(const DsMachine&) = delete;
    DsMachine& operator=(const DsMachine&) = delete;

    // Both processors in turns of a slice each, as they run side by side.
    DsRun Run()
    {
        while (!arm7_.Done || !arm9_.Done) {
            Slice(arm7_);
            Slice(arm9_);
            // The slot follows EXMEMCNT bit 7 from the ARM7's next turn:
            // without it the ARM7 cannot fetch its next instruction.
            if (!(exmemcnt_ & kExmemcntSlotArm7) && slotWithArm7_) {
                uc_mem_unmap(arm7_.Uc, kSlot, slot_.size());
                slotWithArm7_ = false;
            }
        }
        run_.BankA.assign(vram_.begin(), vram_.begin() + kRasterBytes);
        run_.BankB.assign(vram_.begin() + kVramBankBytes, vram_.begin() + kVramBankBytes + kRasterBytes);
        run_.Exmemcnt = exmemcnt_;
        run_.SoundBias = soundBias_;
        run_.MasterBrightA = static_cast<std::uint16_t>(GetIo(arm9_, kMasterBrightA, 2));
        run_.MasterBrightB = static_cast<std::uint16_t>(GetIo(arm9_, kMasterBrightB, 2));
        for (const Side* side : {&arm7_, &arm9_}) {
            for (std::uint32_t channel = 0; channel < kDmaChannels; ++channel) {
                if (GetIo(*side, kDma0Cnt + channel * kDmaChannelStep, 4) & kDmaEnable)
                    run_.DmaLeftRunning.push_back(std::string(side->Name) + " DMA" + std::to_string(channel));
            }
        }
        run_.VramcntA = vramcntA_;
        run_.VramcntB = vramcntB_;
        run_.PowerRegister0 = powerRegisters_[0];
        run_.Arm9EntryWord = GetLong(mainRam_, kArm9EntryWord - kMainRamMirror);
        return run_;
    }

private:
    void Open(Side& side)
    {
        if (uc_open(UC_ARCH_ARM, UC_MODE_ARM, &side.Uc) != UC_ERR_OK)
            throw std::runtime_error("uc_open failed");
        // The model must be set first, before anything reads it.
        Check(side, uc_ctl_set_cpu_model(side.Uc, UC_CPU_ARM_946), "set CPU model");
        Check(side, uc_mem_map_ptr(side.Uc, kMainRam, kMainRamSize, UC_PROT_ALL, mainRam_.data()), "map main RAM");
        Check(side, uc_mem_map_ptr(side.Uc, kMainRamMirror, kMainRamSize, UC_PROT_ALL, mainRam_.data()), "map mirror");
        Check(side, uc_mmio_map(side.Uc, kIo, kIoSize, &DsMachine::ReadIo, &side, &DsMachine::WriteIo, &side),
              "map I/O");
        uc_hook hook;
        Check(side,
              uc_hook_add(side.Uc, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&DsMachine::OnException), &side, 1, 0),
              "hook exceptions");
        Check(side,
              uc_hook_add(side.Uc, &hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&DsMachine::OnMainRamWrite), &side,
                          kMainRam, kMainRamEnd - 1),
              "hook main RAM writes");
    }

    void Check(const Side& side, uc_err result, const char* what)
    {
        if (result != UC_ERR_OK)
            throw std::runtime_error(std::string(side.Name) + ": " + what + ": " + uc_strerror(result));
    }

    static std::uint32_t Pc(const Side& side)
    {
        std::uint32_t pc = 0;
        uc_reg_read(side.Uc, UC_ARM_REG_PC, &pc);
        return pc;
    }
    static void SetPc(Side& side, std::uint32_t pc) { uc_reg_write(side.Uc, UC_ARM_REG_PC, &pc); }

    void Slice(Side& side)
    {
        if (side.Done)
            return;
        if (side.Executed >= kInstructionBudget) {
            Fault(std::string(side.Name) + " did not finish within " + std::to_string(kInstructionBudget) +
                  " instructions (at pc " + Hex(Pc(side)) + ")");
            side.Done = true;
            return;
        }
        const uc_err result = uc_emu_start(side.Uc, Pc(side), 0xFFFFFFFC, 0, kSliceInstructions);
        side.Executed += kSliceInstructions;
        if (result != UC_ERR_OK && !side.Done) {
            std::string text = std::string(side.Name) + " stopped: " + uc_strerror(result) + " at pc " + Hex(Pc(side));
            if (side.Number == 7 && !slotWithArm7_)
                text += " (the ARM9 had taken the GBA slot it runs from: EXMEMCNT " + Hex(exmemcnt_) + ")";
            Fault(text);
            side.Done = true;
        }
    }

    static void PutIo(Side& side, std::uint32_t offset, std::uint32_t value, unsigned size)
    {
        for (unsigned i = 0; i < size; ++i)
            side.Io[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    static std::uint32_t GetIo(const Side& side, std::uint32_t offset, unsigned size)
    {
        std::uint32_t value = 0;
        for (unsigned i = 0; i < size; ++i)
            value |= std::uint32_t{side.Io[offset + i]} << (8 * i);
        return value;
    }

    // The model runs no DMA, but a launcher's channel left enabled could
    // write over what this processor writes: each must be stopped first.
    void CheckDmaStopped(Side& side, std::uint32_t address)
    {
        if (side.WroteUnderDma)
            return;
        for (std::uint32_t channel = 0; channel < kDmaChannels; ++channel) {
            if (!(GetIo(side, kDma0Cnt + channel * kDmaChannelStep, 4) & kDmaEnable))
                continue;
            side.WroteUnderDma = true;
            Fault(std::string(side.Name) + " wrote memory at " + Hex(address) + " with its DMA channel " +
                  std::to_string(channel) + " still enabled by the launcher");
            return;
        }
    }

    void Log(int cpu, std::string what, std::uint32_t value) { run_.Events.push_back({cpu, std::move(what), value}); }
    void Fault(std::string text) { run_.Faults.push_back(std::move(text)); }

    Side& Other(const Side& side) { return side.Number == 7 ? arm9_ : arm7_; }

    std::uint8_t IoByte(Side& side, std::uint32_t offset)
    {
        switch (offset) {
        case kIpcsync:  // input: the other side's output
            return Other(side).IpcOutput;
        case kIpcsync + 1:  // own output and the IRQ enable bit; bit 13 is write-only
            return static_cast<std::uint8_t>(side.IpcOutput | (side.Io[offset] & 0x40));
        case kExmemcnt:  // bit 7 is the ARM9's to write; both read it
            return side.Number == 9 ? static_cast<std::uint8_t>(exmemcnt_)
                                    : static_cast<std::uint8_t>((exmemcnt_ & 0x80) | (side.Io[offset] & 0x7F));
        case kExmemcnt + 1:
            return static_cast<std::uint8_t>(exmemcnt_ >> 8);
        default:
            break;
        }
        if (side.Number == 7 && offset == kSpicnt)
            return static_cast<std::uint8_t>((spicnt_ & 0xFF & ~kSpicntBusy) | (spiBusy_ > 0 ? kSpicntBusy : 0));
        if (side.Number == 7 && offset == kSpicnt + 1)
            return static_cast<std::uint8_t>(spicnt_ >> 8);
        if (side.Number == 9 && offset == kVramcntA)
            return vramcntA_;
        if (side.Number == 9 && offset == kVramcntB)
            return vramcntB_;
        return side.Io[offset];
    }

    // The launcher may leave an interrupt pending (or one may come at any
    // time): the processor takes it at the first instruction boundary at
    // which IRQ or FIQ is not masked, and the launcher's handler, in RAM
    // this code overwrites, would run. Only the branches that lead into the
    // program and its first instruction come before any chance to mask.
    void TakePendingInterrupt(Side& side, std::uint32_t address)
    {
        if (side.Done)
            return;
        if (!side.PastFirstInstruction) {
            std::uint32_t instruction = 0;
            uc_mem_read(side.Uc, address, &instruction, 4);
            constexpr std::uint32_t kBranchMask = 0xFF000000;
            constexpr std::uint32_t kBranchAlways = 0xEA000000;
            side.PastFirstInstruction = (instruction & kBranchMask) != kBranchAlways;
            return;
        }
        std::uint32_t cpsr = 0;
        uc_reg_read(side.Uc, UC_ARM_REG_CPSR, &cpsr);
        if ((cpsr & kCpsrInterruptsMasked) == kCpsrInterruptsMasked)
            return;
        Fault(std::string(side.Name) + " takes the launcher's pending interrupt before pc " + Hex(address) +
              ": IRQ or FIQ is not masked after its first instruction (CPSR " + Hex(cpsr) + ")");
        side.Done = true;
        uc_emu_stop(side.Uc);
    }

    static void OnArm7Code(uc_engine*, std::uint64_t address, std::uint32_t, void* user)
    {
        auto& side = *static_cast<Side*>(user);
        ++side.Machine->arm7Instructions_;
        side.Machine->TakePendingInterrupt(side, static_cast<std::uint32_t>(address));
    }

    // A launcher may still run from main RAM below the ARM9 block (one
    // releases the ARM7 before its own ARM9 parks): until the ARM9 has left
    // the boot loop for this code, nothing may be written there.
    static void OnMainRamWrite(uc_engine*, uc_mem_type, std::uint64_t address, int, std::int64_t, void* user)
    {
        auto& side = *static_cast<Side*>(user);
        DsMachine& ds = *side.Machine;
        ds.CheckDmaStopped(side, static_cast<std::uint32_t>(address));
        const auto offset = static_cast<std::uint32_t>((address - kMainRam) % kMainRamSize);
        if (ds.arm9Entered_ || side.WroteLauncherRam || offset >= kArm9BlockRam - kMainRam)
            return;
        side.WroteLauncherRam = true;
        ds.Fault(std::string(side.Name) + " wrote main RAM at " + Hex(static_cast<std::uint32_t>(address)) +
                 ", below " + Hex(kArm9BlockRam) + ", before the ARM9 took its entry: a launcher may still run there");
    }

    static std::uint64_t ReadIo(uc_engine*, std::uint64_t offset, unsigned size, void* user)
    {
        auto& side = *static_cast<Side*>(user);
        DsMachine& ds = *side.Machine;
        const auto at = static_cast<std::uint32_t>(offset);
        if (at == kVcount) {
            const std::uint32_t line = ds.vcount_;
            ds.vcount_ = (ds.vcount_ + 1) % kVcountLines;
            if (side.Number == 7)
                ds.Log(7, "VCOUNT read", line);
            return line;
        }
        std::uint64_t value = 0;
        for (unsigned i = 0; i < size && at + i < kIoSize; ++i)
            value |= std::uint64_t{ds.IoByte(side, at + i)} << (8 * i);
        if (side.Number == 7 && at == kSpicnt && ds.spiBusy_ > 0)
            --ds.spiBusy_;
        return value;
    }

    static void WriteIo(uc_engine*, std::uint64_t offset, unsigned size, std::uint64_t value64, void* user)
    {
        auto& side = *static_cast<Side*>(user);
        DsMachine& ds = *side.Machine;
        const auto at = static_cast<std::uint32_t>(offset);
        const auto value = static_cast<std::uint32_t>(value64);
        const auto covers = [&](std::uint32_t address) { return address >= at && address < at + size; };
        const auto byteAt = [&](std::uint32_t address) {
            return static_cast<std::uint8_t>(value >> (8 * (address - at)));
        };
        for (unsigned i = 0; i < size && at + i < kIoSize; ++i)
            side.Io[at + i] = static_cast<std::uint8_t>(value >> (8 * i));

        if (covers(kIpcsync + 1)) {  // bits 0-3 are read-only: only the output changes
            side.IpcOutput = byteAt(kIpcsync + 1) & 0x0F;
            ds.Log(side.Number, "IPCSYNC", side.IpcOutput);
        }
        if (covers(kExmemcnt) && side.Number == 9) {
            ds.exmemcnt_ = static_cast<std::uint16_t>(value & 0xFFFF);
            ds.Log(9, "EXMEMCNT", ds.exmemcnt_);
        }
        if (covers(kIme))
            ds.Log(side.Number, "IME", value);
        if (side.Number == 9) {
            if (at == kDispcnt)
                ds.Log(9, "DISPCNT", value);
            if (covers(kVramcntA)) {
                ds.vramcntA_ = byteAt(kVramcntA);
                ds.Log(9, "VRAMCNT_A", ds.vramcntA_);
            }
            if (covers(kVramcntB)) {
                ds.vramcntB_ = byteAt(kVramcntB);
                ds.Log(9, "VRAMCNT_B", ds.vramcntB_);
            }
            if (covers(kPowcnt1))
                ds.Log(9, "POWCNT1", value & 0xFFFF);
            return;
        }
        if (covers(kSoundBias))
            ds.SoundBiasWritten(static_cast<std::uint16_t>(GetIo(side, kSoundBias, 2) & kSoundBiasMask));
        if (covers(kSpicnt)) {
            if (ds.spiBusy_ > 0)
                ds.Fault("ARM7 changed SPICNT while the SPI bus was busy");
            ds.spicnt_ = static_cast<std::uint16_t>(value & 0xFFFF);
        }
        if (covers(kSpidata))
            ds.SpiByte(byteAt(kSpidata));
    }

    // A level of the sound bias: a larger step, or steps too close
    // together, and the speakers pop.
    void SoundBiasWritten(std::uint16_t level)
    {
        const int step = std::abs(int{level} - int{soundBias_});
        if (step > 1 && !soundBiasJumpReported_) {
            soundBiasJumpReported_ = true;
            Fault("ARM7 moved the sound bias from " + Hex(soundBias_) + " to " + Hex(level) +
                  " at once: the speakers pop");
        }
        if (step > 0 && soundBiasSteps_ > 0 && arm7Instructions_ - lastSoundBiasStep_ < kSoundBiasStepInstructions &&
            !soundBiasHurryReported_) {
            soundBiasHurryReported_ = true;
            Fault("ARM7 moved the sound bias " + std::to_string(arm7Instructions_ - lastSoundBiasStep_) +
                  " instructions after its last step, not at least " + std::to_string(kSoundBiasStepInstructions) +
                  ": the speakers pop");
        }
        if (step > 0) {
            ++soundBiasSteps_;
            lastSoundBiasStep_ = arm7Instructions_;
        }
        soundBias_ = level;
    }

    // One byte to the power manager: the first after chip select is the
    // register index (bit 7: read), the next the value.
    void SpiByte(std::uint8_t byte)
    {
        if (!(spicnt_ & kSpicntEnable)) {
            Fault("ARM7 sent " + Hex(byte) + " over SPI with the bus off");
            return;
        }
        if (spiBusy_ > 0)
            Fault("ARM7 sent " + Hex(byte) + " over SPI while the bus was busy");
        const unsigned device = (spicnt_ >> 8) & 3;
        if (device != 0)
            Fault("ARM7 sent " + Hex(byte) + " to SPI device " + std::to_string(device) + ", not the power manager");
        if ((spicnt_ & kSpicntBaudMask) != kSpicntBaud1MHz) {
            constexpr const char* kRates[] = {"4 MHz", "2 MHz", "1 MHz", "512 kHz"};
            Fault("ARM7 sent " + Hex(byte) + " over SPI at " + kRates[spicnt_ & kSpicntBaudMask] +
                  ", not the power manager's 1 MHz");
        }
        if (haveIndex_ && (spicnt_ & kSpicntHoldChipSelect))
            Fault("ARM7 held chip select through the value byte " + Hex(byte) +
                  ": the power manager's transfer does not end");
        if (!haveIndex_) {
            powerIndex_ = byte;
            haveIndex_ = true;
        } else if (!(powerIndex_ & kPowerManagerRead)) {
            powerRegisters_[powerIndex_ & 3] = byte;
            Log(7, "power register " + std::to_string(powerIndex_ & 3), byte);
        }
        spiBusy_ = kSpiBusyReads;
        if (!(spicnt_ & kSpicntHoldChipSelect))
            haveIndex_ = false;
    }

    static void OnException(uc_engine* uc, std::uint32_t number, void* user)
    {
        auto& side = *static_cast<Side*>(user);
        DsMachine& ds = *side.Machine;
        side.Done = true;
        uc_emu_stop(uc);
        if (number != kSwiException) {
            ds.Fault(std::string(side.Name) + " took exception " + std::to_string(number) + " (pc now " +
                     Hex(Pc(side)) + ")");
            return;
        }
        // The exception is taken after the SWI: read it back for its number.
        std::uint32_t next = 0;
        std::uint32_t instruction = 0;
        std::uint32_t r2 = 0;
        uc_reg_read(uc, UC_ARM_REG_PC, &next);
        uc_mem_read(uc, next - 4, &instruction, 4);
        uc_reg_read(uc, UC_ARM_REG_R2, &r2);
        const std::uint32_t swi = (instruction >> 16) & 0xFF;
        ds.Log(side.Number, "SWI " + Hex(swi), r2);
        if (side.Number == 9)
            ds.Fault("ARM9 called the BIOS (SWI " + Hex(swi) + "), which pushes onto a stack nobody set up for it");
    }

    static void OnVramAccess(uc_engine* uc, uc_mem_type type, std::uint64_t address, int, std::int64_t, void* user)
    {
        DsMachine& ds = *static_cast<DsMachine*>(user);
        const bool bankB = address >= kVramLcdc + kVramBankBytes;
        const std::uint8_t control = bankB ? ds.vramcntB_ : ds.vramcntA_;
        if (control != kVramcntLcdc) {
            ds.Fault(std::string("ARM9 ") + (type == UC_MEM_WRITE ? "wrote" : "read") + " VRAM at " +
                     Hex(static_cast<std::uint32_t>(address)) + " while VRAMCNT_" + (bankB ? "B" : "A") + " is " +
                     Hex(control) + ": the bank is not mapped there");
            ds.arm9_.Done = true;
            uc_emu_stop(uc);
        }
        if (type == UC_MEM_WRITE)
            ds.CheckDmaStopped(ds.arm9_, static_cast<std::uint32_t>(address));
        if (type == UC_MEM_WRITE)
            ds.run_.EventsBeforeLastVramWrite = ds.run_.Events.size();
    }

    static void OnMainRamRead(uc_engine*, uc_mem_type, std::uint64_t address, int, std::int64_t, void* user)
    {
        DsMachine& ds = *static_cast<DsMachine*>(user);
        if (!ds.arm9Entered_ || ds.CachesReady() || ds.staleReadReported_)
            return;
        ds.staleReadReported_ = true;
        ds.Fault("ARM9 read main RAM at " + Hex(static_cast<std::uint32_t>(address)) +
                 " before it had invalidated its data and instruction caches, drained the write buffer and turned "
                 "its caches and protection unit off");
    }

    bool CachesReady() const
    {
        return dataCacheInvalid_ && drained_ && cachesOff_ && instructionCacheInvalidated_;
    }

    // A dirty line written back puts the launcher's stale data into main
    // RAM, over the ARM9 block that the ARM7 copied there.
    void WriteBack(CacheLine& line)
    {
        if (!line.Valid || !line.Dirty)
            return;
        line.Dirty = false;
        for (std::uint32_t offset = 0; offset < kDataCacheLineBytes; offset += 4)
            PutLong(mainRam_, line.Address - kMainRam + offset, kStaleMainRam);
        if (!wroteBackReported_)
            Fault("ARM9 wrote a launcher's dirty data cache line back over main RAM at " + Hex(line.Address) +
                  ", over the ARM9 block");
        wroteBackReported_ = true;
    }

    CacheLine* LineHolding(std::uint32_t address)
    {
        for (CacheLine& line : dataCache_) {
            if (line.Valid && line.Address == (address & ~(kDataCacheLineBytes - 1)))
                return &line;
        }
        return nullptr;
    }

    // The data cache operations of CP15 register 7: c6 invalidates, c10
    // cleans, c14 does both; to the whole cache (opc2 0), a line by address
    // (opc2 1) or a line by segment and index (opc2 2).
    void DataCacheOperation(unsigned crm, unsigned opc2, std::uint32_t operand)
    {
        std::vector<CacheLine*> lines;
        if (opc2 == 0) {
            for (CacheLine& each : dataCache_)
                lines.push_back(&each);
        } else if (opc2 == 1) {
            if (CacheLine* line = LineHolding(operand))
                lines.push_back(line);
        } else {
            lines.push_back(&dataCache_[(operand >> 30) * 32 + ((operand >> 5) & 31)]);
        }
        for (CacheLine* line : lines) {
            if (crm == 10 || crm == 14)
                WriteBack(*line);
            if (crm == 6 || crm == 14)
                line->Valid = false;
        }
        bool invalid = true;
        for (const CacheLine& each : dataCache_)
            invalid = invalid && !each.Valid;
        if (invalid && !dataCacheInvalid_)
            Log(9, "data cache invalidated", 0);
        dataCacheInvalid_ = invalid;
    }

    // Follows the ARM9's CP15 operations, which unicorn carries out as no
    // operations, and its halt.
    static void OnArm9Code(uc_engine* uc, std::uint64_t address, std::uint32_t, void* user)
    {
        DsMachine& ds = *static_cast<DsMachine*>(user);
        if (ds.pendingControlRead_ >= 0) {
            // The MRC just executed: it reads the control register as the
            // launcher left it, not as unicorn keeps it.
            uc_reg_write(uc, UC_ARM_REG_R0 + ds.pendingControlRead_, &ds.control_);
            ds.pendingControlRead_ = -1;
        }
        if (address == kArm9WaitLoop && !ds.arm9Entered_)
            return;
        ds.arm9Entered_ = true;
        ds.TakePendingInterrupt(ds.arm9_, static_cast<std::uint32_t>(address));
        if (ds.arm9_.Done || address < kMainRam || address + 4 > kMainRamEnd)
            return;
        const std::uint32_t instruction = GetLong(ds.mainRam_, (address - kMainRam) % kMainRamSize);
        constexpr std::uint32_t kCoprocessor15TransferMask = 0x0F000F10;
        constexpr std::uint32_t kCoprocessor15Transfer = 0x0E000F10;
        if ((instruction & kCoprocessor15TransferMask) != kCoprocessor15Transfer)
            return;
        const bool read = instruction & (1u << 20);
        const unsigned crn = (instruction >> 16) & 15;
        const unsigned rd = (instruction >> 12) & 15;
        const unsigned opc2 = (instruction >> 5) & 7;
        const unsigned crm = instruction & 15;
        if (rd > 12)
            return;
        std::uint32_t operand = 0;
        uc_reg_read(uc, UC_ARM_REG_R0 + static_cast<int>(rd), &operand);
        if (read) {
            if (crn == 1 && crm == 0 && opc2 == 0)
                ds.pendingControlRead_ = static_cast<int>(rd);
            return;
        }
        if (crn == 7 && (crm == 6 || crm == 10 || crm == 14) && opc2 <= 2) {
            ds.DataCacheOperation(crm, opc2, operand);
        } else if (crn == 7 && crm == 10 && opc2 == 4) {
            ds.drained_ = true;
            ds.Log(9, "write buffer drained", 0);
        } else if (crn == 1 && crm == 0 && opc2 == 0) {
            ds.control_ = operand;
            ds.cachesOff_ = !(operand & kControlCachesAndProtection);
            ds.Log(9, "CP15 control", operand);
        } else if (crn == 7 && crm == 5 && opc2 == 0) {
            ds.instructionCacheInvalidated_ = true;
            ds.Log(9, "instruction cache invalidated", 0);
        } else if (crn == 7 && crm == 0 && opc2 == 4) {
            ds.Log(9, "WFI", 0);
            ds.arm9_.Done = true;
            uc_emu_stop(uc);
        }
    }

    std::vector<std::uint8_t> slot_;
    std::vector<std::uint8_t> mainRam_;
    std::vector<std::uint8_t> vram_;
    Side arm7_;
    Side arm9_;
    DsRun run_;

    std::uint16_t exmemcnt_ = kExmemcntAtSlotBoot;
    bool slotWithArm7_ = true;
    std::uint8_t vramcntA_ = 0;
    std::uint8_t vramcntB_ = 0;
    std::uint32_t vcount_ = 0;
    std::uint16_t spicnt_ = 0;
    int spiBusy_ = 0;
    bool haveIndex_ = false;
    std::uint8_t powerIndex_ = 0;
    std::array<std::uint8_t, 4> powerRegisters_{};
    std::uint16_t soundBias_ = 0;
    std::size_t soundBiasSteps_ = 0;
    std::size_t lastSoundBiasStep_ = 0;
    std::size_t arm7Instructions_ = 0;
    bool soundBiasJumpReported_ = false;
    bool soundBiasHurryReported_ = false;

    std::uint32_t control_ = kMenuControl;
    int pendingControlRead_ = -1;
    std::array<CacheLine, kDataCacheLines> dataCache_{};
    bool dataCacheInvalid_ = false;
    bool drained_ = false;
    bool cachesOff_ = false;
    bool instructionCacheInvalidated_ = false;
    bool arm9Entered_ = false;
    bool staleReadReported_ = false;
    bool wroteBackReported_ = false;
};

// The position of the last event of `cpu` named `what`, or -1.
int Last(const DsRun& run, int cpu, const std::string& what)
{
    for (int i = static_cast<int>(run.Events.size()) - 1; i >= 0; --i) {
        const DsEvent& event = run.Events[static_cast<std::size_t>(i)];
        if (event.Cpu == cpu && event.What == what)
            return i;
    }
    return -1;
}

std::string CompareBank(const std::vector<std::uint8_t>& bank, const BorderRaster& raster, const char* name)
{
    for (std::size_t i = 0; i < raster.size(); ++i) {
        const auto held = static_cast<std::uint16_t>(bank[2 * i] | bank[2 * i + 1] << 8);
        if (held != raster[i])
            return std::string("VRAM bank ") + name + ": pixel (" + std::to_string(i % kRasterWidth) + ", " +
                   std::to_string(i / kRasterWidth) + ") holds " + DescribeColour(held) + ", not " +
                   DescribeColour(raster[i]);
    }
    return "";
}

}  // namespace

DsRun RunDsPath(const std::vector<std::uint8_t>& cartridge, const DsBoot& boot)
{
    DsMachine machine(cartridge, boot);
    return machine.Run();
}

std::vector<std::string> ContractBreaches(const DsRun& run, const DsExpectation& expected)
{
    std::vector<std::string> breaches = run.Faults;
    const auto require = [&](bool kept, const std::string& what) {
        if (!kept)
            breaches.push_back(what);
    };
    if (std::string bank = CompareBank(run.BankA, expected.BankA, "A"); !bank.empty())
        breaches.push_back(bank);
    if (std::string bank = CompareBank(run.BankB, expected.BankB, "B"); !bank.empty())
        breaches.push_back(bank);
    require(run.VramcntA == kVramcntLcdc, "VRAMCNT_A is " + Hex(run.VramcntA) + ", not 0x80 (LCDC)");
    require(run.VramcntB == kVramcntLcdc, "VRAMCNT_B is " + Hex(run.VramcntB) + ", not 0x80 (LCDC)");
    require(run.Exmemcnt == (kExmemcntAtSlotBoot & ~kExmemcntSyncMain),
            "EXMEMCNT ends as " + Hex(run.Exmemcnt) + ", not " + Hex(kExmemcntAtSlotBoot & ~kExmemcntSyncMain) +
                " (only bit 14 cleared; the slot stays with the ARM7)");
    require(run.SoundBias == 0, "the sound bias ends at " + Hex(run.SoundBias) + ", not 0 (ramped down before GBA mode)");
    require(run.MasterBrightA == 0 && run.MasterBrightB == 0,
            "MASTER_BRIGHT ends as " + Hex(run.MasterBrightA) + " (engine A) and " + Hex(run.MasterBrightB) +
                " (engine B), not 0: the launcher's fade is left on");
    for (const std::string& channel : run.DmaLeftRunning)
        breaches.push_back(channel + " is left running");
    require(run.PowerRegister0 == expected.Backlight, "power manager register 0 is " + Hex(run.PowerRegister0) +
                                                          ", not " + Hex(expected.Backlight));

    const auto value = [&](int at) { return at < 0 ? 0u : run.Events[static_cast<std::size_t>(at)].Value; };
    const int dispcnt = Last(run, 9, "DISPCNT");
    require(value(dispcnt) == 0x00020000, "DISPCNT is " + Hex(value(dispcnt)) + ", not 0x20000 (bank A shown)");
    const int powcnt = Last(run, 9, "POWCNT1");
    require(powcnt >= 0 && value(powcnt) == expected.Powcnt1,
            "POWCNT1 is " + Hex(value(powcnt)) + ", not " + Hex(expected.Powcnt1));
    const int ime9 = Last(run, 9, "IME");
    require(ime9 >= 0 && value(ime9) == 0, "the ARM9 does not set IME = 0");
    const int ime7 = Last(run, 7, "IME");
    require(ime7 >= 0 && value(ime7) == 0, "the ARM7 does not set IME = 0");
    const int customHalt = Last(run, 7, "SWI 0x1F");
    require(customHalt >= 0, "the ARM7 does not call CustomHalt (SWI 0x1F)");
    require(customHalt < 0 || value(customHalt) == kCustomHaltGbaMode,
            "CustomHalt is called with R2 = " + Hex(value(customHalt)) + ", not 0x40 (GBA mode)");
    const int line = Last(run, 7, "VCOUNT read");
    require(line >= 0 && value(line) == kGbaModeLine,
            "the ARM7's last VCOUNT before CustomHalt is " +
                (line < 0 ? std::string("never read") : std::to_string(value(line))) +
                ", not 200");

    // The steps in order: the pictures in both banks, then on the ARM9
    // POWCNT1, EXMEMCNT, IME = 0, the answer to the ARM7 and its halt; on
    // the ARM7, once it has the answer, the backlight, IME = 0, line 200
    // and CustomHalt.
    const int answer = Last(run, 9, "IPCSYNC");
    require(powcnt >= 0 && static_cast<std::size_t>(powcnt) >= run.EventsBeforeLastVramWrite,
            "ARM9 POWCNT1 comes before the last picture copy into VRAM ends");
    const auto inOrder = [&](const std::vector<std::pair<int, const char*>>& steps) {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            if (steps[i].first < 0)
                breaches.push_back(std::string(steps[i].second) + " never happens");
            else if (i > 0 && steps[i - 1].first >= 0 && steps[i].first < steps[i - 1].first)
                breaches.push_back(std::string(steps[i].second) + " comes before " + steps[i - 1].second);
        }
    };
    inOrder({{powcnt, "ARM9 POWCNT1"},
             {Last(run, 9, "EXMEMCNT"), "ARM9 EXMEMCNT"},
             {ime9, "ARM9 IME = 0"},
             {answer, "ARM9 answer through IPCSYNC"},
             {Last(run, 9, "WFI"), "ARM9 wait for interrupt"}});
    inOrder({{answer, "ARM9 answer through IPCSYNC"},
             {Last(run, 7, "power register 0"), "ARM7 backlight (power manager register 0)"},
             {ime7, "ARM7 IME = 0"},
             {line, "ARM7 VCOUNT = 200"},
             {customHalt, "ARM7 CustomHalt"}});
    return breaches;
}

}  // namespace tamarell::test
