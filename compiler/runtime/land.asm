; 32-bit bitwise and.
; 32-bit integer routines take one operand in BCDE (DE low word, BC high word) and the other
; pushed before the call (low word nearest the return address) and remove the pushed one. IX, IY
; and the alternate registers are never touched.

        module  land

        public  __land
        extern  __ldrop4

; __land: BCDE := pushed & BCDE.
;   in: pushed operand, BCDE. out: BCDE. changes: A, HL, F; removes the pushed operand.
__land:
        ld      hl,(sp+2)
        ld      a,l
        and     a,e
        ld      e,a
        ld      a,h
        and     a,d
        ld      d,a
        ld      hl,(sp+4)
        ld      a,l
        and     a,c
        ld      c,a
        ld      a,h
        and     a,b
        ld      b,a
        jp      __ldrop4

        endmod
        end
