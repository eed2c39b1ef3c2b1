; 32-bit unsigned division and remainder; a divisor of 0 gives the quotient FFFFFFFFh and the
; dividend as remainder. The signed forms (ldiv) rest on it.
;
; Every routine takes one operand in BCDE and the other pushed (sp+2 low word, sp+4 high word),
; removes the pushed one and returns its result in BCDE. A plain name divides the pushed operand
; by BCDE, a name ending in r divides BCDE by the pushed operand.
;   changes: A, HL, F. keeps IX, IY.

        module  uldiv

        public  __uldiv, __uldivr, __ulmod, __ulmodr, __uldivmod
        extern  __lframe_exit

REVERSED equ    1
REMAINS equ     4

__uldiv:
        xor     a,a
        jr      __uldivmod
__uldivr:
        ld      a,REVERSED
        jr      __uldivmod
__ulmod:
        ld      a,REMAINS
        jr      __uldivmod
__ulmodr:
        ld      a,REMAINS+REVERSED

; __uldivmod: the routine the mode in A names (REVERSED, REMAINS). Internal to the library.
; Frame below IX: divisor D0-D3 at ix-4..ix-1, the mode at ix-5, the loop count at ix-6; the
; dividend is in BCDE.
__uldivmod:
        push    ix
        ld      ix,0
        add     ix,sp           ; ix+4 pushed low word, ix+6 pushed high word
        add     sp,-6
        ld      (ix-5),a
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
        jr      dm_start
dm_rev:
        ld      l,(ix+4)        ; BCDE / pushed
        ld      h,(ix+5)
        ld      (ix-4),l
        ld      (ix-3),h
        ld      l,(ix+6)
        ld      h,(ix+7)
        ld      (ix-2),l
        ld      (ix-1),h
dm_start:
        ld      a,(ix-2)
        or      a,(ix-1)
        jr      z,dm_short
; A divisor of 17 bits or more: the quotient fits 16 bits and the dividend's high word is below
; the divisor, so 16 steps remain: the remainder in BC:HL starts as that word, the low word
; shifts out of DE while the complement of each quotient bit shifts in (the borrow of the trial
; subtraction).
        ld      h,b
        ld      l,c
        ld      bc,0
        ld      (ix-6),16
dl_loop:
        rl      de
        adc     hl,hl
        rl      c
        rl      b
        jr      c,dl_take       ; a 33-bit remainder exceeds any divisor
        ld      a,l
        sub     a,(ix-4)
        ld      a,h
        sbc     a,(ix-3)
        ld      a,c
        sbc     a,(ix-2)
        ld      a,b
        sbc     a,(ix-1)
        jr      c,dl_next       ; below the divisor: the carry set for a 0 bit
dl_take:
        ld      a,l
        sub     a,(ix-4)
        ld      l,a
        ld      a,h
        sbc     a,(ix-3)
        ld      h,a
        ld      a,c
        sbc     a,(ix-2)
        ld      c,a
        ld      a,b
        sbc     a,(ix-1)
        ld      b,a
        or      a,a             ; the carry clear for a 1 bit
dl_next:
        dec     (ix-6)
        jr      nz,dl_loop
        rl      de
        bit     2,(ix-5)
        jr      z,dl_quotient
        ex      de,hl           ; BCDE: the remainder
        jr      dm_remainder
dl_quotient:
        ld      a,d
        cpl
        ld      d,a
        ld      a,e
        cpl
        ld      e,a
        ld      bc,0
        jr      dm_quotient
; A divisor below 10000h: the high word divided, then the remainder and the low word.
dm_short:
        ld      a,(ix-4)
        or      a,(ix-3)
        jr      z,dm_zero
        push    de              ; the low word
        ld      d,b
        ld      e,c
        ld      c,(ix-4)
        ld      b,(ix-3)
        ld      hl,0
        call    ds_word
        ex      de,hl
        ex      (sp),hl         ; the quotient's high word kept, the low word taken
        ex      de,hl
        call    ds_word
        pop     bc              ; BCDE: the quotient
        bit     2,(ix-5)
        jr      z,dm_quotient
        ex      de,hl
        ld      bc,0            ; BCDE: the remainder
        jr      dm_remainder
dm_zero:
        bit     2,(ix-5)
        jr      nz,dm_remainder ; the dividend is the remainder
        ld      bc,0FFFFh
        ld      d,b
        ld      e,c
dm_quotient:
dm_remainder:
        jp      __lframe_exit

; HL:DE / BC for a remainder HL below the divisor BC: quotient DE, remainder HL. changes: A, F.
; As in the loop above, the complement of each quotient bit shifts into DE; a remainder that
; doubles past 16 bits exceeds any divisor.
ds_word:
        ld      a,16
ds_loop:
        rl      de
        adc     hl,hl
        jr      c,ds_over
        sbc     hl,bc
        jr      nc,ds_next
        add     hl,bc           ; did not go: restored, the carry set for a 0 bit
ds_next:
        dec     a
        jr      nz,ds_loop
        rl      de
        ld      a,d
        cpl
        ld      d,a
        ld      a,e
        cpl
        ld      e,a
        ret
ds_over:
        or      a,a
        sbc     hl,bc           ; the 17th bit takes the borrow
        or      a,a             ; the carry clear for a 1 bit
        jr      ds_next

        endmod
        end
