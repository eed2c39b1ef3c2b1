; 16-bit signed division with remainder: the quotient truncates toward zero and the remainder
; takes the sign of the dividend; a divisor of 0 gives an all-ones quotient magnitude and the
; dividend as remainder. IX, IY and the alternate registers are never touched.

        module  idiv

        public  __idiv
        extern  __udiv16

; __idiv: signed HL / DE.
;   in: HL dividend, DE divisor. out: HL quotient, DE remainder.
;   changes: A, F. keeps BC.
__idiv:
        push    bc
        ld      a,h
        xor     a,d
        ld      b,a             ; bit 7: the quotient is negative
        ld      c,h             ; bit 7: the remainder is negative
        push    bc
        bit     7,h
        jr      z,idiv_0
        call    neghl
idiv_0:
        bit     7,d
        jr      z,idiv_1
        ex      de,hl
        call    neghl
        ex      de,hl
idiv_1:
        call    __udiv16
        pop     bc
        bit     7,b
        jr      z,idiv_3
        call    neghl
idiv_3:
        bit     7,c
        jr      z,idiv_2
        ex      de,hl
        call    neghl
        ex      de,hl
idiv_2:
        pop     bc
        ret

; HL := -HL. changes: A, F.
neghl:
        xor     a,a
        sub     a,l
        ld      l,a
        ld      a,0
        sbc     a,h
        ld      h,a
        ret

        endmod
        end
