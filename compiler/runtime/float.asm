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
;
; This module holds the frame set-up and the ends the two-operand routines share; the routines
; themselves and the helpers only some need are modules of their own.

        module  float

        public  __fbegin, __fend, __fflags, __fnan, __fxspecial, __fyspecial, __fxinf, __fyinf
        public  __fxzero, __fyzero, __finf, __fzero
        extern  __funp, __lframe_exit

        include "fframe.inc"

; Frame set-up of a two-operand routine: X := the pushed operand, Y := BCDE (swapped when A is
; not 0), both unpacked. changes: everything but IX, IY.
__fbegin:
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
        call    __funp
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
        call    __funp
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
__fend:
        call    __fflags
        jp      __lframe_exit

; The flags of the float in BCDE: Z when it is zero, else S its sign. changes: A, F.
__fflags:
        ld      a,b
        and     a,7Fh
        or      a,c
        or      a,d
        or      a,e
        ret     z
        ld      a,b
        or      a,7Fh           ; S from the sign bit, Z clear
        ret

; The quiet NaN into BCDE.
__fnan:
        ld      bc,7FC0h
        ld      de,0
        ret

; __fxspecial: Z when X's exponent is 255 (an infinity or a NaN). __fyspecial: the same for Y.
__fxspecial:
        ld      a,(ix+XE+1)
        or      a,a
        ret     nz
        ld      a,(ix+XE)
        cp      a,0FFh
        ret
__fyspecial:
        ld      a,(ix+YE+1)
        or      a,a
        ret     nz
        ld      a,(ix+YE)
        cp      a,0FFh
        ret

; __fxinf: Z when X's fraction (the mantissa without its leading bit) is 0, so that a number of
; exponent 255 is an infinity. __fyinf: the same for Y.
__fxinf:
        ld      a,(ix+XM+3)
        and     a,7Fh
        or      a,(ix+XM+2)
        or      a,(ix+XM+1)
        ret
__fyinf:
        ld      a,(ix+YM+3)
        and     a,7Fh
        or      a,(ix+YM+2)
        or      a,(ix+YM+1)
        ret

; Z when X's (__fyzero: Y's) mantissa is 0.
__fxzero:
        ld      a,(ix+XM+3)
        or      a,(ix+XM+2)
        or      a,(ix+XM+1)
        ret
__fyzero:
        ld      a,(ix+YM+3)
        or      a,(ix+YM+2)
        or      a,(ix+YM+1)
        ret

; The infinity with the sign at RS into BCDE.
__finf:
        ld      a,(ix+RS)
        or      a,7Fh
        ld      b,a
        ld      c,80h
        ld      de,0
        ret

; The zero with the sign at RS into BCDE.
__fzero:
        ld      b,(ix+RS)
        ld      c,0
        ld      de,0
        ret

        endmod
        end
