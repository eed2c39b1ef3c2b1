; 16-bit unsigned division with remainder. A divisor of 0 gives the quotient FFFFh and the
; dividend as remainder. IX, IY and the alternate registers are never touched.

        module  uidiv

        public  __uidiv

; __uidiv: unsigned HL / DE.
;   in: HL dividend, DE divisor. out: HL quotient, DE remainder.
;   changes: A, F. keeps BC.
; The loop shifts the complement of each quotient bit into DE (the borrow of the trial
; subtraction) while the dividend shifts out of it, and complements the quotient at the end.
; Below 8000h the divisor leaves the remainder room to double within 16 bits, so no step needs
; a 17th bit; a larger divisor goes into the dividend at most once. When the dividend's high
; byte is below the divisor the quotient's high byte is 0 and only 8 steps remain. A zero
; divisor never borrows: all ones, and the dividend shifts whole into the remainder.
__uidiv:
        push    bc
        ld      b,d
        ld      c,e             ; BC: the divisor
        ex      de,hl           ; DE: the dividend
        bit     7,b
        jr      nz,ud_big
        ld      h,0
        ld      l,d
        or      a,a
        sbc     hl,bc
        jr      nc,ud_full
        add     hl,bc           ; the remainder so far: the dividend's high byte; the carry set
        ld      d,e             ; the low byte shifts out; the ones below make the high byte
        ld      e,0FFh          ; of the complemented quotient all ones
        ld      a,4             ; passes of 2 steps
ud_loop:
        rl      de
        adc     hl,hl
        sbc     hl,bc
        jr      nc,ud_1
        add     hl,bc           ; did not go: restored, the carry set for a 0 bit
ud_1:
        rl      de
        adc     hl,hl
        sbc     hl,bc
        jr      nc,ud_2
        add     hl,bc
ud_2:
        dec     a
        jr      nz,ud_loop
        rl      de
        ex      de,hl
        ld      a,h
        cpl
        ld      h,a
        ld      a,l
        cpl
        ld      l,a
        pop     bc
        ret
ud_full:
        ld      hl,0
        ld      a,8
        jr      ud_loop
ud_big:
        ld      h,d
        ld      l,e
        or      a,a
        sbc     hl,bc
        jr      nc,ud_big_1
        add     hl,bc           ; did not go: the dividend is the remainder, the carry set
ud_big_1:
        ex      de,hl
        sbc     a,a
        inc     a
        ld      l,a
        ld      h,0             ; the quotient: 1 when it went
        pop     bc
        ret

        endmod
        end
