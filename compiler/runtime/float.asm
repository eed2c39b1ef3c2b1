; Floating-point routines: IEEE 754 single precision, rounded to nearest with ties to even, with
; subnormal numbers, infinities and NaNs (a NaN result is the quiet NaN 7FC00000h).
;
; Two-operand routines take one operand in BCDE and the other pushed before the call (sp+2 low
; word, sp+4 high word), remove the pushed one and return the result in BCDE; a plain name
; computes (pushed) op (BCDE), a name ending in r computes (BCDE) op (pushed). The arithmetic
; routines also leave the flags of their result for the signed conditions: Z set when it is
; zero (of either sign), else S its sign. They change A, HL and the flags and keep IX and IY.
;
; Inside, a number is unpacked into a sign (0 or 80h), a 32-bit mantissa M with the leading bit
; of a normal number at bit 31, and an exponent E, for the value M x 2^(E - 158).

        module  float

        public  __fadd, __fsub, __fsubr, __fmlt, __fdiv, __fdivr, __finc, __fdec, __fequ
        public  __ctof, __itof, __uitof, __ltof, __ultof, __ftol
        extern  __lneg
        extern  __lframe_exit

; Frame below IX.
XM      equ     -4              ; operand X: mantissa (4 bytes), exponent (2), sign
XE      equ     -6
XS      equ     -7
YM      equ     -11             ; operand Y
YE      equ     -13
YS      equ     -14
ST      equ     -15             ; sticky: bits below the mantissa that are not all zero
RE      equ     -17             ; the result's exponent (2) and sign
RS      equ     -18
ACC     equ     -24             ; 6-byte product or the divisor's work space
CNT     equ     -25
RET     equ     -28             ; return address of fbegin
FRAME   equ     28

; Frame set-up of a two-operand routine: X := the pushed operand, Y := BCDE (swapped when A is
; not 0), both unpacked. changes: everything but IX, IY.
fbegin:
        pop     hl              ; our return address
        push    ix
        ld      ix,0
        add     ix,sp           ; ix+2 the routine's return address, ix+4 the pushed operand
        push    hl
        ld      hl,-FRAME+2
        add     hl,sp
        ld      sp,hl
        ld      l,(ix-2)
        ld      h,(ix-1)
        ld      (ix+RET),l      ; kept at the frame's bottom, out of the way of the operands
        ld      (ix+RET+1),h
        or      a,a
        jr      z,fb_plain
        push    bc              ; reversed: X := BCDE, Y := pushed
        push    de
        ld      e,(ix+4)
        ld      d,(ix+5)
        ld      c,(ix+6)
        ld      b,(ix+7)
        pop     hl
        ld      (ix+4),l
        ld      (ix+5),h
        pop     hl
        ld      (ix+6),l
        ld      (ix+7),h
fb_plain:
        call    funp
        ld      (ix+YS),a
        ld      (ix+YE),l
        ld      (ix+YE+1),h
        ld      (ix+YM),e
        ld      (ix+YM+1),d
        ld      (ix+YM+2),c
        ld      (ix+YM+3),b
        ld      e,(ix+4)
        ld      d,(ix+5)
        ld      c,(ix+6)
        ld      b,(ix+7)
        call    funp
        ld      (ix+XS),a
        ld      (ix+XE),l
        ld      (ix+XE+1),h
        ld      (ix+XM),e
        ld      (ix+XM+1),d
        ld      (ix+XM+2),c
        ld      (ix+XM+3),b
        xor     a,a
        ld      (ix+ST),a
        ld      l,(ix+RET)
        ld      h,(ix+RET+1)
        jp      (hl)

; Ends a two-operand routine with the result in BCDE: sets the flags, drops the frame and the
; pushed operand.
fend:
        call    fflags
        jp      __lframe_exit

; The flags of the float in BCDE: Z when it is zero, else S its sign. changes: A, F.
fflags:
        ld      a,b
        and     a,7Fh
        or      a,c
        or      a,d
        or      a,e
        ret     z
        ld      a,b
        or      a,7Fh           ; S from the sign bit, Z clear
        ret

; Unpacks the float in BCDE. out: BCDE mantissa, HL exponent (255 for infinities and NaNs),
; A sign. changes: F.
funp:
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

; Packs M (BCDE), the exponent at RE, the sign at RS and the sticky byte into the float in
; BCDE: normalises, goes subnormal below the smallest exponent, rounds, and gives infinity
; above the largest. changes: A, HL, F.
fpack:
        ld      a,b
        or      a,c
        or      a,d
        or      a,e
        jr      nz,fp_norm
        ld      b,(ix+RS)       ; a signed zero
        ret
fp_norm:
        ld      l,(ix+RE)
        ld      h,(ix+RE+1)
fp_norm_loop:
        bit     7,b
        jr      nz,fp_normed
        sla     e
        rl      d
        rl      c
        rl      b
        dec     hl
        jr      fp_norm_loop
fp_normed:
        bit     7,h
        jr      nz,fp_sub
        ld      a,h
        or      a,l
        jr      nz,fp_round
fp_sub:
        srl     b               ; shift right until the exponent is 1, keeping what falls out
        rr      c
        rr      d
        rr      e
        jr      nc,fp_sub_1
        ld      (ix+ST),1
fp_sub_1:
        inc     hl
        ld      a,h
        or      a,a
        jr      nz,fp_sub
        ld      a,l
        cp      a,1
        jr      nz,fp_sub
fp_round:
        ld      a,e
        cp      a,80h
        jr      c,fp_done
        jr      nz,fp_up
        ld      a,(ix+ST)
        or      a,a
        jr      nz,fp_up
        bit     0,d
        jr      z,fp_done
fp_up:
        inc     d
        jr      nz,fp_done
        inc     c
        jr      nz,fp_done
        inc     b
        jr      nz,fp_done
        ld      b,80h
        inc     hl
fp_done:
        ld      a,h             ; exponent 255 or more: infinity
        or      a,a
        jr      nz,fp_inf
        ld      a,l
        cp      a,0FFh
        jr      z,fp_inf
        bit     7,b
        jr      nz,fp_pack
        ld      l,0             ; subnormal
fp_pack:
        ld      e,d
        ld      d,c
        ld      c,b
        res     7,c
        srl     l
        jr      nc,fp_pack_1
        set     7,c
fp_pack_1:
        ld      a,l
        or      a,(ix+RS)
        ld      b,a
        ret
fp_inf:
        ld      a,(ix+RS)
        or      a,7Fh
        ld      b,a
        ld      c,80h
        ld      de,0
        ret

; The quiet NaN into BCDE.
fnan:
        ld      bc,7FC0h
        ld      de,0
        ret

; xspecial: Z when X's exponent is 255 (an infinity or a NaN). yspecial: the same for Y.
xspecial:
        ld      a,(ix+XE+1)
        or      a,a
        ret     nz
        ld      a,(ix+XE)
        cp      a,0FFh
        ret
yspecial:
        ld      a,(ix+YE+1)
        or      a,a
        ret     nz
        ld      a,(ix+YE)
        cp      a,0FFh
        ret

; xinf: Z when X's fraction (the mantissa without its leading bit) is 0, so that a number of
; exponent 255 is an infinity. yinf: the same for Y.
xinf:
        ld      a,(ix+XM+3)
        and     a,7Fh
        or      a,(ix+XM+2)
        or      a,(ix+XM+1)
        ret
yinf:
        ld      a,(ix+YM+3)
        and     a,7Fh
        or      a,(ix+YM+2)
        or      a,(ix+YM+1)
        ret

; Z when X's (yzero: Y's) mantissa is 0.
xzero:
        ld      a,(ix+XM+3)
        or      a,(ix+XM+2)
        or      a,(ix+XM+1)
        ret
yzero:
        ld      a,(ix+YM+3)
        or      a,(ix+YM+2)
        or      a,(ix+YM+1)
        ret

; The infinity with the sign at RS into BCDE.
finf:
        ld      a,(ix+RS)
        or      a,7Fh
        ld      b,a
        ld      c,80h
        ld      de,0
        ret

; The zero with the sign at RS into BCDE.
fzero:
        ld      b,(ix+RS)
        ld      c,0
        ld      de,0
        ret

; Normalises X (nx) or Y (ny) so that a subnormal mantissa has its leading bit at bit 31 too,
; with the exponent lowered to match. The mantissa must not be 0. changes: DE, HL, F.
nx:
        bit     7,(ix+XM+3)
        ret     nz
        sla     (ix+XM)
        rl      (ix+XM+1)
        rl      (ix+XM+2)
        rl      (ix+XM+3)
        ld      l,(ix+XE)
        ld      h,(ix+XE+1)
        dec     hl
        ld      (ix+XE),l
        ld      (ix+XE+1),h
        jr      nx
ny:
        push    ix              ; Y lies 7 bytes below X
        ld      de,-7
        add     ix,de
        call    nx
        pop     ix
        ret

; ---------------------------------------------------------------------------------------------
; __fadd: BCDE := pushed + BCDE. __fsub: pushed - BCDE. __fsubr: BCDE - pushed.
;   in: pushed operand, BCDE. out: BCDE, Z and S of the result. changes: A, HL, F.
__fsubr:
        ld      a,1
        call    fbegin          ; X := BCDE, Y := pushed
        jr      fsub_y
__fsub:
        xor     a,a
        call    fbegin
fsub_y:
        ld      a,(ix+YS)
        xor     a,80h
        ld      (ix+YS),a
        jr      fadd_go
__fadd:
        xor     a,a
        call    fbegin
fadd_go:
        call    xspecial
        jr      nz,fadd_xfin
        call    xinf
        jr      nz,fadd_nan     ; X is a NaN
        call    yspecial
        jr      nz,fadd_xres    ; infinity + finite
        call    yinf
        jr      nz,fadd_nan
        ld      a,(ix+XS)
        cp      a,(ix+YS)
        jr      z,fadd_xres     ; infinities of one sign
fadd_nan:
        call    fnan
        jp      fend
fadd_xres:
        ld      a,(ix+XS)
        ld      (ix+RS),a
        call    finf
        jp      fend
fadd_xfin:
        call    yspecial
        jr      nz,fadd_finite
        call    yinf
        jr      nz,fadd_nan
        ld      a,(ix+YS)
        ld      (ix+RS),a
        call    finf
        jp      fend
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
        call    fpack
        jp      fend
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

; ---------------------------------------------------------------------------------------------
; __fmlt: BCDE := pushed x BCDE.
;   in: pushed operand, BCDE. out: BCDE, Z and S of the result. changes: A, HL, F.
__fmlt:
        xor     a,a
        call    fbegin
        ld      a,(ix+XS)
        xor     a,(ix+YS)
        ld      (ix+RS),a
        call    xspecial
        jr      nz,fmlt_xfin
        call    xinf
        jr      nz,fmlt_nan
        call    yspecial
        jr      nz,fmlt_inf_y       ; infinity x finite
        call    yinf
        jr      nz,fmlt_nan
        jr      fmlt_inf
fmlt_inf_y:
        call    yzero
        jr      z,fmlt_nan          ; infinity x 0
fmlt_inf:
        call    finf
        jp      fend
fmlt_nan:
        call    fnan
        jp      fend
fmlt_xfin:
        call    yspecial
        jr      nz,fmlt_finite
        call    yinf
        jr      nz,fmlt_nan
        call    xzero
        jr      z,fmlt_nan          ; 0 x infinity
        jr      fmlt_inf
fmlt_finite:
        call    xzero
        jr      z,fmlt_zero
        call    yzero
        jr      nz,fmlt_go
fmlt_zero:
        call    fzero
        jp      fend
fmlt_go:
        call    nx
        call    ny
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
        call    acc2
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
        call    acc2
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
        call    fpack
        jp      fend

; ---------------------------------------------------------------------------------------------
; __fdiv: BCDE := pushed / BCDE. __fdivr: BCDE := BCDE / pushed.
;   in: pushed operand, BCDE. out: BCDE, Z and S of the result. changes: A, HL, F.
__fdivr:
        ld      a,1
        call    fbegin
        jr      fdiv_go
__fdiv:
        xor     a,a
        call    fbegin
fdiv_go:
        ld      a,(ix+XS)
        xor     a,(ix+YS)
        ld      (ix+RS),a
        call    xspecial
        jr      nz,fdiv_xfin
        call    xinf
        jr      nz,fdiv_nan
        call    yspecial
        jr      z,fdiv_nan          ; infinity / infinity or NaN
fdiv_inf:
        call    finf
        jp      fend
fdiv_nan:
        call    fnan
        jp      fend
fdiv_xfin:
        call    yspecial
        jr      nz,fdiv_finite
        call    yinf
        jr      nz,fdiv_nan
fdiv_zero:
        call    fzero               ; finite / infinity
        jp      fend
fdiv_finite:
        call    yzero
        jr      nz,fdiv_y
        call    xzero
        jr      z,fdiv_nan          ; 0 / 0
        jr      fdiv_inf
fdiv_y:
        call    xzero
        jr      z,fdiv_zero
        call    nx
        call    ny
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
        call    rem2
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
        ld      a,(ix+ACC)          ; remainder - divisor, taken when it does not borrow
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
        call    rem2
        dec     (ix+CNT)
        jr      nz,fdiv_loop
        ld      a,(ix+ACC)
        or      a,(ix+ACC+1)
        or      a,(ix+ACC+2)
        or      a,(ix+ACC+3)
        ld      (ix+ST),a
        call    fpack
        jp      fend

; Doubles the 6-byte product. changes: F.
acc2:
        call    rem2
        rl      (ix+ACC+4)
        rl      (ix+ACC+5)
        ret

; Doubles the division's remainder. changes: F.
rem2:
        sla     (ix+ACC)
        rl      (ix+ACC+1)
        rl      (ix+ACC+2)
        rl      (ix+ACC+3)
        ret

; ---------------------------------------------------------------------------------------------
; __fequ: equality of pushed and BCDE: +0 equals -0, a NaN equals nothing.
;   in: pushed operand, BCDE. out: Z set when equal. BCDE kept. changes: A, HL, F; removes the
;   pushed operand.
__fequ:
        ld      hl,(sp+4)
        ld      a,h             ; both zero?
        and     a,7Fh
        or      a,l
        ld      hl,(sp+2)
        or      a,h
        or      a,l
        jr      nz,fequ_bits
        ld      a,b
        and     a,7Fh
        or      a,c
        or      a,d
        or      a,e
        jr      z,fequ_end
fequ_bits:
        ld      a,b             ; a NaN in BCDE: exponent 255 and a non-zero fraction
        and     a,7Fh
        cp      a,7Fh
        jr      nz,fequ_cmp
        bit     7,c
        jr      z,fequ_cmp
        ld      a,c
        and     a,7Fh
        or      a,d
        or      a,e
        jr      z,fequ_cmp
        jr      fequ_ne         ; Z is clear
fequ_cmp:
        ld      hl,(sp+2)
        ld      a,l
        cp      a,e
        jr      nz,fequ_end
        ld      a,h
        cp      a,d
        jr      nz,fequ_end
        ld      hl,(sp+4)
        ld      a,l
        cp      a,c
        jr      nz,fequ_end
        ld      a,h
        cp      a,b
fequ_end:
fequ_ne:
        pop     hl
        inc     sp
        inc     sp
        inc     sp
        inc     sp
        jp      (hl)

; ---------------------------------------------------------------------------------------------
; Conversions to float, exact or rounded to nearest.
; __ctof: signed char A. __itof: signed int DE. __uitof: unsigned int DE. __ltof: signed long
; BCDE. __ultof: unsigned long BCDE.
;   out: BCDE. changes: A, HL, F.
__ctof:
        ld      e,a
        rlca
        sbc     a,a
        ld      d,a
        jr      ltof_ext
__itof:
        ld      a,d
        rlca
        sbc     a,a
ltof_ext:
        ld      b,a
        ld      c,a
        jr      __ltof
__uitof:
        ld      bc,0
        jr      __ultof
__ltof:
        ld      a,b
        and     a,80h
        jr      z,__ultof
        call    __lneg
        ld      a,80h
        jr      tof
__ultof:
        xor     a,a
tof:
        push    ix
        ld      ix,0
        add     ix,sp
        ld      hl,-FRAME
        add     hl,sp
        ld      sp,hl
        ld      (ix+RS),a
        ld      (ix+RE),158
        ld      (ix+RE+1),0
        ld      (ix+ST),0
        call    fpack
        ld      sp,ix
        pop     ix
        ret

; __ftol: the float in BCDE to a long, truncated toward zero. Values beyond the range of a
; long (or of an unsigned long for positive ones), infinities and NaNs give 80000000h.
;   in: BCDE. out: BCDE. changes: A, HL, F.
__ftol:
        call    funp
        push    af              ; the sign
        ld      a,h
        or      a,a
        jr      nz,ftol_big
        ld      a,l
        cp      a,127
        jr      c,ftol_zero     ; below 1
        cp      a,159
        jr      nc,ftol_big
        ld      a,158
        sub     a,l
        jr      z,ftol_sign
ftol_shift:
        srl     b
        rr      c
        rr      d
        rr      e
        dec     a
        jr      nz,ftol_shift
ftol_sign:
        pop     af
        or      a,a
        ret     z
        jp      __lneg
ftol_zero:
        pop     af
        ld      bc,0
        ld      de,0
        ret
ftol_big:
        pop     af
        ld      bc,8000h
        ld      de,0
        ret

        endmod
        end
