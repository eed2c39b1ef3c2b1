; Normalisation of subnormal operands, for multiplication and division.

        module  fnorm

        public  __fnx, __fny

        include "fframe.inc"

; Normalises X (__fnx) or Y (__fny) so that a subnormal mantissa has its leading bit at bit 31 too,
; with the exponent lowered to match. The mantissa must not be 0. changes: DE, HL, F.
__fnx:
        bit     7,(ix+XM+3)
        ret     nz
        sla     (ix+XM)
        rl      (ix+XM+1)
        rl      (ix+XM+2)
        rl      (ix+XM+3)
        ld      l,(ix+XE)
        ld      h,(ix+XE+1)
        dec     hl
        ld      (ix+XE),l
        ld      (ix+XE+1),h
        jr      __fnx
__fny:
        push    ix              ; Y lies 7 bytes below X
        ld      de,-7
        add     ix,de
        call    __fnx
        pop     ix
        ret

        endmod
        end
