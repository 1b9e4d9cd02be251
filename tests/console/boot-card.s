@ A DS card image that stands in for the boot device of a flash cartridge,
@ for running a GBA-slot image in an emulator that does not emulate one.
@
@ Its ARM9 sets EXMEMCNT as a real GBA-slot boot leaves it (the GBA slot and
@ the card slot with the ARM7, synchronous main memory), clears the ARM9 entry word at
@ 0x027FFE24, tells the ARM7 through main RAM, and then waits, as the boot
@ device leaves it, until the entry word holds an address, which it jumps
@ to. Its ARM7 waits for that word from the ARM9 (before it, the slot is not
@ yet its own) and jumps to 0x080000C0, as the boot device makes it do.
@
@ The header CRC at 0x15E is left zero: the test fills it in.

        .include "hardware.inc"

        .syntax unified
        .arm
        .text
        .global _start

        .equ    CARD_ARM9_RAM,  0x02300000      @ clear of the template's ARM9 block
        .equ    CARD_ARM7_RAM,  0x037F8000      @ ARM7 work RAM
        .equ    SLOT_READY,     0x02310000      @ the ARM9's word to the ARM7
        .equ    SLOT_READY_KEY, 0x51A7B007
        .equ    ARM7_SLOT_ENTRY, 0x080000C0
        .equ    EXMEMCNT_SLOT_BOOT, 0xE880

_start:
card_header:
        .ascii  "TAMARELLTEST"                  @ 0x000: title
        .ascii  "TMRL"                          @ 0x00C: game code
        .ascii  "00"                            @ 0x010: maker code
        .fill   0x20 - 0x12, 1, 0
        .word   arm9_code - card_header         @ 0x020: ARM9 offset in the card
        .word   CARD_ARM9_RAM                   @ 0x024: entry
        .word   CARD_ARM9_RAM                   @ 0x028: load address
        .word   arm9_end - arm9_code            @ 0x02C: size
        .word   arm7_code - card_header         @ 0x030: ARM7 offset in the card
        .word   CARD_ARM7_RAM                   @ 0x034: entry
        .word   CARD_ARM7_RAM                   @ 0x038: load address
        .word   arm7_end - arm7_code            @ 0x03C: size
        .fill   0x80 - 0x40, 1, 0
        .word   card_end - card_header          @ 0x080: used size
        .word   0x200                           @ 0x084: header size
        .org    0x15E
        .hword  0                               @ 0x15E: header CRC, filled in by the test
        .org    0x200

        .balign 4
arm9_code:
        ldr     r0, =REG_EXMEMCNT
        ldr     r1, =EXMEMCNT_SLOT_BOOT
        strh    r1, [r0]
        ldr     r0, =ARM9_ENTRY_WORD
        mov     r1, #0
        str     r1, [r0]
        ldr     r2, =SLOT_READY
        ldr     r3, =SLOT_READY_KEY
        str     r3, [r2]
1:      ldr     r1, [r0]
        cmp     r1, #0
        beq     1b
        bx      r1
        .ltorg
arm9_end:

        .balign 4
arm7_code:
        ldr     r2, =SLOT_READY
        ldr     r3, =SLOT_READY_KEY
1:      ldr     r1, [r2]
        cmp     r1, r3
        bne     1b
        ldr     r0, =ARM7_SLOT_ENTRY
        bx      r0
        .ltorg
arm7_end:
        .balign 16
card_end:
