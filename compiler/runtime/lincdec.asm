; 32-bit increment and decrement.
; 32-bit integer routines take one operand in BCDE (DE low word, BC high word) and the other
; pushed before the call (low word nearest the return address) and remove the pushed one. IX, IY
; and the alternate registers are never touched.

        module  lincdec

        public  __linc, __ldec

; __linc: BCDE := BCDE + 1.
;   in: BCDE. out: BCDE. changes: A, F.
__linc:
        inc     de
        ld      a,d
        or      a,e
        ret     nz
        inc     bc
        ret

; __ldec: BCDE := BCDE - 1.
;   in: BCDE. out: BCDE. changes: A, F.
__ldec:
        ld      a,d
        or      a,e
        dec     de
        ret     nz
        dec     bc
        ret

        endmod
        end
