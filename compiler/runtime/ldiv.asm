; 32-bit division and remainder, signed and unsigned. Division truncates toward zero and the
; remainder takes the sign of the dividend; a divisor of 0 gives an all-ones quotient magnitude
; and the dividend as remainder.
;
; Every routine takes one operand in BCDE and the other pushed (sp+2 low word, sp+4 high word),
; removes the pushed one and returns its result in BCDE. A plain name divides the pushed operand
; by BCDE, a name ending in r divides BCDE by the pushed operand.
;   changes: A, HL, F. keeps IX, IY.

        module  ldiv

        public  __ldiv, __ldivr, __uldiv, __uldivr
        public  __lmod, __lmodr, __ulmod, __ulmodr
        extern  __lneg
        extern  __lframe_exit

REVERSED equ    1
SIGNED  equ     2
REMAINS equ     4

__uldiv:
        xor     a,a
        jr      divmod
__uldivr:
        ld      a,REVERSED
        jr      divmod
__ldiv:
        ld      a,SIGNED
        jr      divmod
__ldivr:
        ld      a,SIGNED+REVERSED
        jr      divmod
__ulmod:
        ld      a,REMAINS
        jr      divmod
__ulmodr:
        ld      a,REMAINS+REVERSED
        jr      divmod
__lmod:
        ld      a,REMAINS+SIGNED
        jr      divmod
__lmodr:
        ld      a,REMAINS+SIGNED+REVERSED

; Frame below IX: divisor D0-D3 at ix-4..ix-1, remainder R0-R3 at ix-8..ix-5, a spare byte at
; ix-9, the loop count at ix-10, the overflow bit at ix-11, the mode at ix-12, and the signs at
; ix-13 (quotient) and ix-14 (remainder). The dividend shifts out of BCDE while the quotient
; shifts in.
divmod:
        push    ix
        ld      ix,0
        add     ix,sp           ; ix+4 pushed low word, ix+6 pushed high word
        add     sp,-14
        ld      (ix-12),a
        bit     0,a
        jr      nz,dm_rev
        ld      (ix-4),e        ; pushed / BCDE
        ld      (ix-3),d
        ld      (ix-2),c
        ld      (ix-1),b
        ld      e,(ix+4)
        ld      d,(ix+5)
        ld      c,(ix+6)
        ld      b,(ix+7)
        jr      dm_signs
dm_rev:
        ld      l,(ix+4)        ; BCDE / pushed
        ld      h,(ix+5)
        ld      (ix-4),l
        ld      (ix-3),h
        ld      l,(ix+6)
        ld      h,(ix+7)
        ld      (ix-2),l
        ld      (ix-1),h
dm_signs:
        xor     a,a
        ld      (ix-13),a
        ld      (ix-14),a
        bit     1,(ix-12)
        jr      z,dm_start
        ld      a,b
        ld      (ix-14),a
        xor     a,(ix-1)
        ld      (ix-13),a
        bit     7,b
        jr      z,dm_pos1
        call    __lneg
dm_pos1:
        bit     7,(ix-1)
        jr      z,dm_start
        xor     a,a
        sub     a,(ix-4)
        ld      (ix-4),a
        ld      a,0
        sbc     a,(ix-3)
        ld      (ix-3),a
        ld      a,0
        sbc     a,(ix-2)
        ld      (ix-2),a
        ld      a,0
        sbc     a,(ix-1)
        ld      (ix-1),a
dm_start:
        xor     a,a
        ld      (ix-8),a
        ld      (ix-7),a
        ld      (ix-6),a
        ld      (ix-5),a
        ld      (ix-10),32
dm_loop:
        sla     e
        rl      d
        rl      c
        rl      b
        rl      (ix-8)
        rl      (ix-7)
        rl      (ix-6)
        rl      (ix-5)
        ld      a,0
        rla
        ld      (ix-11),a       ; a 33-bit remainder exceeds any divisor
        ld      a,(ix-8)
        sub     a,(ix-4)
        ld      l,a
        ld      a,(ix-7)
        sbc     a,(ix-3)
        ld      h,a
        ld      a,(ix-6)
        sbc     a,(ix-2)
        ld      (ix-9),a
        ld      a,(ix-5)
        sbc     a,(ix-1)
        jr      nc,dm_take
        bit     0,(ix-11)
        jr      z,dm_next
dm_take:
        ld      (ix-5),a
        ld      a,(ix-9)
        ld      (ix-6),a
        ld      (ix-7),h
        ld      (ix-8),l
        inc     e
dm_next:
        dec     (ix-10)
        jr      nz,dm_loop
        bit     2,(ix-12)
        jr      z,dm_quotient
        ld      e,(ix-8)
        ld      d,(ix-7)
        ld      c,(ix-6)
        ld      b,(ix-5)
        ld      a,(ix-14)
        jr      dm_sign
dm_quotient:
        ld      a,(ix-13)
dm_sign:
        bit     7,a
        jr      z,dm_end
        call    __lneg
dm_end:
        jp      __lframe_exit

        endmod
        end
