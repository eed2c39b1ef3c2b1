; The program's output: every byte that printf, puts and putchar write comes through
; _outchar. The bytes are kept in memory: __output_buffer holds the first OUTPUT_SIZE of them,
; __output_count counts every byte written (more than OUTPUT_SIZE when some were not kept).
; Under the debug kernel, whose image begins with its mark at address 0, each byte also goes to
; the kernel's character output routine, which sends it to the debugger's printf window. Without
; the kernel (a program run from flash), address 0 holds something else and nothing is called.

        module  outchar

        public  __outchar, __output_buffer, __output_count

OUTPUT_SIZE equ 1024
KERNEL_PUTCHAR equ 0100h
MARK_SIZE equ 8

        bseg
__output_buffer:
        ds      OUTPUT_SIZE
__output_count:
        ds      2
; 0 until the first byte looks for the kernel, then 1 with the kernel, 2 without.
outchar_kernel:
        ds      1

        cseg
kernel_mark:
        db      "ORVSIMKN"

; void _outchar(char c): writes one byte of output.
;   in: A the byte. changes: nothing.
__outchar:
        push    af
        push    bc
        push    de
        push    hl
        ld      c,a
        ld      hl,(__output_count)
        ld      de,OUTPUT_SIZE
        or      a,a
        sbc     hl,de
        jr      nc,outchar_count
        add     hl,de
        ld      de,__output_buffer
        add     hl,de
        ld      (hl),a
outchar_count:
        ld      hl,(__output_count)
        inc     hl
        ld      (__output_count),hl
        ld      a,(outchar_kernel)
        or      a,a
        jr      nz,outchar_known
        ld      hl,0
        ld      de,kernel_mark
        ld      b,MARK_SIZE
outchar_look:
        ld      a,(de)
        cp      a,(hl)
        jr      nz,outchar_none
        inc     hl
        inc     de
        djnz    outchar_look
        ld      a,1
        jr      outchar_store
outchar_none:
        ld      a,2
outchar_store:
        ld      (outchar_kernel),a
outchar_known:
        cp      a,1
        jr      nz,outchar_done
        ld      l,c
        call    KERNEL_PUTCHAR
outchar_done:
        pop     hl
        pop     de
        pop     bc
        pop     af
        ret

        endmod
        end
