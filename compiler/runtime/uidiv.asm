; 16-bit unsigned division with remainder. A divisor of 0 gives the quotient FFFFh and the
; dividend as remainder. IX, IY and the alternate registers are never touched.

        module  uidiv

        public  __uidiv, __udiv16

; __uidiv: unsigned HL / DE.
;   in: HL dividend, DE divisor. out: HL quotient, DE remainder.
;   changes: A, F. keeps BC.
__uidiv:
        push    bc
        call    __udiv16
        pop     bc
        ret

; __udiv16: unsigned HL / DE for the other division routines: quotient HL, remainder DE.
;   changes: A, BC, F.
; Below 8000h the divisor leaves the remainder room to double within 16 bits, so the loop needs
; no 17th bit; a larger divisor goes into the dividend at most once. The loop shifts the
; complement of each quotient bit into DE (the borrow of the trial subtraction) and complements
; the quotient at the end.
__udiv16:
        ld      b,d
        ld      c,e             ; BC: the divisor
        ex      de,hl           ; DE: the dividend, shifted out while the quotient shifts in
        ld      a,b
        or      a,c
        jr      z,ud16_zero
        bit     7,b
        jr      nz,ud16_big
        ld      hl,0            ; the remainder
        ld      a,16
ud16_loop:
        rl      de
        adc     hl,hl
        sbc     hl,bc
        jr      nc,ud16_next
        add     hl,bc           ; did not go: restored, the carry set for a 0 bit
ud16_next:
        dec     a
        jr      nz,ud16_loop
        rl      de
        ex      de,hl
        ld      a,h
        cpl
        ld      h,a
        ld      a,l
        cpl
        ld      l,a
        ret
ud16_big:
        ld      h,d
        ld      l,e
        or      a,a
        sbc     hl,bc
        jr      c,ud16_big_0
        ex      de,hl           ; the remainder: the dividend less the divisor
        ld      hl,1
        ret
ud16_big_0:
        ld      hl,0            ; the dividend is the remainder
        ret
ud16_zero:
        ld      hl,0FFFFh
        ret

        endmod
        end
