; 32-bit subtraction, either operand first.
; 32-bit integer routines take one operand in BCDE (DE low word, BC high word) and the other
; pushed before the call (low word nearest the return address) and remove the pushed one. IX, IY
; and the alternate registers are never touched.

        module  lsub

        public  __lsub, __lsubr
        extern  __lsetz, __ldrop4

; __lsub: BCDE := pushed - BCDE.
;   in: pushed operand, BCDE. out: BCDE, Z set when the difference is 0, C the borrow (set when
;   pushed < BCDE as unsigned numbers), so the flags give the unsigned order of the operands.
;   changes: A, HL, F; removes the pushed operand.
__lsub:
        ld      hl,(sp+2)
        or      a,a
        sbc     hl,de
        ex      de,hl
        ld      hl,(sp+4)
        sbc     hl,bc
        ld      b,h
        ld      c,l
        call    __lsetz
        jp      __ldrop4

; __lsubr: BCDE := BCDE - pushed.
;   in: pushed operand, BCDE. out: BCDE, Z set when the difference is 0, C the borrow (set when
;   BCDE < pushed as unsigned numbers).
;   changes: A, HL, F; removes the pushed operand.
__lsubr:
        ld      hl,(sp+2)
        ex      de,hl
        or      a,a
        sbc     hl,de
        ex      de,hl
        ld      hl,(sp+4)
        ld      a,c
        sbc     a,l
        ld      c,a
        ld      a,b
        sbc     a,h
        ld      b,a
        call    __lsetz
        jp      __ldrop4

        endmod
        end
