; The Z flag of a 32-bit result, for the addition and subtraction routines.
; 32-bit integer routines take one operand in BCDE (DE low word, BC high word) and the other
; pushed before the call (low word nearest the return address) and remove the pushed one. IX, IY
; and the alternate registers are never touched.

        module  lsetz

        public  __lsetz

; __lsetz: Z := (BCDE = 0) with C kept. changes: A.
__lsetz:
        jr      c,lsetz_c
        ld      a,b
        or      a,c
        or      a,d
        or      a,e
        ret
lsetz_c:
        ld      a,b
        or      a,c
        or      a,d
        or      a,e
        scf
        ret

        endmod
        end
