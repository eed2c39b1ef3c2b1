; Floating-point addition and subtraction (IEEE 754 single precision, see the float module).

        module  fadd

        public  __fadd, __fsub, __fsubr, __finc, __fdec
        extern  __fbegin, __fend, __finf, __fnan, __fpack, __fxinf, __fxspecial, __fyinf
        extern  __fyspecial, __lneg

        include "fframe.inc"

; __fadd: BCDE := pushed + BCDE. __fsub: pushed - BCDE. __fsubr: BCDE - pushed.
;   in: pushed operand, BCDE. out: BCDE, Z and S of the result. changes: A, HL, F.
__fsubr:
        ld      a,1
        call    __fbegin        ; X := BCDE, Y := pushed
        jr      fsub_y
__fsub:
        xor     a,a
        call    __fbegin
fsub_y:
        ld      a,(ix+YS)
        xor     a,80h
        ld      (ix+YS),a
        jr      fadd_go
__fadd:
        xor     a,a
        call    __fbegin
fadd_go:
        call    __fxspecial
        jr      nz,fadd_xfin
        call    __fxinf
        jr      nz,fadd_nan     ; X is a NaN
        call    __fyspecial
        jr      nz,fadd_xres    ; infinity + finite
        call    __fyinf
        jr      nz,fadd_nan
        ld      a,(ix+XS)
        cp      a,(ix+YS)
        jr      z,fadd_xres     ; infinities of one sign
fadd_nan:
        call    __fnan
        jp      __fend
fadd_xres:
        ld      a,(ix+XS)
        ld      (ix+RS),a
        call    __finf
        jp      __fend
fadd_xfin:
        call    __fyspecial
        jr      nz,fadd_finite
        call    __fyinf
        jr      nz,fadd_nan
        ld      a,(ix+YS)
        ld      (ix+RS),a
        call    __finf
        jp      __fend
fadd_finite:
        ; make X the operand with the larger exponent
        ld      l,(ix+XE)
        ld      h,(ix+XE+1)
        ld      e,(ix+YE)
        ld      d,(ix+YE+1)
        or      a,a
        sbc     hl,de
        jr      nc,fadd_ordered
        call    swapxy
        ld      l,(ix+XE)
        ld      h,(ix+XE+1)
        ld      e,(ix+YE)
        ld      d,(ix+YE+1)
        or      a,a
        sbc     hl,de
fadd_ordered:
        ; HL: how far Y's mantissa moves right; the bits shifted out are jammed into bit 0
        ld      e,(ix+YM)
        ld      d,(ix+YM+1)
        ld      c,(ix+YM+2)
        ld      b,(ix+YM+3)
        ld      a,h
        or      a,a
        jr      nz,fadd_far
        ld      a,l
        cp      a,33
        jr      nc,fadd_far
        or      a,a
        jr      z,fadd_aligned
        ld      h,0             ; H: the jam bit
fadd_shift:
        srl     b
        rr      c
        rr      d
        rr      e
        jr      nc,fadd_shift_1
        ld      h,1
fadd_shift_1:
        dec     l
        jr      nz,fadd_shift
        ld      a,e
        or      a,h
        ld      e,a
        jr      fadd_aligned
fadd_far:
        ld      a,b             ; far below: only whether Y is non-zero counts
        or      a,c
        or      a,d
        or      a,e
        ld      bc,0
        ld      d,b
        ld      e,b
        jr      z,fadd_aligned
        ld      e,1
fadd_aligned:
        ld      l,(ix+XE)
        ld      h,(ix+XE+1)
        ld      (ix+RE),l
        ld      (ix+RE+1),h
        ld      a,(ix+XS)
        ld      (ix+RS),a
        cp      a,(ix+YS)
        jr      nz,fadd_diff
        ; same signs: M := X + Y, with the carry shifted back in
        ld      a,e
        add     a,(ix+XM)
        ld      e,a
        ld      a,d
        adc     a,(ix+XM+1)
        ld      d,a
        ld      a,c
        adc     a,(ix+XM+2)
        ld      c,a
        ld      a,b
        adc     a,(ix+XM+3)
        ld      b,a
        jr      nc,fadd_pack
        rr      b
        rr      c
        rr      d
        rr      e
        jr      nc,fadd_carry_1
        set     0,e
fadd_carry_1:
        ld      l,(ix+RE)
        ld      h,(ix+RE+1)
        inc     hl
        ld      (ix+RE),l
        ld      (ix+RE+1),h
fadd_pack:
        call    __fpack
        jp      __fend
fadd_diff:
        ; different signs: M := X - Y; a negative difference flips the sign
        ld      a,(ix+XM)
        sub     a,e
        ld      e,a
        ld      a,(ix+XM+1)
        sbc     a,d
        ld      d,a
        ld      a,(ix+XM+2)
        sbc     a,c
        ld      c,a
        ld      a,(ix+XM+3)
        sbc     a,b
        ld      b,a
        jr      nc,fadd_diff_pos
        call    __lneg
        ld      a,(ix+YS)
        ld      (ix+RS),a
fadd_diff_pos:
        ld      a,b
        or      a,c
        or      a,d
        or      a,e
        jr      nz,fadd_pack
        ld      (ix+RS),0       ; an exact zero difference is +0
        jr      fadd_pack

; Exchanges the unpacked operands X and Y. changes: A, B, F.
swapxy:
        ld      b,7
        push    ix
swapxy_loop:
        ld      a,(ix+XS)
        push    af
        ld      a,(ix+YS)
        ld      (ix+XS),a
        pop     af
        ld      (ix+YS),a
        inc     ix
        djnz    swapxy_loop
        pop     ix
        ret

; __finc: BCDE := BCDE + 1.0. __fdec: BCDE := BCDE - 1.0.
;   in: BCDE. out: BCDE, Z and S of the result. changes: A, HL, F.
__finc:
        ld      hl,3F80h        ; 1.0 pushed under the return address
        ex      (sp),hl
        push    hl
        ld      hl,0
        ex      (sp),hl
        push    hl
        jp      __fadd
__fdec:
        ld      hl,3F80h        ; 1.0 pushed under the return address
        ex      (sp),hl
        push    hl
        ld      hl,0
        ex      (sp),hl
        push    hl
        jp      __fsubr

        endmod
        end
