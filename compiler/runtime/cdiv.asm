; 8-bit signed division with remainder, through the 16-bit one: truncating toward zero, the
; remainder with the dividend's sign; a divisor of 0 gives an all-ones quotient magnitude and the
; dividend as remainder. -128 / -1 gives -128.

        module  cdiv

        public  __cdiv
        extern  __idiv

; __cdiv: signed L / A.
;   in: L dividend, A divisor. out: A quotient, L remainder.
;   changes: H, F. keeps BC, DE.
; rla and sbc a,a make the high byte of a sign extension.
__cdiv:
        push    de
        ld      e,a
        rla
        sbc     a,a
        ld      d,a
        ld      a,l
        rla
        sbc     a,a
        ld      h,a
        call    __idiv
        ld      a,l
        ld      l,e
        pop     de
        ret

        endmod
        end
