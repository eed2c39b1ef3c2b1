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
; As in the 16-bit division: below 80h the divisor leaves the remainder room to double within
; 8 bits, a larger one goes into the dividend at most once, and the loop shifts the complement
; of each quotient bit into L.
__udiv8:
        ld      c,a             ; the divisor
        or      a,a
        jr      z,ud8_zero
        jp      m,ud8_big
        ld      h,0             ; the remainder
        ld      b,8
ud8_loop:
        rl      l
        rl      h
        ld      a,h
        sub     a,c
        jr      c,ud8_next      ; did not go: the carry set for a 0 bit
        ld      h,a
ud8_next:
        djnz    ud8_loop
        rl      l
        ld      a,l
        cpl
        ld      l,h
        ret
ud8_big:
        ld      a,l
        sub     a,c
        jr      c,ud8_big_0
        ld      l,a             ; the remainder: the dividend less the divisor
        ld      a,1
        ret
ud8_big_0:
        xor     a,a             ; the dividend is the remainder
        ret
ud8_zero:
        ld      a,0FFh
        ret

        endmod
        end
