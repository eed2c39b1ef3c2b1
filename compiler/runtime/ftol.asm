; Conversion of a float to a long.

        module  ftol

        public  __ftol
        extern  __funp, __lneg

; __ftol: the float in BCDE to a long, truncated toward zero. Values beyond the range of a
; long (or of an unsigned long for positive ones), infinities and NaNs give 80000000h.
;   in: BCDE. out: BCDE. changes: A, HL, F.
__ftol:
        call    __funp
        push    af              ; the sign
        ld      a,h
        or      a,a
        jr      nz,ftol_big
        ld      a,l
        cp      a,127
        jr      c,ftol_zero     ; below 1
        cp      a,159
        jr      nc,ftol_big
        ld      a,158
        sub     a,l
        jr      z,ftol_sign
ftol_shift:
        srl     b
        rr      c
        rr      d
        rr      e
        dec     a
        jr      nz,ftol_shift
ftol_sign:
        pop     af
        or      a,a
        ret     z
        jp      __lneg
ftol_zero:
        pop     af
        ld      bc,0
        ld      de,0
        ret
ftol_big:
        pop     af
        ld      bc,8000h
        ld      de,0
        ret

        endmod
        end
