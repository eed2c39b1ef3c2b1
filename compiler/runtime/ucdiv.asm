; 8-bit unsigned division with remainder, through the 16-bit division: a dividend below 100h
; takes its 8-step path. A divisor of 0 gives the quotient FFh and the dividend as remainder.

        module  ucdiv

        public  __ucdiv
        extern  __uidiv

; __ucdiv: unsigned L / A.
;   in: L dividend, A divisor. out: A quotient, L remainder.
;   changes: H, F. keeps BC, DE.
__ucdiv:
        push    de
        ld      e,a
        ld      d,0
        ld      h,d
        call    __uidiv
        ld      a,l
        ld      l,e
        pop     de
        ret

        endmod
        end
