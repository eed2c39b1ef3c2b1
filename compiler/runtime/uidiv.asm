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
__udiv16:
        ld      b,h
        ld      c,l             ; BC: dividend, shifted out while the quotient shifts in
        ld      hl,0            ; remainder
        ld      a,16
ud16_loop:
        sla     c
        rl      b
        adc     hl,hl
        jr      c,ud16_force    ; a 17-bit remainder exceeds any divisor
        sbc     hl,de
        jr      nc,ud16_one
        add     hl,de
        jr      ud16_next
ud16_force:
        or      a,a
        sbc     hl,de
ud16_one:
        inc     c
ud16_next:
        dec     a
        jr      nz,ud16_loop
        ex      de,hl
        ld      h,b
        ld      l,c
        ret

        endmod
        end
