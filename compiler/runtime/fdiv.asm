; Floating-point division (IEEE 754 single precision, see the float module).

        module  fdiv

        public  __fdiv, __fdivr
        extern  __fbegin, __fend, __finf, __fnan, __fnx, __fny, __fpack, __frem2, __fxinf
        extern  __fxspecial, __fxzero, __fyinf, __fyspecial, __fyzero, __fzero

        include "fframe.inc"

; __fdiv: BCDE := pushed / BCDE. __fdivr: BCDE := BCDE / pushed.
;   in: pushed operand, BCDE. out: BCDE, Z and S of the result. changes: A, HL, F.
__fdivr:
        ld      a,1
        call    __fbegin
        jr      fdiv_go
__fdiv:
        xor     a,a
        call    __fbegin
fdiv_go:
        ld      a,(ix+XS)
        xor     a,(ix+YS)
        ld      (ix+RS),a
        call    __fxspecial
        jr      nz,fdiv_xfin
        call    __fxinf
        jr      nz,fdiv_nan
        call    __fyspecial
        jr      z,fdiv_nan      ; infinity / infinity or NaN
fdiv_inf:
        call    __finf
        jp      __fend
fdiv_nan:
        call    __fnan
        jp      __fend
fdiv_xfin:
        call    __fyspecial
        jr      nz,fdiv_finite
        call    __fyinf
        jr      nz,fdiv_nan
fdiv_zero:
        call    __fzero         ; finite / infinity
        jp      __fend
fdiv_finite:
        call    __fyzero
        jr      nz,fdiv_y
        call    __fxzero
        jr      z,fdiv_nan      ; 0 / 0
        jr      fdiv_inf
fdiv_y:
        call    __fxzero
        jr      z,fdiv_zero
        call    __fnx
        call    __fny
        ; E := EX - EY + 127; one less when X's mantissa is below Y's, which is then doubled
        ld      l,(ix+XE)
        ld      h,(ix+XE+1)
        ld      e,(ix+YE)
        ld      d,(ix+YE+1)
        or      a,a
        sbc     hl,de
        ld      de,127
        add     hl,de
        ld      (ix+RE),l
        ld      (ix+RE+1),h
        ; the remainder (25 bits) in ACC+0..3, from X's 24-bit mantissa
        ld      a,(ix+XM+1)
        ld      (ix+ACC),a
        ld      a,(ix+XM+2)
        ld      (ix+ACC+1),a
        ld      a,(ix+XM+3)
        ld      (ix+ACC+2),a
        ld      (ix+ACC+3),0
        ld      a,(ix+XM+3)
        cp      a,(ix+YM+3)
        jr      nz,fdiv_cmp
        ld      a,(ix+XM+2)
        cp      a,(ix+YM+2)
        jr      nz,fdiv_cmp
        ld      a,(ix+XM+1)
        cp      a,(ix+YM+1)
fdiv_cmp:
        jr      nc,fdiv_start
        call    __frem2
        ld      l,(ix+RE)
        ld      h,(ix+RE+1)
        dec     hl
        ld      (ix+RE),l
        ld      (ix+RE+1),h
fdiv_start:
        ld      bc,0
        ld      de,0
        ld      (ix+CNT),32
fdiv_loop:
        sla     e
        rl      d
        rl      c
        rl      b
        ld      a,(ix+ACC)      ; remainder - divisor, taken when it does not borrow
        sub     a,(ix+YM+1)
        ld      l,a
        ld      a,(ix+ACC+1)
        sbc     a,(ix+YM+2)
        ld      h,a
        ld      a,(ix+ACC+2)
        sbc     a,(ix+YM+3)
        push    af
        ld      a,(ix+ACC+3)
        sbc     a,0
        jr      c,fdiv_skip
        ld      (ix+ACC+3),a
        pop     af
        ld      (ix+ACC+2),a
        ld      (ix+ACC+1),h
        ld      (ix+ACC),l
        inc     e
        jr      fdiv_next
fdiv_skip:
        pop     af
fdiv_next:
        call    __frem2
        dec     (ix+CNT)
        jr      nz,fdiv_loop
        ld      a,(ix+ACC)
        or      a,(ix+ACC+1)
        or      a,(ix+ACC+2)
        or      a,(ix+ACC+3)
        ld      (ix+ST),a
        call    __fpack
        jp      __fend

        endmod
        end
