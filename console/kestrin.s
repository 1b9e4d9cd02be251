@ The template "kestrin.dat": a GBA cartridge image whose program shows the
@ border picture stored in it.
@
@ On a GBA (or any GBA emulator) it shows the whole 256 x 192 picture scaled
@ to 240 x 160 in bitmap mode 3. On a DS started from the GBA slot through a
@ boot device that looks for the game code "PASS", the ARM7 starts at
@ 0x080000C0; it copies the ARM9 part and the picture to main RAM and hands
@ the waiting ARM9 its entry. The ARM9 makes its caches safe, puts the
@ picture into VRAM banks A and B (or a second picture into bank B, when the
@ builder put one in: GBA mode then alternates between the two), shows bank
@ A at once, and both processors enter GBA mode, keeping the picture as the
@ border around the GBA screen.
@
@ The builder appends a second copy of this file to the first and points the
@ first copy's entry word at the second, so the code must not depend on where
@ it lies: everything it uses is found through the word at 0x1A8, which in
@ each copy holds the bus address of that copy's own offset 0x200. Nothing
@ here refers to an absolute address of a label.
@
@ Layout:
@   0x000  header (branch, zeroed logo area, title, game code, complement)
@   0x0C0  entry word: branch to the program
@   0x1A8  bus address of this copy's offset 0x200
@   0x200  program: GBA preview and DS ARM7 part (run from the cartridge)
@   ...    ARM9 block, copied whole to main RAM: ARM9 code, image marker,
@          the 98,304-byte picture (black until the builder puts one there),
@          the second frame's marker, flag word and picture (unused unless
@          a builder sets the flag)
@   ...    zeros up to 0x40004 bytes

        .include "hardware.inc"

        .syntax unified
        .arm
        .cpu    arm7tdmi
        .text
        .global _start

        @ The ARM9 block's place in DS main RAM: clear of the firmware's
        @ data at the top of main RAM and of the loader area at its start.
        @ Nothing here writes main RAM below it before the ARM9 has left
        @ the launcher's code behind.
        .equ    ARM9_BLOCK_RAM,     0x02200000
        @ The flag word after the second frame's marker when the builder
        @ put a second picture behind it.
        .equ    SECOND_FRAME_PRESENT, 1
        @ Delay loop turns between two steps of the sound bias ramp: about
        @ 0.15 ms from the GBA slot, some 80 ms from 0x200 to 0, as long as
        @ the BIOS's own ramp with the delay that DS programs give it.
        .equ    SOUNDBIAS_STEP_DELAY, 0x100

        @ Title, game code and maker code, kept here so that the header
        @ complement can be computed from the same bytes.
        .macro  title_bytes
        .ascii  "TAMARELL"
        .endm
        .equ    TITLE_SUM, 'T' + 'A' + 'M' + 'A' + 'R' + 'E' + 'L' + 'L'
        .equ    GAME_CODE_SUM, 'P' + 'A' + 'S' + 'S'
        .equ    MAKER_SUM, '0' + '0'
        .equ    FIXED_BYTE, 0x96
        .equ    HEADER_SUM, TITLE_SUM + GAME_CODE_SUM + MAKER_SUM + FIXED_BYTE

        @ Stops the four DMA channels of the processor that runs it (the
        @ GBA has them at the same addresses), so that none of a launcher's
        @ transfers writes on behind this code. Uses r0 and r1.
        .macro  stop_dma_channels
        mov     r0, #IO_BASE
        mov     r1, #0
        .irp    channel, 0, 1, 2, 3
        str     r1, [r0, #REG_DMA0CNT - IO_BASE + \channel * DMA_CHANNEL_STEP]
        .endr
        .endm

_start:
header:
        @ Both a GBA and the chain go through the entry word at 0xC0: in a
        @ built cartridge the first copy's entry word leads to the second
        @ copy, which holds the picture.
        b       entry_word
        .fill   156, 1, 0                       @ 0x04: logo area, left zero
        title_bytes                             @ 0xA0: title, zero padded
        .fill   12 - 8, 1, 0
        .ascii  "PASS"                          @ 0xAC: game code
        .ascii  "00"                            @ 0xB0: maker code
        .byte   FIXED_BYTE                      @ 0xB2
        .byte   0                               @ 0xB3: unit code
        .byte   0                               @ 0xB4: device type
        .fill   7, 1, 0                         @ 0xB5: reserved
        .byte   0                               @ 0xBC: version
        .byte   (-HEADER_SUM - 0x19) & 0xFF     @ 0xBD: complement
        .fill   2, 1, 0                         @ 0xBE: reserved

        .if     . - header != 0xC0
        .error  "the entry word must be at 0xC0"
        .endif
entry_word:
        b       program

        .org    0x1A8
relocation_pointer:
        .word   CARTRIDGE_BASE + (program - header)

        .org    0x200
@ ---------------------------------------------------------------------------
@ Entry from the GBA (via offset 0) and from the DS ARM7 (via 0xC0).
@ r11 holds this copy's base, the address in its word at 0x1A8, from here on.
program:
        @ No interrupt may run a handler that a launcher left behind (this
        @ code overwrites main RAM): the CPU takes none from here on.
        msr     cpsr_c, #PSR_SVC_NO_INTERRUPTS
        ldr     r11, relocation_pointer
        stop_dma_channels

        @ Tell the two apart by a documented difference: GBA work RAM
        @ repeats every 256 KiB, DS main RAM does not. The probe writes
        @ where the ARM9 block goes on a DS (on a GBA a mirror of work RAM):
        @ a launcher may still be running from the start of main RAM.
        mov     r0, #ARM9_BLOCK_RAM
        add     r1, r0, #GBA_WRAM_MIRROR
        ldr     r2, =0x5A3CC3A5
        mvn     r3, r2
        str     r3, [r0]
        str     r2, [r1]
        ldr     r3, [r0]
        cmp     r3, r2
        bne     ds_arm7

@ ---------------------------------------------------------------------------
@ GBA: the whole picture, scaled by nearest neighbour to 240 x 160. Source
@ column x * 16 / 15 is x + x / 15 and source row y * 6 / 5 is y + y / 5, so
@ every 16th column and every 6th row of the picture is left out.
gba_preview:
        ldr     r0, =REG_WAITCNT
        ldr     r1, =WAITCNT_FAST
        strh    r1, [r0]

        ldr     r0, raster_from_program
        add     r0, r11, r0                     @ source: the picture
        mov     r1, #GBA_VRAM                   @ destination: the mode 3 bitmap
        mov     r6, #RASTER_HEIGHT / 6
1:      mov     r5, #5                          @ five rows of every six
2:      mov     r4, #RASTER_WIDTH / 16
3:      mov     r3, #15                         @ fifteen columns of every sixteen
4:      ldrh    r7, [r0], #2
        strh    r7, [r1], #2
        subs    r3, r3, #1
        bne     4b
        add     r0, r0, #2
        subs    r4, r4, #1
        bne     3b
        subs    r5, r5, #1
        bne     2b
        add     r0, r0, #RASTER_WIDTH * 2
        subs    r6, r6, #1
        bne     1b

        @ Show the bitmap only once it is complete.
        mov     r0, #REG_DISPCNT
        ldr     r1, =DISPCNT_MODE3_BG2
        strh    r1, [r0]
gba_idle:
        b       gba_idle

@ ---------------------------------------------------------------------------
@ DS ARM7, running from the GBA slot, which it owns at this point.
ds_arm7:
        @ The ARM9 cannot read the slot: give it its code and the picture
        @ in main RAM.
        ldr     r0, arm9_block_from_program
        add     r0, r11, r0
        ldr     r1, =ARM9_BLOCK_RAM
        ldr     r2, arm9_block_length
1:      ldr     r3, [r0], #4
        str     r3, [r1], #4
        subs    r2, r2, #4
        bne     1b

        @ The ARM9 answers through IPCSYNC with its current output plus one
        @ when it is ready for GBA mode. Its current output is our input now.
        ldr     r4, =REG_IPCSYNC
        ldrh    r5, [r4]
        add     r5, r5, #1
        and     r5, r5, #0x0F

        ldr     r0, =ARM9_ENTRY_WORD
        ldr     r1, =ARM9_BLOCK_RAM
        str     r1, [r0]
1:      ldrh    r6, [r4]
        and     r6, r6, #0x0F
        cmp     r6, r5
        bne     1b

        @ Light the screen that the firmware settings choose for GBA games;
        @ the ARM9 chooses the same screen from the same byte.
        ldr     r0, =USER_SETTINGS_GBA
        ldrb    r0, [r0]
        tst     r0, #GBA_SCREEN_LOWER
        moveq   r7, #POWER_UPPER_LIGHT
        movne   r7, #POWER_LOWER_LIGHT

        @ Power manager register 0 over SPI: index byte, then value byte.
        ldr     r0, =REG_SPICNT
        bl      spi_wait
        ldr     r1, =SPICNT_POWER_HOLD
        strh    r1, [r0]
        mov     r1, #POWER_REG0_WRITE
        strh    r1, [r0, #REG_SPIDATA - REG_SPICNT]
        bl      spi_wait
        ldr     r1, =SPICNT_POWER_LAST
        strh    r1, [r0]
        strh    r7, [r0, #REG_SPIDATA - REG_SPICNT]
        bl      spi_wait

        @ The sound bias down to 0 a level at a time, as the BIOS's
        @ SoundBias does it, so that the speakers do not pop at the switch.
        ldr     r0, =REG_SOUNDBIAS
        ldrh    r1, [r0]
        bics    r1, r1, #SOUNDBIAS_UNUSED
        beq     3f
1:      sub     r1, r1, #1
        strh    r1, [r0]
        mov     r2, #SOUNDBIAS_STEP_DELAY
2:      subs    r2, r2, #1
        bne     2b
        cmp     r1, #0
        bne     1b
3:
        ldr     r0, =REG_IME
        mov     r1, #0
        str     r1, [r0]

        ldr     r0, =REG_VCOUNT
1:      ldrh    r1, [r0]
        cmp     r1, #GBA_MODE_VCOUNT
        bne     1b

        mov     r2, #CUSTOM_HALT_GBA
        swi     SWI_CUSTOM_HALT
ds_arm7_idle:
        b       ds_arm7_idle

@ Waits until the SPI bus at r0 is idle. Uses r1.
spi_wait:
        ldrh    r1, [r0]
        tst     r1, #SPICNT_BUSY
        bne     spi_wait
        bx      lr

@ Distances within this copy, so the code needs no absolute label address.
raster_from_program:
        .word   raster - program
arm9_block_from_program:
        .word   arm9_block - program
arm9_block_length:
        .word   arm9_block_end - arm9_block

        .ltorg

@ ---------------------------------------------------------------------------
@ ARM9 block: copied whole to ARM9_BLOCK_RAM and entered at its start. It
@ finds the pictures by their distance from its own start, so the copy holds
@ everything it needs.
        .balign 32
        .cpu    arm946e-s
arm9_block:
arm9_entry:
        msr     cpsr_c, #PSR_SVC_NO_INTERRUPTS  @ as on the ARM7
        @ A firmware boot hands over with the caches and the protection unit
        @ off; a menu on a slot-1 card may leave them on, with lines of main
        @ RAM from before the ARM7 wrote this block, some of them dirty.
        @ Nothing this processor needs lives only in those lines (the block
        @ and the settings reach RAM through the ARM7 and the firmware), and
        @ writing them back could put a launcher's stale data over the block:
        @ turn the caches and the protection unit off as a firmware boot has
        @ them (this code copies two pictures and sleeps: it needs no
        @ speed), then invalidate both caches without cleaning and drain the
        @ write buffer. Until then this code reads no memory (no literals),
        @ and only its first five instructions run before the instruction
        @ cache is off.
        mrc     p15, 0, r1, c1, c0, 0
        bic     r1, r1, #CP15_PROTECTION_UNIT | CP15_DATA_CACHE
        bic     r1, r1, #CP15_INSTRUCTION_CACHE
        mcr     p15, 0, r1, c1, c0, 0
        mov     r0, #0
        mcr     p15, 0, r0, c7, c5, 0           @ invalidate instruction cache
        mcr     p15, 0, r0, c7, c6, 0           @ invalidate data cache, writing nothing back
        mcr     p15, 0, r0, c7, c10, 4          @ drain write buffer
        stop_dma_channels

        adr     r10, arm9_block
        ldr     r0, raster_from_arm9_block
        add     r10, r10, r0                    @ r10: the picture in main RAM
        @ Bank B shows the second picture when the builder put one in,
        @ the first otherwise.
        mov     r11, r10
        ldr     r0, second_frame_flag_from_raster
        ldr     r0, [r10, r0]
        cmp     r0, #SECOND_FRAME_PRESENT
        ldreq   r0, second_raster_from_raster
        addeq   r11, r10, r0                    @ r11: the picture for bank B

        @ Power the display on the screen that GBA mode will use, so the
        @ border shows there before the switch.
        ldr     r0, =USER_SETTINGS_GBA
        ldrb    r0, [r0]
        tst     r0, #GBA_SCREEN_LOWER
        ldreq   r9, =POWCNT1_GBA_UPPER
        ldrne   r9, =POWCNT1_GBA_LOWER
        ldr     r8, =REG_POWCNT1
        strh    r9, [r8]

        ldr     r0, =REG_VRAMCNT_A
        mov     r1, #VRAMCNT_LCDC
        strb    r1, [r0]
        strb    r1, [r0, #REG_VRAMCNT_B - REG_VRAMCNT_A]

        @ A launcher may have faded the screens out before it started us.
        ldr     r0, =REG_MASTER_BRIGHT_A
        mov     r1, #0
        strh    r1, [r0]
        add     r0, r0, #ENGINE_B_STEP
        strh    r1, [r0]

        @ GBA mode captures each frame into one bank while showing the
        @ other: both must hold a picture, the same one or the border
        @ flickers, or two differently dithered ones that the eye averages.
        mov     r0, r10
        ldr     r1, =VRAM_A_LCDC
        bl      copy_raster
        mov     r0, #REG_DISPCNT
        mov     r1, #DISPCNT_VRAM_A
        str     r1, [r0]
        mov     r0, r11
        ldr     r1, =VRAM_B_LCDC
        bl      copy_raster

        @ GBA mode, ARM9 side.
        strh    r9, [r8]                        @ POWCNT1
        ldr     r0, =REG_EXMEMCNT
        ldrh    r1, [r0]
        bic     r1, r1, #EXMEMCNT_SYNC_MAIN
        strh    r1, [r0]
        ldr     r0, =REG_IME
        mov     r1, #0
        str     r1, [r0]

        @ Tell the ARM7: our IPCSYNC output plus one.
        ldr     r0, =REG_IPCSYNC
        ldrh    r1, [r0]
        mov     r1, r1, lsr #8
        add     r1, r1, #1
        and     r1, r1, #0x0F
        mov     r1, r1, lsl #8
        strh    r1, [r0]

        @ Sleep for good: IME is 0, so no interrupt ends the wait. A BIOS
        @ Halt would push onto a stack that nobody set up for this code.
        mov     r0, #0
arm9_halt:
        mcr     p15, 0, r0, c7, c0, 4           @ wait for interrupt
        b       arm9_halt

@ Copies a picture from r0 to r1, 16 bytes at a time. Uses r2-r6.
copy_raster:
        mov     r2, #RASTER_BYTES
1:      ldmia   r0!, {r3-r6}
        stmia   r1!, {r3-r6}
        subs    r2, r2, #16
        bne     1b
        bx      lr

@ Distances within the block, so the code needs no absolute label address;
@ the second frame's from the first picture.
raster_from_arm9_block:
        .word   raster - arm9_block
second_frame_flag_from_raster:
        .word   second_frame_flag - raster
second_raster_from_raster:
        .word   second_raster - raster

        .ltorg
        .cpu    arm7tdmi

@ ---------------------------------------------------------------------------
@ The image marker and the picture. The builder writes the border picture
@ over the 98,304 bytes after the first word-aligned marker.
        .balign 4
image_marker:
        .word   0xAABBBBAA, 0xDD0000DD
raster:
        .fill   RASTER_WIDTH * RASTER_HEIGHT, 2, 0x8000 @ black
raster_end:

@ The second picture, for a border of two alternating frames: a marker of
@ its own (the builder's search for the first marker passes it by), the
@ flag word, which a builder that puts a picture here sets to
@ SECOND_FRAME_PRESENT, and the picture. Left as it is, bank B gets the
@ first picture.
        .balign 4
second_frame_marker:
        .word   0xAABBBBAA, 0xDD2222DD
second_frame_flag:
        .word   0
second_raster:
        .fill   RASTER_WIDTH * RASTER_HEIGHT, 2, 0x8000 @ black
        .balign 4                               @ the ARM9 block is copied in words
arm9_block_end:

@ A little over 256 KiB, the GBA's work RAM. Emulators take a smaller image
@ whose word at 0xC0 branches forward (as ours and every built cartridge's
@ does) for a multiboot image, copy it to work RAM and run it there, away
@ from the cartridge addresses that the word at 0x1A8 names.
        .equ    MULTIBOOT_LIMIT, 0x40000
        .org    MULTIBOOT_LIMIT + 4
