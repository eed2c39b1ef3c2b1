; The program's output: every byte that printf, puts and putchar write comes through
; _outchar. Until the debug kernel carries program output over the debug link, the bytes are
; kept in memory: __output_buffer holds the first OUTPUT_SIZE of them, __output_count counts
; every byte written (more than OUTPUT_SIZE when some were not kept).

        module  outchar

        public  __outchar, __output_buffer, __output_count

OUTPUT_SIZE equ 1024

        bseg
__output_buffer:
        ds      OUTPUT_SIZE
__output_count:
        ds      2

        cseg
; void _outchar(char c): writes one byte of output.
;   in: A the byte. changes: nothing.
__outchar:
        push    af
        push    de
        push    hl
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
        pop     hl
        pop     de
        pop     af
        ret

        endmod
        end
