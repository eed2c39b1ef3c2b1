; 32-bit integer routines of the run-time library: addition, subtraction, bitwise operations,
; complement, negation, increments and comparisons.
;
; Two-operand routines take one operand in BCDE (DE low word, BC high word) and the other pushed
; before the call (low word nearest the return address) and remove the pushed one. A plain name
; computes (pushed) op (BCDE), a name ending in r computes (BCDE) op (pushed). Unless a routine
; says otherwise it returns its result in BCDE and may change A, HL and the flags; IX, IY and the
; alternate registers are never touched, so interrupt code may call these routines.
;
; On entry of a two-operand routine: (sp+0) return address, (sp+2) low word, (sp+4) high word.

        module  long

        public  __ladd, __lsub, __lsubr, __linc, __ldec
        public  __land, __lor, __lxor, __lnot, __lneg
        public  __lcmp, __lcmpr, __fpcmp, __fpcmpr
        public  __lframe_exit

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
        call    lsetz
        jp      ldrop4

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
        call    lsetz
        jp      ldrop4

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
        call    lsetz
        jp      ldrop4

; Z := (BCDE = 0) with C kept. changes: A.
lsetz:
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

; __lframe_exit: the end of a library routine that set IX to a frame over its saved IX (push ix,
; ld ix,0, add ix,sp) above a pushed 4-byte operand: drops the frame and the operand and
; returns, BCDE and the flags untouched. Internal to the library. changes: HL; IX restored.
__lframe_exit:
        ld      sp,ix
        pop     ix
; Ends a two-operand routine: returns past the pushed operand, flags and BCDE untouched.
; changes: HL.
ldrop4:
        pop     hl
        inc     sp
        inc     sp
        inc     sp
        inc     sp
        jp      (hl)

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

; __land, __lor, __lxor: BCDE := pushed op BCDE.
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
        jp      ldrop4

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
        jp      ldrop4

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
        jp      ldrop4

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

; __lcmp: signed comparison of pushed (left) with BCDE (right).
; __lcmpr: signed comparison of BCDE (left) with pushed (right).
;   in: pushed operand, BCDE. out: flags as an unsigned comparison would leave them for the
;   signed order: Z set when equal, C set when left < right. BCDE is kept.
;   changes: A, HL, F; removes the pushed operand.
__lcmp:
        ld      hl,(sp+4)
        ld      a,b
        xor     a,80h
        ld      l,a
        ld      a,h
        xor     a,80h
        cp      a,l
        jr      nz,lcmp_end
        ld      hl,(sp+4)
        ld      a,l
        cp      a,c
        jr      nz,lcmp_end
lcmp_low:
        ld      hl,(sp+2)
        ld      a,h
        cp      a,d
        jr      nz,lcmp_end
        ld      a,l
        cp      a,e
lcmp_end:
        jp      ldrop4

__lcmpr:
        ld      hl,(sp+4)
        ld      a,h
        xor     a,80h
        ld      h,a
        ld      a,b
        xor     a,80h
        cp      a,h
        jr      nz,lcmp_end
lcmpr_2:
        ld      a,c
        cp      a,l
        jr      nz,lcmp_end
        ld      hl,(sp+2)
        ld      a,d
        cp      a,h
        jr      nz,lcmp_end
        ld      a,e
        cp      a,l
        jr      lcmp_end

; __fpcmp: unsigned comparison of the 24-bit far addresses pushed (left) and BCDE (right).
; __fpcmpr: the same with BCDE left and the pushed address right. The high bytes (B and the
; pushed one) take no part.
;   in: pushed operand, BCDE. out: Z set when equal, C set when left < right. BCDE is kept.
;   changes: A, HL, F; removes the pushed operand.
__fpcmp:
        ld      hl,(sp+4)
        ld      a,l
        cp      a,c
        jr      nz,lcmp_end
        jr      lcmp_low

__fpcmpr:
        ld      hl,(sp+4)
        jr      lcmpr_2

        endmod
        end
