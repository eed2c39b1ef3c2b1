; 32-bit bitwise or.
; 32-bit integer routines take one operand in BCDE (DE low word, BC high word) and the other
; pushed before the call (low word nearest the return address) and remove the pushed one. IX, IY
; and the alternate registers are never touched.

        module  lor

        public  __lor
        extern  __ldrop4

; __lor: BCDE := pushed | BCDE.
;   in: pushed operand, BCDE. out: BCDE. changes: A, HL, F; removes the pushed operand.
__lor:
        ld      hl,(sp+2)
        ld      a,l
        or      a,e
        ld      e,a
        ld      a,h
        or      a,d
        ld      d,a
        ld      hl,(sp+4)
        ld      a,l
        or      a,c
        ld      c,a
        ld      a,h
        or      a,b
        ld      b,a
        jp      __ldrop4

        endmod
        end
