// Hand-written inner loops of the intro for the DOS build: the seeding, the
// smoke pass and the compositor, the measured hot paths of a frame. They
// compute exactly what the portable core computes (FASTTEST.EXE checks that
// on the target); fast.cpp puts them in place of SeedSmoke, DiffuseSmoke and
// CompositeFrame. The counts that matter are instructions: an emulator's
// cycles are roughly instructions, and a 486 runs most of these in one or two
// clocks.

        .code16
        .text

// void DosSeedCells(uint8_t* first, uint32_t runs)
// `runs` (even) runs of 7 bytes from `first`, each 0 or 254 as bits 15 and
// 7 of the next RandomSeed agree or differ. A run is two overlapping 32-bit
// stores.
        .globl  DosSeedCells
DosSeedCells:
        pushl   %ebx
        pushl   %edi
        movl    12(%esp), %edi
        movl    16(%esp), %ecx
        movl    $RandomSeed, %ebx
        movw    (%ebx), %ax
        shrl    $1, %ecx                        // two runs a step
1:      .irp    k, 0, 7
        imulw   $0x8405, %ax
        incw    %ax
        movb    %ah, %dl
        xorb    %al, %dl
        movsbl  %dl, %edx
        sarl    $7, %edx                        // all ones where the bits differ
        andl    $0xFEFEFEFE, %edx
        movl    %edx, \k(%edi)
        movl    %edx, \k+3(%edi)
        .endr
        addl    $14, %edi
        addr32 loop 1b
        movw    %ax, (%ebx)
        popl    %edi
        popl    %ebx
        retl

// void DosDiffuseCells(uint8_t* first, uint8_t* end, uint32_t band_up)
// In place, cell by cell from `first` to `end` (whole rows of 80 cells):
//   c[i] = (c[i-1] + c[i-80] + c[i+80] + c[i+1] [+ c[i-12400]]) / 5
// with the band-up term only when band_up is not 0. Two cells a step: each
// other term is a 16-bit load of both cells' bytes, which dos_pair_spread
// turns into two 16-bit lanes (low byte in bits 0-15, high byte in bits
// 16-31), so one add gathers a term for both. EBX starts the step as the
// left cell's new value and gathers the terms onto it; the low lane is then
// the first cell's sum, which dos_div5 divides through a 16-bit address
// (BX: the table lies in the first 64 KB), and the high lane plus that
// result is the second cell's.
        .macro  DIFFUSE_PAIR k, band_up
        movzwl  \k-80(%esi), %edx
        addl    dos_pair_spread(,%edx,4), %ebx
        movzwl  \k+80(%esi), %edx
        addl    dos_pair_spread(,%edx,4), %ebx
        movzwl  \k+1(%esi), %edx
        addl    dos_pair_spread(,%edx,4), %ebx
        .if \band_up
        movzwl  \k-12400(%esi), %edx
        addl    dos_pair_spread(,%edx,4), %ebx
        .endif
        movzbl  dos_div5(%bx), %edx
        movb    %dl, \k(%esi)
        shrl    $16, %ebx
        addl    %edx, %ebx
        movzbl  dos_div5(%bx), %ebx
        movb    %bl, \k+1(%esi)
        .endm

        // One row of 80 cells.
        .macro  DIFFUSE_ROW band_up
        .irp    k, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38
        DIFFUSE_PAIR \k, \band_up
        .endr
        .irp    k, 40, 42, 44, 46, 48, 50, 52, 54, 56, 58, 60, 62, 64, 66, 68, 70, 72, 74, 76, 78
        DIFFUSE_PAIR \k, \band_up
        .endr
        .endm

        .globl  DosDiffuseCells
DosDiffuseCells:
        pushl   %ebp
        pushl   %esi
        pushl   %edi
        pushl   %ebx
        movl    20(%esp), %esi
        movl    24(%esp), %edi
        movzbl  -1(%esi), %ebx
        cmpl    $0, 28(%esp)
        jne     3f
1:      DIFFUSE_ROW 0
        addl    $80, %esi
        cmpl    %edi, %esi
        jb      1b
        jmp     9f
3:      DIFFUSE_ROW 1
        addl    $80, %esi
        cmpl    %edi, %esi
        jb      3b
9:      popl    %ebx
        popl    %edi
        popl    %esi
        popl    %ebp
        retl

// void DosQuarterCells(uint32_t* out, const uint32_t* cells, uint32_t dwords)
// out[i] = (cells[i] >> 2) & 0x3F3F3F3F: every byte divided by 4. `dwords`
// is a multiple of 8.
        .globl  DosQuarterCells
DosQuarterCells:
        pushl   %esi
        pushl   %edi
        movl    12(%esp), %edi
        movl    16(%esp), %esi
        movl    20(%esp), %ecx
        shrl    $3, %ecx
1:      .irp    k, 0, 4, 8, 12, 16, 20, 24, 28
        movl    \k(%esi), %eax
        shrl    $2, %eax
        andl    $0x3F3F3F3F, %eax
        movl    %eax, \k(%edi)
        .endr
        addl    $32, %esi
        addl    $32, %edi
        decl    %ecx
        jnz     1b
        popl    %edi
        popl    %esi
        retl

// void DosCompositeSpan(uint8_t* out, const uint8_t* quarters,
//                       const uint8_t* text, const uint8_t* smoke,
//                       uint32_t dwords)
// A run of unmasked window pixels, 4 x `dwords` of them. First the smoke's
// quarters go out whole (no text: (s + 0) >> 2); then the text is searched
// for groups of four that hold any, and those groups are redone:
// - when compose_test_mask finds nothing, the level of each pixel as four
//   byte lanes: N = 1 where t != 0 and G = 1 where t >= 48 (t + 0x7F and
//   t + 0x50 reach bit 7 without a carry out of the lane while t < 128), and
//   out = quarters + N * compose_low + G * compose_high (every lane's sum
//   lies in 0..255, so the whole 32-bit sum is exact);
// - otherwise pixel by pixel, (s + compose_levels[t]) >> 2.
// ORs every text group into compose_text.
        .globl  DosCompositeSpan
DosCompositeSpan:
        pushl   %ebp
        pushl   %esi
        pushl   %edi
        pushl   %ebx
        movl    20(%esp), %edi
        movl    24(%esp), %esi
        movl    36(%esp), %ecx
        addr32 rep movsl
        movl    28(%esp), %edi                  // text
        movl    20(%esp), %ebx
        subl    %edi, %ebx                      // out - text
        movl    24(%esp), %esi
        subl    %edi, %esi                      // quarters - text
        movl    32(%esp), %ebp
        subl    %edi, %ebp                      // smoke - text
        movl    36(%esp), %ecx
        xorl    %eax, %eax
1:      addr32 repe scasl
        je      9f                              // the rest is 0
        movl    -4(%edi), %eax
        orl     %eax, compose_text
        testl   compose_test_mask, %eax
        jnz     5f
        leal    0x7F7F7F7F(%eax), %edx
        addl    $0x50505050, %eax
        andl    $0x80808080, %edx
        andl    $0x80808080, %eax
        shrl    $7, %edx
        shrl    $7, %eax
        imull   compose_low, %edx
        imull   compose_high, %eax
        addl    %edx, %eax
        addl    -4(%edi,%esi), %eax
        movl    %eax, -4(%edi,%ebx)
2:      xorl    %eax, %eax
        jecxz   9f
        jmp     1b
9:      popl    %ebx
        popl    %edi
        popl    %esi
        popl    %ebp
        retl
        // Pixel by pixel.
5:      pushl   %ecx
        .irp    k, -4, -3, -2, -1
        movzbl  \k(%edi), %edx
        movzbl  compose_levels(%edx), %edx
        movzbl  \k(%edi,%ebp), %ecx
        addl    %ecx, %edx
        shrl    $2, %edx
        movb    %dl, \k(%edi,%ebx)
        .endr
        popl    %ecx
        jmp     2b

// uint32_t DosCompositeMasked(uint8_t* out, const uint8_t* smoke,
//                             const uint8_t* text, const uint8_t* mask,
//                             uint32_t groups)
// For 4 x `groups` pixels: where mask[x] is 0,
//   out[x] = (smoke[x] + compose_levels[text[x]]) >> 2
// and a picture pixel that is not 0 stays. Returns the OR of text[x] over
// the pixels written. EDI walks `out`; smoke, text and mask are reached as
// offsets from it.
        .globl  DosCompositeMasked
DosCompositeMasked:
        pushl   %ebp
        pushl   %esi
        pushl   %edi
        pushl   %ebx
        movl    20(%esp), %edi
        movl    24(%esp), %esi
        subl    %edi, %esi                      // smoke - out
        movl    28(%esp), %ebx
        subl    %edi, %ebx                      // text - out
        movl    32(%esp), %ecx
        subl    %edi, %ecx                      // mask - out
        movl    36(%esp), %ebp
        shll    $2, %ebp
        addl    %edi, %ebp                      // end of out
        xorl    %eax, %eax
        movl    %eax, masked_text
1:      cmpb    $0, (%edi,%ecx)
        jne     2f
        movzbl  (%edi,%ebx), %edx
        orl     %edx, masked_text
        movzbl  compose_levels(%edx), %edx
        movzbl  (%edi,%esi), %eax
        addl    %edx, %eax
        shrl    $2, %eax
        movb    %al, (%edi)
2:      incl    %edi
        cmpl    %ebp, %edi
        jb      1b
        movl    masked_text, %eax
        popl    %ebx
        popl    %edi
        popl    %esi
        popl    %ebp
        retl

        .section .lowdata, "aw", @progbits
// x / 5 for every sum of five cells (at most 5 x 254), below 64 KB.
        .globl  dos_div5
dos_div5:
        .set    sum, 0
        .rept   1276
        .byte   sum / 5
        .set    sum, sum + 1
        .endr
        .balign 4
        .globl  compose_test_mask, compose_low, compose_high, compose_text
compose_test_mask:      .long 0
compose_low:            .long 0
compose_high:           .long 0
compose_text:           .long 0
masked_text:            .long 0

        .section .note.GNU-stack, "", @progbits
