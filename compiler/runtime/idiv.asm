; 16-bit signed division with remainder: the quotient truncates toward zero and the remainder
; takes the sign of the dividend; a divisor of 0 gives an all-ones quotient magnitude and the
; dividend as remainder. IX, IY and the alternate registers are never touched.

        module  idiv

        public  __idiv
        extern  __uidiv

; __idiv: signed HL / DE.
;   in: HL dividend, DE divisor. out: HL quotient, DE remainder.
;   changes: A, F. keeps BC.
; A negation is -L, then -H less the borrow of -L (sbc a,a is 0 or FFh by it).
__idiv:
        push    bc
        ld      a,h
        xor     a,d
        ld      b,a             ; bit 7: the quotient is negative
        ld      c,h             ; bit 7: the remainder is negative
        bit     7,h
        jr      z,idiv_0
        xor     a,a
        sub     a,l
        ld      l,a
        sbc     a,a
        sub     a,h
        ld      h,a
idiv_0:
        bit     7,d
        jr      z,idiv_1
        xor     a,a
        sub     a,e
        ld      e,a
        sbc     a,a
        sub     a,d
        ld      d,a
idiv_1:
        call    __uidiv         ; keeps BC
        bit     7,b
        jr      z,idiv_2
        xor     a,a
        sub     a,l
        ld      l,a
        sbc     a,a
        sub     a,h
        ld      h,a
idiv_2:
        bit     7,c
        jr      z,idiv_3
        xor     a,a
        sub     a,e
        ld      e,a
        sbc     a,a
        sub     a,d
        ld      d,a
idiv_3:
        pop     bc
        ret

        endmod
        end
