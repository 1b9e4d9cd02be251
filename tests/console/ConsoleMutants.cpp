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
        {"Arm9InterruptsLeftOn", {{"arm9_block", {0xE321F0D3}, {kNop}}}},  // msr cpsr_c, #0xD3
        {"Arm7InterruptsLeftOn", {{"program", {0xE321F0D3}, {kNop}}}},
        // The mask moved after the cache steps: they touch no I/O register
        // and read no main RAM, so only a check at each instruction sees it.
        {"Arm9MasksAfterItsCacheSteps",
         {{"arm9_block",
           {0xE321F0D3, 0xEE111F10, 0xE3C11005, 0xE3C11A01, 0xEE011F10, 0xE3A00000, 0xEE070F15, 0xEE070F16,
            0xEE070F9A},
           {0xEE111F10, 0xE3C11005, 0xE3C11A01, 0xEE011F10, 0xE3A00000, 0xEE070F15, 0xEE070F16, 0xEE070F9A,
            0xE321F0D3}}}},
        // The mask moved after the copy of the ARM9 block, by way of the
        // GBA preview's first words, which a DS never runs.
        {"Arm7MasksAfterItsCopy",
         {{"program", {0xE321F0D3}, {kNop}},
          {"ds_arm7",
           {0xE2522004, 0x1AFFFFFB, 0xE59F40E4},  // subs r2, r2, #4; bne 1b; ldr r4, =REG_IPCSYNC
           {0xE2522004, 0x1AFFFFFB, 0xEAFFFFDC}},  // ...; b gba_preview
          {"gba_preview",
           {0xE59F0160, 0xE59F1160, 0xE1C010B0},
           {0xE321F0D3, 0xE59F4168, 0xEA00001F}}}},  // msr; ldr r4, =REG_IPCSYNC; b back
        // ARM9: caches, as a slot-1 menu may leave them.
        {"DataCacheNotInvalidated", {{"arm9_block", {0xEE070F16}, {kNop}}}},  // mcr p15, 0, r0, c7, c6, 0
        // Cleaning writes the launcher's dirty lines back over the block
        // (here one line: clean and invalidate segment 0, line 0).
        {"DataCacheCleanedOverTheBlock", {{"arm9_block", {0xEE070F16}, {0xEE070F5E}}}},  // -> c7, c14, 2
        {"WriteBufferNotDrained", {{"arm9_block", {0xEE070F9A}, {kNop}}}},  // mcr p15, 0, r0, c7, c10, 4
        {"CachesAndProtectionUnitLeftOn", {{"arm9_block", {0xE3C11005}, {kNop}}}},  // bic r1, r1, #5
        {"InstructionCacheNotInvalidated", {{"arm9_block", {0xEE070F15}, {kNop}}}},  // mcr p15, 0, r0, c7, c5, 0
        {"Arm9DmaLeftRunning", {{"arm9_block", {0xE58010DC}, {kNop}}}},  // str r1, [r0, #0xDC]: DMA3CNT
        // ARM9: the pictures.
        {"BankBNotMapped", {{"arm9_block", {0xE5C01001}, {kNop}}}},  // strb r1, [r0, #1] (VRAMCNT_B)
        {"BankBCopySkipped", {{"arm9_block", {0x06820000}, {0x06800000}}}},  // bank B's address -> bank A's
        {"SecondFrameIgnored", {{"arm9_block", {0x008AB000}, {kNop}}}},  // addeq r11, r10, r0
        {"SecondFrameWithoutItsFlag", {{"arm9_block", {0xE3500001}, {0xE1500000}}}},  // cmp r0, #1 -> cmp r0, r0
        // ARM9: GBA mode.
        {"Powcnt1OfTheLowerScreenForTheUpper", {{"arm9_block", {0x00008003}, {0x00000003}}}},  // literal 0x8003
        {"EngineAFadeLeftOn",
         {{"arm9_block", {0xE3A01000, 0xE1C010B0, 0xE2800A01}, {0xE3A01000, kNop, 0xE2800A01}}}},  // MASTER_BRIGHT A
        {"EngineBFadeLeftOn", {{"arm9_block", {0xE2800A01}, {kNop}}}},  // add r0, r0, #0x1000: A twice
        {"Arm9ReadsTheWrongScreenBit", {{"arm9_block", {0xE3100008}, {0xE3100004}}}},  // tst r0, #8 -> #4
        {"ExmemcntGivesTheSlotToTheArm9",
         {{"arm9_block",
           {0xE1D010B0, 0xE3C11901},  // ldrh r1, [r0]; bic r1, r1, #0x4000
           {0xE3A01B2A, kNop}}}},     // mov r1, #0xA800: bits 7 and 14 clear
        {"ExmemcntBit14LeftSet", {{"arm9_block", {0xE3C11901}, {kNop}}}},  // bic r1, r1, #0x4000
        {"Arm9LeavesImeOn", {{"arm9_block", {0xE3A01000, 0xE5801000}, {0xE3A01001, 0xE5801000}}}},  // mov r1, #0 -> #1
        {"Arm9HaltsThroughTheBios", {{"arm9_block", {0xEE070F90}, {0xEF060000}}}},  // wait for interrupt -> swi 6
        // ARM7.
        {"Arm7DmaLeftRunning", {{"program", {0xE58010B8}, {kNop}}}},  // str r1, [r0, #0xB8]: DMA0CNT
        {"ProbeWritesTheLaunchersRam", {{"program", {0xE3A00622}, {0xE3A00402}}}},  // 0x02200000 -> 0x02000000
        {"Arm7DoesNotWaitForTheArm9", {{"ds_arm7", {0xE1560005}, {0xE1560006}}}},  // cmp r6, r5 -> cmp r6, r6
        {"UpperBacklightForTheLowerScreen", {{"ds_arm7", {0x03A07009}, {0x03A07005}}}},  // moveq r7, #9 -> #5
        {"SpiBusyBitIgnored", {{"spi_wait", {0xE3110080, 0x1AFFFFFC}, {0xE3110080, kNop}}}},  // tst; bne spi_wait
        {"ChipSelectReleasedAfterTheIndex", {{"ds_arm7", {0x00008802}, {0x00008002}}}},  // literal SPICNT
        {"ChipSelectHeldThroughTheValue", {{"ds_arm7", {0x00008002}, {0x00008802}}}},  // the last byte's SPICNT
        {"SpiAt4MHz", {{"ds_arm7", {0x00008802, 0x00008002}, {0x00008800, 0x00008000}}}},  // both SPICNT literals
        {"SoundBiasLeftUp", {{"ds_arm7", {0x0A000006}, {0xEA000006}}}},  // beq past the ramp -> b
        {"SoundBiasCutAtOnce", {{"ds_arm7", {0xE2411001}, {0xE3A01000}}}},  // sub r1, r1, #1 -> mov r1, #0
        {"SoundBiasStepsWithoutDelay", {{"ds_arm7", {0xE3A02C01}, {0xE3A02001}}}},  // mov r2, #0x100 -> #1
        {"Arm7LeavesImeOn", {{"ds_arm7", {0xE3A01000, 0xE5801000}, {0xE3A01001, 0xE5801000}}}},
        {"NoWaitForLine200", {{"ds_arm7", {0xE35100C8}, {0xE1510001}}}},  // cmp r1, #200 -> cmp r1, r1
        {"CustomHaltWithR2Zero", {{"ds_arm7", {0xE3A02040}, {0xE3A02000}}}},  // mov r2, #0x40 -> #0
    };
}

Bytes MutatedTemplate(const TemplateMutant& mutant)
{
    Bytes image = BuiltTemplate();
    for (const TemplateEdit& edit : mutant.Edits) {
        const std::size_t words = edit.Original.size();
        bool made = false;
        for (std::size_t at = TemplateLabelOffset(edit.Label); !made && at + 4 * words <= image.size(); at += 4) {
            bool match = true;
            for (std::size_t i = 0; i < words && match; ++i)
                match = GetLong(image, at + 4 * i) == edit.Original[i];
            if (!match)
                continue;
            for (std::size_t i = 0; i < words; ++i)
                PutLong(image, at + 4 * i, edit.Replacement[i]);
            made = true;
        }
        if (!made)
            throw std::runtime_error("mutant " + mutant.Name + ": its words are not in the template after " +
                                     edit.Label);
    }
    return image;
}

}  // namespace tamarell::test
