; 8-bit signed division with remainder, truncating toward zero like the 16-bit one; a divisor
; of 0 gives an all-ones quotient magnitude and the dividend as remainder.

        module  cdiv

        public  __cdiv
        extern  __udiv8

; __cdiv: signed L / A.
;   in: L dividend, A divisor. out: A quotient, L remainder.
;   changes: H, F. keeps BC, DE.
__cdiv:
        push    bc
        ld      c,a
        xor     a,l
        ld      b,a             ; bit 7: the quotient is negative
        ld      h,l             ; bit 7: the remainder is negative
        push    hl
        ld      a,l
        bit     7,a
        jr      z,cdiv_1
        neg
        ld      l,a
cdiv_1:
        ld      a,c
        bit     7,a
        jr      z,cdiv_2
        neg
cdiv_2:
        push    bc
        call    __udiv8
        pop     bc
        bit     7,b
        jr      z,cdiv_3
        neg
cdiv_3:
        ld      c,a
        pop     af              ; A: the dividend's high byte copy, for its sign
        bit     7,a
        ld      a,l
        jr      z,cdiv_4
        neg
        ld      l,a
cdiv_4:
        ld      a,c
        pop     bc
        ret

        endmod
        end
