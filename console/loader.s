@ The loader "test.bin": the record the builder writes at ChainOffset + 4,
@ inside the logo area of the appended copy of the template.
@
@ No code of it runs. The chain needs none: the appended copy's first word
@ (the template's own branch to its entry word) jumps over this record to
@ the copy's unpatched entry word at ChainOffset + 0xC0, and the program
@ there finds its picture through the copy's word at 0x1A8.
@
@ What the record is for: the builder tells an already built cartridge by
@ the bytes "FOM" sixteen bytes past the target of the entry branch, which
@ is ChainOffset + 16, the record's bytes 12 to 14.

        .text
        .global _start
_start:
        .word   1                       @ 0: record version
        .word   0                       @ 4: replaced by the template's entry word
        .word   0                       @ 8: reserved
        .ascii  "FOM"                   @ 12: signature of a built cartridge
        .byte   0                       @ 15: reserved

        .if     . - _start > 156
        .error  "the loader must fit in the logo area"
        .endif
