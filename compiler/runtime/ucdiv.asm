; 8-bit unsigned division with remainder. A divisor of 0 gives the quotient FFh and the dividend
; as remainder. IX, IY and the alternate registers are never touched.

        module  ucdiv

        public  __ucdiv, __udiv8

; __ucdiv: unsigned L / A.
;   in: L dividend, A divisor. out: A quotient, L remainder.
;   changes: H, F. keeps BC, DE.
__ucdiv:
        push    bc
        call    __udiv8
        pop     bc
        ret

; __udiv8: unsigned L / A for the other division routines: quotient A, remainder L.
;   changes: BC, H, F.
__udiv8:
        ld      c,a
        ld      h,0
        ld      b,8
udiv8_loop:
        sla     l
        rl      h
        jr      c,udiv8_force
        ld      a,h
        sub     a,c
        jr      c,udiv8_next
        ld      h,a
        inc     l
        jr      udiv8_next
udiv8_force:
        ld      a,h
        sub     a,c
        ld      h,a
        inc     l
udiv8_next:
        djnz    udiv8_loop
        ld      a,l
        ld      l,h
        ret

        endmod
        end
