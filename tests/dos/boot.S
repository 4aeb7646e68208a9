// Boot sector for the memory-model smoke test under Bochs: loads the DOS
// program that follows it on the floppy as an MZ image without relocations,
// gives it a PSP with the command tail " FAULT", and provides the little of
// DOS it uses (INT 21h AH=09h, 40h, 4Ch) on the Bochs debug port 0xE9.
// Processor exceptions 0, 6, 12 and 13 are reported there too. Bochs
// enforces real-mode segment limits, so a program that failed to switch to
// flat real mode stops with "FAULT 0D" instead of running on.

        .code16
        .set    LOAD_SEGMENT, 0x1000            // the file, header first (576 KB below 640 KB)
        .set    IMAGE_SEGMENT, LOAD_SEGMENT + 2 // after the 32-byte header
        .set    PSP_SEGMENT, IMAGE_SEGMENT - 0x10

        .text
        .globl  _start
_start:
        cli
        xor     %ax, %ax
        mov     %ax, %ds
        mov     %ax, %ss
        mov     $0x7C00, %sp
        ljmp    $0, $1f
1:      mov     %dl, boot_drive
        movw    $int21, 0x21 * 4
        movw    %ax, 0x21 * 4 + 2
        movw    $fault00, 0x00 * 4
        movw    %ax, 0x00 * 4 + 2
        movw    $fault06, 0x06 * 4
        movw    %ax, 0x06 * 4 + 2
        movw    $fault0c, 0x0C * 4
        movw    %ax, 0x0C * 4 + 2
        movw    $fault0d, 0x0D * 4
        movw    %ax, 0x0D * 4 + 2
        sti

        // Read the file: sector 1 first, then as many as its header counts.
        mov     $1, %si                         // next sector (LBA)
        mov     $LOAD_SEGMENT, %ax
        mov     %ax, %es
        call    read_sector
        mov     %es:4, %cx                      // pages of 512 bytes
        dec     %cx
        jz      3f
2:      mov     %es, %ax
        add     $0x20, %ax
        mov     %ax, %es
        call    read_sector
        loop    2b
3:
        mov     $msg_loaded, %si
        call    print

        // PSP with the command tail " FAULT", CR.
        mov     $PSP_SEGMENT, %ax
        mov     %ax, %es
        mov     $tail, %si
        mov     $0x80, %di
        mov     $8, %cx
        cld
        rep movsb

        // Enter the program: SS:SP and CS:IP from the header, DS = ES = PSP.
        mov     $LOAD_SEGMENT, %ax
        mov     %ax, %fs
        mov     %fs:14, %ax
        add     $IMAGE_SEGMENT, %ax
        mov     %fs:16, %bx
        mov     %fs:20, %cx
        mov     %fs:22, %dx
        add     $IMAGE_SEGMENT, %dx
        mov     %cx, entry
        mov     %dx, entry + 2
        cli
        mov     %ax, %ss
        mov     %bx, %sp
        sti
        mov     $PSP_SEGMENT, %ax
        mov     %ax, %ds
        mov     %ax, %es
        ljmp    *%cs:entry

// Reads sector SI (LBA) of the 1.44 MB floppy to ES:0, and advances SI.
read_sector:
        pusha
        mov     %si, %ax
        xor     %dx, %dx
        mov     $18, %bx
        div     %bx                             // AX = track index, DX = sector - 1
        mov     %dl, %cl
        inc     %cl
        xor     %dx, %dx
        mov     $2, %bx
        div     %bx                             // AX = cylinder, DX = head
        mov     %al, %ch
        mov     %dl, %dh
        mov     %cs:boot_drive, %dl
        xor     %bx, %bx
        mov     $0x0201, %ax
        int     $0x13
        jc      disk_error
        popa
        inc     %si
        ret
disk_error:
        mov     $msg_disk, %si
        call    print
        jmp     shutdown

// Prints the zero-terminated text at CS:SI on port 0xE9.
print:
        push    %ax
1:      mov     %cs:(%si), %al
        test    %al, %al
        jz      2f
        out     %al, $0xE9
        inc     %si
        jmp     1b
2:      pop     %ax
        ret

print_hex8:                                     // AL
        push    %ax
        shr     $4, %al
        call    print_nibble
        pop     %ax
        push    %ax
        call    print_nibble
        pop     %ax
        ret
print_nibble:
        and     $15, %al
        add     $'0', %al
        cmp     $'9', %al
        jbe     1f
        add     $7, %al
1:      out     %al, $0xE9
        ret

// Bochs ends the simulation when "Shutdown" is written to port 0x8900.
shutdown:
        cli
        mov     $0x8900, %dx
        mov     $msg_shutdown, %si
1:      mov     %cs:(%si), %al
        test    %al, %al
        jz      2f
        out     %al, %dx
        inc     %si
        jmp     1b
2:      hlt
        jmp     2b

        .macro  FAULT name, number
\name:
        mov     $msg_fault, %si
        call    print
        mov     $\number, %al
        call    print_hex8
        mov     $'\n', %al
        out     %al, $0xE9
        jmp     shutdown
        .endm
        FAULT   fault00, 0x00
        FAULT   fault06, 0x06
        FAULT   fault0c, 0x0C
        FAULT   fault0d, 0x0D

// The DOS services the smoke test uses.
int21:
        cmp     $0x40, %ah
        je      write
        cmp     $0x09, %ah
        je      print_dollar
        cmp     $0x4C, %ah
        je      terminate
        push    %bp                             // anything else: carry, AX = 1
        mov     %sp, %bp
        orw     $1, 6(%bp)
        pop     %bp
        mov     $1, %ax
        iret
write:
        push    %si
        push    %cx
        mov     %dx, %si
        jcxz    2f
1:      mov     (%si), %al
        out     %al, $0xE9
        inc     %si
        loop    1b
2:      pop     %cx
        pop     %si
        mov     %cx, %ax
        push    %bp
        mov     %sp, %bp
        andw    $0xFFFE, 6(%bp)
        pop     %bp
        iret
print_dollar:
        mov     %dx, %si
1:      mov     (%si), %al
        cmp     $'$', %al
        je      2f
        out     %al, $0xE9
        inc     %si
        jmp     1b
2:      iret
terminate:
        mov     %al, %cl
        mov     $msg_exit, %si
        call    print
        mov     %cl, %al
        call    print_hex8
        mov     $'\n', %al
        out     %al, $0xE9
        jmp     shutdown

boot_drive:     .byte 0
entry:          .word 0, 0
tail:           .byte 6
                .ascii " FAULT\r"
msg_loaded:     .asciz "BOOT loaded\n"
msg_disk:       .asciz "BOOT disk error\n"
msg_fault:      .asciz "FAULT "
msg_exit:       .asciz "EXIT "
msg_shutdown:   .asciz "Shutdown"

        .org    510
        .word   0xAA55
