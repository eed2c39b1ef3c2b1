; Unpacking of a float, for the floating-point routines.

        module  funp

        public  __funp

; Unpacks the float in BCDE. out: BCDE mantissa, HL exponent (255 for infinities and NaNs),
; A sign. changes: F.
__funp:
        ld      a,b
        and     a,80h
        push    af
        ld      a,c
        rla
        ld      a,b
        rla                     ; the exponent field
        ld      l,a
        ld      h,0
        ld      b,c
        ld      c,d
        ld      d,e
        ld      e,0
        res     7,b
        ld      a,l
        or      a,a
        jr      z,funp_sub
        set     7,b
        pop     af
        ret
funp_sub:
        ld      l,1             ; subnormal or zero: no leading bit
        pop     af
        ret

        endmod
        end
