; 32-bit addition.
; 32-bit integer routines take one operand in BCDE (DE low word, BC high word) and the other
; pushed before the call (low word nearest the return address) and remove the pushed one. IX, IY
; and the alternate registers are never touched.

        module  ladd

        public  __ladd
        extern  __lsetz, __ldrop4

; __ladd: BCDE := pushed + BCDE.
;   in: pushed operand, BCDE. out: BCDE, Z set when the sum is 0, C the carry out of bit 31.
;   changes: A, HL, F; removes the pushed operand.
__ladd:
        ld      hl,(sp+2)
        add     hl,de
        ex      de,hl
        ld      hl,(sp+4)
        adc     hl,bc
        ld      b,h
        ld      c,l
        call    __lsetz
        jp      __ldrop4

        endmod
        end
