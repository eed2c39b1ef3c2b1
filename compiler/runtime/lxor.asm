; 32-bit bitwise exclusive or.
; 32-bit integer routines take one operand in BCDE (DE low word, BC high word) and the other
; pushed before the call (low word nearest the return address) and remove the pushed one. IX, IY
; and the alternate registers are never touched.

        module  lxor

        public  __lxor
        extern  __ldrop4

; __lxor: BCDE := pushed ^ BCDE.
;   in: pushed operand, BCDE. out: BCDE. changes: A, HL, F; removes the pushed operand.
__lxor:
        ld      hl,(sp+2)
        ld      a,l
        xor     a,e
        ld      e,a
        ld      a,h
        xor     a,d
        ld      d,a
        ld      hl,(sp+4)
        ld      a,l
        xor     a,c
        ld      c,a
        ld      a,h
        xor     a,b
        ld      b,a
        jp      __ldrop4

        endmod
        end
