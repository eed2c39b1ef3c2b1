; Conversions of integers to floats.

        module  tof

        public  __ctof, __itof, __uitof, __ltof, __ultof
        extern  __fpack, __lneg

        include "fframe.inc"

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
        call    __fpack
        ld      sp,ix
        pop     ix
        ret

        endmod
        end
