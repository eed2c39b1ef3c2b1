; 32-bit signed division and remainder: division truncates toward zero and the remainder takes
; the sign of the dividend; a divisor of 0 gives an all-ones quotient magnitude and the dividend
; as remainder. The unsigned routine divides the magnitudes.
;
; Every routine takes one operand in BCDE and the other pushed (sp+2 low word, sp+4 high word),
; removes the pushed one and returns its result in BCDE. A plain name divides the pushed operand
; by BCDE, a name ending in r divides BCDE by the pushed operand.
;   changes: A, HL, F. keeps IX, IY.

        module  ldiv

        public  __ldiv, __ldivr, __lmod, __lmodr
        extern  __uldivmod, __lneg, __lframe_exit

REVERSED equ    1
REMAINS equ     4

__ldiv:
        xor     a,a
        jr      sdivmod
__ldivr:
        ld      a,REVERSED
        jr      sdivmod
__lmod:
        ld      a,REMAINS
        jr      sdivmod
__lmodr:
        ld      a,REMAINS+REVERSED

; Frame below IX: the mode at ix-2, bit 7 of ix-1 set when the result is negated, the magnitude
; of BCDE at ix-6..ix-3.
sdivmod:
        push    ix
        ld      ix,0
        add     ix,sp           ; ix+4 pushed low word, ix+6 pushed high word
        ld      l,a
        ld      h,b             ; the dividend's sign, BCDE's
        bit     0,a
        jr      nz,sd_0
        ld      h,(ix+7)        ; or the pushed operand's
sd_0:
        bit     2,a
        jr      nz,sd_1         ; a remainder takes the dividend's sign
        ld      a,b
        xor     a,(ix+7)
        ld      h,a             ; a quotient is negative when the signs differ
sd_1:
        push    hl
        bit     7,b
        jr      z,sd_2
        call    __lneg
sd_2:
        push    bc
        push    de
        ld      hl,(ix+4)
        ex      de,hl
        ld      hl,(ix+6)
        ld      b,h
        ld      c,l             ; BCDE: the pushed operand
        bit     7,b
        jr      z,sd_3
        call    __lneg
sd_3:
        push    bc
        push    de              ; its magnitude, pushed for the unsigned routine
        ld      hl,(ix-4)
        ld      b,h
        ld      c,l
        ld      hl,(ix-6)
        ex      de,hl           ; BCDE: the other magnitude
        ld      a,(ix-2)
        call    __uldivmod
        bit     7,(ix-1)
        jr      z,sd_4
        call    __lneg
sd_4:
        jp      __lframe_exit

        endmod
        end
