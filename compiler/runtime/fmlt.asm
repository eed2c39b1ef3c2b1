; Floating-point multiplication (IEEE 754 single precision, see the float module).

        module  fmlt

        public  __fmlt
        extern  __facc2, __fbegin, __fend, __finf, __fnan, __fnx, __fny, __fpack, __fxinf
        extern  __fxspecial, __fxzero, __fyinf, __fyspecial, __fyzero, __fzero

        include "fframe.inc"

; __fmlt: BCDE := pushed x BCDE.
;   in: pushed operand, BCDE. out: BCDE, Z and S of the result. changes: A, HL, F.
__fmlt:
        xor     a,a
        call    __fbegin
        ld      a,(ix+XS)
        xor     a,(ix+YS)
        ld      (ix+RS),a
        call    __fxspecial
        jr      nz,fmlt_xfin
        call    __fxinf
        jr      nz,fmlt_nan
        call    __fyspecial
        jr      nz,fmlt_inf_y   ; infinity x finite
        call    __fyinf
        jr      nz,fmlt_nan
        jr      fmlt_inf
fmlt_inf_y:
        call    __fyzero
        jr      z,fmlt_nan      ; infinity x 0
fmlt_inf:
        call    __finf
        jp      __fend
fmlt_nan:
        call    __fnan
        jp      __fend
fmlt_xfin:
        call    __fyspecial
        jr      nz,fmlt_finite
        call    __fyinf
        jr      nz,fmlt_nan
        call    __fxzero
        jr      z,fmlt_nan      ; 0 x infinity
        jr      fmlt_inf
fmlt_finite:
        call    __fxzero
        jr      z,fmlt_zero
        call    __fyzero
        jr      nz,fmlt_go
fmlt_zero:
        call    __fzero
        jp      __fend
fmlt_go:
        call    __fnx
        call    __fny
        ; E := EX + EY - 126; the 48-bit product of the two 24-bit mantissas
        ld      l,(ix+XE)
        ld      h,(ix+XE+1)
        ld      e,(ix+YE)
        ld      d,(ix+YE+1)
        add     hl,de
        ld      de,-126
        add     hl,de
        ld      (ix+RE),l
        ld      (ix+RE+1),h
        xor     a,a
        ld      (ix+ACC),a
        ld      (ix+ACC+1),a
        ld      (ix+ACC+2),a
        ld      (ix+ACC+3),a
        ld      (ix+ACC+4),a
        ld      (ix+ACC+5),a
        ld      (ix+CNT),24
fmlt_loop:
        call    __facc2
        sla     (ix+YM+1)
        rl      (ix+YM+2)
        rl      (ix+YM+3)
        jr      nc,fmlt_next
        ld      a,(ix+ACC)
        add     a,(ix+XM+1)
        ld      (ix+ACC),a
        ld      a,(ix+ACC+1)
        adc     a,(ix+XM+2)
        ld      (ix+ACC+1),a
        ld      a,(ix+ACC+2)
        adc     a,(ix+XM+3)
        ld      (ix+ACC+2),a
        ld      a,(ix+ACC+3)
        adc     a,0
        ld      (ix+ACC+3),a
        ld      a,(ix+ACC+4)
        adc     a,0
        ld      (ix+ACC+4),a
        ld      a,(ix+ACC+5)
        adc     a,0
        ld      (ix+ACC+5),a
fmlt_next:
        dec     (ix+CNT)
        jr      nz,fmlt_loop
        ; the product has 47 or 48 bits: bring its leading bit to bit 47
        bit     7,(ix+ACC+5)
        jr      nz,fmlt_top
        call    __facc2
        ld      l,(ix+RE)
        ld      h,(ix+RE+1)
        dec     hl
        ld      (ix+RE),l
        ld      (ix+RE+1),h
fmlt_top:
        ld      a,(ix+ACC)
        or      a,(ix+ACC+1)
        ld      (ix+ST),a
        ld      e,(ix+ACC+2)
        ld      d,(ix+ACC+3)
        ld      c,(ix+ACC+4)
        ld      b,(ix+ACC+5)
        call    __fpack
        jp      __fend

        endmod
        end
