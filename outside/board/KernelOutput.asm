; Program output through the simulated board's debug kernel: links before the standard library,
; whose module of the same public name then stays out, and hands every byte that printf, puts and
; putchar write to the kernel's character output routine, which sends it to the debugger.

        module  kernel_output

        public  __outchar

KERNEL_PUTCHAR equ 0100h

        cseg
; void _outchar(char c): writes one byte of output.
;   in: A the byte. changes: nothing.
__outchar:
        push    hl
        ld      l,a
        call    KERNEL_PUTCHAR
        pop     hl
        ret

        endmod
        end
