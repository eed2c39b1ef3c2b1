; The stack check at function entry. Its own module: it needs the stack limit and the overflow
; exit of the start-up code, which programs without the check need not have.

        module  stack

        public  __chk_stack
        extern  __stack_limit, __stack_overflow

; __chk_stack: the stack check at a function's entry. When SP has gone below the stack's
; limit, the program ends at __stack_overflow (start-up code).
;   in: -. out: -. changes: nothing (flags kept).
__chk_stack:
        push    hl
        push    de
        push    af
        ld      hl,0
        add     hl,sp
        ld      de,__stack_limit
        or      a,a
        sbc     hl,de
        jr      c,chk_over
        pop     af
        pop     de
        pop     hl
        ret
chk_over:
        jp      __stack_overflow

        endmod
        end
