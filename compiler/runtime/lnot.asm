; 32-bit complement.
; 32-bit integer routines take one operand in BCDE (DE low word, BC high word) and the other
; pushed before the call (low word nearest the return address) and remove the pushed one. IX, IY
; and the alternate registers are never touched.

        module  lnot

        public  __lnot

; __lnot: BCDE := ~BCDE.
;   in: BCDE. out: BCDE. changes: A, F.
__lnot:
        ld      a,e
        cpl
        ld      e,a
        ld      a,d
        cpl
        ld      d,a
        ld      a,c
        cpl
        ld      c,a
        ld      a,b
        cpl
        ld      b,a
        ret

        endmod
        end
