#include "tests/console/ConsoleMutants.h"

#include "builder/CartridgeHeader.h"
#include "tests/console/ConsoleFixtures.h"

#include <stdexcept>

namespace tamarell::test {
namespace {

constexpr std::uint32_t kNop = 0xE1A00000;  // mov r0, r0

}  // namespace

void PrintTo(const TemplateMutant& mutant, std::ostream* out) { *out << mutant.Name; }

std::vector<TemplateMutant> TemplateMutants()
{
    // Words as arm-none-eabi-objdump shows them for kestrin.elf.
    return {
        // Interrupts, as a slot-1 menu may leave them.
        {"Arm9InterruptsLeftOn", "arm9_block", {0xE321F0D3}, {kNop}},  // msr cpsr_c, #0xD3
        {"Arm7InterruptsLeftOn", "program", {0xE321F0D3}, {kNop}},
        // ARM9: caches, as a slot-1 menu may leave them.
        {"DataCacheNotCleaned", "arm9_block", {0xEE072F5E}, {kNop}},  // mcr p15, 0, r2, c7, c14, 2
        {"WriteBufferNotDrained", "arm9_block", {0xEE070F9A}, {kNop}},  // mcr p15, 0, r0, c7, c10, 4
        {"CachesAndProtectionUnitLeftOn", "arm9_block", {0xE3C11005}, {kNop}},  // bic r1, r1, #5
        {"InstructionCacheNotInvalidated", "arm9_block", {0xEE070F15}, {kNop}},  // mcr p15, 0, r0, c7, c5, 0
        // ARM9: the pictures.
        {"BankBNotMapped", "arm9_block", {0xE5C01001}, {kNop}},  // strb r1, [r0, #1] (VRAMCNT_B)
        {"BankBCopySkipped", "arm9_block", {0x06820000}, {0x06800000}},  // bank B's address -> bank A's
        {"SecondFrameIgnored", "arm9_block", {0x008AB000}, {kNop}},  // addeq r11, r10, r0
        {"SecondFrameWithoutItsFlag", "arm9_block", {0xE3500001}, {0xE1500000}},  // cmp r0, #1 -> cmp r0, r0
        // ARM9: GBA mode.
        {"Powcnt1OfTheLowerScreenForTheUpper", "arm9_block", {0x00008003}, {0x00000003}},  // literal 0x8003
        {"Arm9ReadsTheWrongScreenBit", "arm9_block", {0xE3100008}, {0xE3100004}},  // tst r0, #8 -> #4
        {"ExmemcntGivesTheSlotToTheArm9",
         "arm9_block",
         {0xE1D010B0, 0xE3C11901},  // ldrh r1, [r0]; bic r1, r1, #0x4000
         {0xE3A01B2A, kNop}},        // mov r1, #0xA800: bits 7 and 14 clear
        {"ExmemcntBit14LeftSet", "arm9_block", {0xE3C11901}, {kNop}},  // bic r1, r1, #0x4000
        {"Arm9LeavesImeOn", "arm9_block", {0xE3A01000, 0xE5801000}, {0xE3A01001, 0xE5801000}},  // mov r1, #0 -> #1
        {"Arm9HaltsThroughTheBios", "arm9_block", {0xEE070F90}, {0xEF060000}},  // wait for interrupt -> swi 6
        // ARM7.
        {"Arm7DoesNotWaitForTheArm9", "ds_arm7", {0xE1560005}, {0xE1560006}},  // cmp r6, r5 -> cmp r6, r6
        {"UpperBacklightForTheLowerScreen", "ds_arm7", {0x03A07009}, {0x03A07005}},  // moveq r7, #9 -> #5
        {"SpiBusyBitIgnored", "spi_wait", {0xE3110080, 0x1AFFFFFC}, {0xE3110080, kNop}},  // tst; bne spi_wait
        {"ChipSelectReleasedAfterTheIndex", "ds_arm7", {0x00008802}, {0x00008002}},  // literal SPICNT
        {"Arm7LeavesImeOn", "ds_arm7", {0xE3A01000, 0xE5801000}, {0xE3A01001, 0xE5801000}},
        {"NoWaitForLine200", "ds_arm7", {0xE35100C8}, {0xE1510001}},  // cmp r1, #200 -> cmp r1, r1
        {"CustomHaltWithR2Zero", "ds_arm7", {0xE3A02040}, {0xE3A02000}},  // mov r2, #0x40 -> #0
    };
}

Bytes MutatedTemplate(const TemplateMutant& mutant)
{
    Bytes image = BuiltTemplate();
    const std::size_t words = mutant.Original.size();
    for (std::size_t at = TemplateLabelOffset(mutant.Label); at + 4 * words <= image.size(); at += 4) {
        bool match = true;
        for (std::size_t i = 0; i < words && match; ++i)
            match = GetLong(image, at + 4 * i) == mutant.Original[i];
        if (!match)
            continue;
        for (std::size_t i = 0; i < words; ++i)
            PutLong(image, at + 4 * i, mutant.Replacement[i]);
        return image;
    }
    throw std::runtime_error("mutant " + mutant.Name + ": its words are not in the template after " + mutant.Label);
}

}  // namespace tamarell::test
