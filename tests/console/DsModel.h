// A model of a DS started from the GBA slot, for running a cartridge's DS
// path on two emulated processors (unicorn, ARM946 model for both; the ARM7
// code keeps to ARMv4T), and the contract that path must keep.
//
// The model starts where the boot device leaves the console: the ARM7 at
// 0x080000C0 owning the GBA slot (EXMEMCNT 0xE880), the ARM9 in its
// LDR PC,[0x027FFE24] loop with the caches and protection unit on as a
// slot-1 menu may leave them and dirty data cache lines over the first
// 4 KiB of 0x02200000, where the ARM9 block goes, both processors with IRQ
// and FIQ unmasked and an interrupt pending, all their DMA channels
// enabled, both screens faded out by MASTER_BRIGHT, the sound bias at
// 0x200, the firmware's user settings in main RAM, junk elsewhere in main
// RAM and VRAM. The DMA channels must be stopped before a processor writes
// memory, the sound bias ramped down a level at a time (steps at least 256
// instructions apart) before GBA mode. It plays the hardware
// between the processors: the pending interrupt, taken at the first
// instruction boundary after a processor's first instruction (past the
// branches that lead to it) at which IRQ or FIQ is unmasked; the data
// cache's lines, written back over main RAM when cleaned; IPCSYNC (each
// side writes only its output bits and reads the other's); the slot owner
// bit (the ARM7 loses the slot, and cannot run on, when the ARM9 clears
// EXMEMCNT bit 7); VRAM reachable only through VRAMCNT's LCDC mapping; the
// SPI bus busy after each byte and the power manager behind it, spoken to
// at 1 MHz with chip select held for the index byte and released with the
// value; and VCOUNT counting. Main RAM below 0x02200000 belongs to the
// launcher until the ARM9 leaves its loop.
#pragma once

#include "raster/BorderRaster.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tamarell::test {

// One register write, SWI, cache operation or read of note, in the order
// the two processors made them.
struct DsEvent {
    int Cpu;            // 7 or 9
    std::string What;   // "POWCNT1", "SWI", "WFI", "power register 0", ...
    std::uint32_t Value;
};

struct DsRun {
    std::vector<DsEvent> Events;
    // What broke a hardware rule as it happened (an access to VRAM that is
    // not mapped, a byte sent while the SPI bus was busy, a processor that
    // faulted or never finished, ...).
    std::vector<std::string> Faults;
    // How many events came before the ARM9's last write to VRAM.
    std::size_t EventsBeforeLastVramWrite = 0;
    std::vector<std::uint8_t> BankA;
    std::vector<std::uint8_t> BankB;
    // Register values at the end.
    std::uint16_t Exmemcnt = 0;
    std::uint8_t VramcntA = 0;
    std::uint8_t VramcntB = 0;
    std::uint8_t PowerRegister0 = 0;
    std::uint16_t SoundBias = 0;
    std::uint16_t MasterBrightA = 0;
    std::uint16_t MasterBrightB = 0;
    // "ARM7 DMA0" and the like, for each channel still enabled.
    std::vector<std::string> DmaLeftRunning;
    std::uint32_t Arm9EntryWord = 0;
};

// The firmware's user settings byte 0x64 (bit 3: GBA mode on the lower
// screen) at 0x027FFCE4, and the ARM9's IPCSYNC output as the launcher left it.
struct DsBoot {
    std::uint8_t UserSettings = 0;
    std::uint8_t Arm9IpcOutput = 0xF;
};

DsRun RunDsPath(const std::vector<std::uint8_t>& cartridge, const DsBoot& boot);

// What the console must end with for one screen setting.
struct DsExpectation {
    std::uint16_t Powcnt1;
    std::uint8_t Backlight;  // power manager register 0
    BorderRaster BankA;
    BorderRaster BankB;
};

// Every way `run` breaks the contract, in words; empty when it keeps it.
std::vector<std::string> ContractBreaches(const DsRun& run, const DsExpectation& expected);

}  // namespace tamarell::test
