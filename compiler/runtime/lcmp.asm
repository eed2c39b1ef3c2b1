; 32-bit signed comparisons and the comparisons of far addresses, which share their ends.
; 32-bit integer routines take one operand in BCDE (DE low word, BC high word) and the other
; pushed before the call (low word nearest the return address) and remove the pushed one. IX, IY
; and the alternate registers are never touched.

        module  lcmp

        public  __lcmp, __lcmpr, __fpcmp, __fpcmpr
        extern  __ldrop4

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
        jp      __ldrop4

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
