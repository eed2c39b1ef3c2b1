; 32-bit negation.
; 32-bit integer routines take one operand in BCDE (DE low word, BC high word) and the other
; pushed before the call (low word nearest the return address) and remove the pushed one. IX, IY
; and the alternate registers are never touched.

        module  lneg

        public  __lneg

; __lneg: BCDE := -BCDE.
;   in: BCDE. out: BCDE. changes: A, F.
__lneg:
        xor     a,a
        sub     a,e
        ld      e,a
        ld      a,0
        sbc     a,d
        ld      d,a
        ld      a,0
        sbc     a,c
        ld      c,a
        ld      a,0
        sbc     a,b
        ld      b,a
        ret

        endmod
        end
