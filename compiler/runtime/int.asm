; 8- and 16-bit integer routines of the run-time library: division with remainder, right shifts
; by a variable count and signed comparisons. IX, IY and the alternate registers are never
; touched. Division truncates toward zero and the remainder takes the sign of the dividend; a
; divisor of 0 gives an all-ones quotient magnitude and the dividend as remainder.

        module  int

        public  __idiv, __uidiv, __cdiv, __ucdiv
        public  __ishr, __uishr, __icmp, __ccmp

; __uidiv: unsigned HL / DE.
;   in: HL dividend, DE divisor. out: HL quotient, DE remainder.
;   changes: A, F. keeps BC.
__uidiv:
        push    bc
        call    udiv16
        pop     bc
        ret

; __idiv: signed HL / DE.
;   in: HL dividend, DE divisor. out: HL quotient, DE remainder.
;   changes: A, F. keeps BC.
__idiv:
        push    bc
        ld      a,h
        xor     a,d
        ld      b,a             ; bit 7: the quotient is negative
        ld      c,h             ; bit 7: the remainder is negative
        push    bc
        bit     7,h
        jr      z,idiv_0
        call    neghl
idiv_0:
        bit     7,d
        jr      z,idiv_1
        ex      de,hl
        call    neghl
        ex      de,hl
idiv_1:
        call    udiv16
        pop     bc
        bit     7,b
        jr      z,idiv_3
        call    neghl
idiv_3:
        bit     7,c
        jr      z,idiv_2
        ex      de,hl
        call    neghl
        ex      de,hl
idiv_2:
        pop     bc
        ret

; HL := -HL. changes: A, F.
neghl:
        xor     a,a
        sub     a,l
        ld      l,a
        ld      a,0
        sbc     a,h
        ld      h,a
        ret

; Unsigned HL / DE: quotient HL, remainder DE. changes: A, BC, F.
udiv16:
        ld      b,h
        ld      c,l             ; BC: dividend, shifted out while the quotient shifts in
        ld      hl,0            ; remainder
        ld      a,16
udiv16_loop:
        sla     c
        rl      b
        adc     hl,hl
        jr      c,udiv16_force  ; a 17-bit remainder exceeds any divisor
        sbc     hl,de
        jr      nc,udiv16_one
        add     hl,de
        jr      udiv16_next
udiv16_force:
        or      a,a
        sbc     hl,de
udiv16_one:
        inc     c
udiv16_next:
        dec     a
        jr      nz,udiv16_loop
        ex      de,hl
        ld      h,b
        ld      l,c
        ret

; __ucdiv: unsigned L / A.
;   in: L dividend, A divisor. out: A quotient, L remainder.
;   changes: H, F. keeps BC, DE.
__ucdiv:
        push    bc
        call    udiv8
        pop     bc
        ret

; __cdiv: signed L / A.
;   in: L dividend, A divisor. out: A quotient, L remainder.
;   changes: H, F. keeps BC, DE.
__cdiv:
        push    bc
        ld      c,a
        xor     a,l
        ld      b,a             ; bit 7: the quotient is negative
        ld      h,l             ; bit 7: the remainder is negative
        push    hl
        ld      a,l
        bit     7,a
        jr      z,cdiv_1
        neg
        ld      l,a
cdiv_1:
        ld      a,c
        bit     7,a
        jr      z,cdiv_2
        neg
cdiv_2:
        push    bc
        call    udiv8
        pop     bc
        bit     7,b
        jr      z,cdiv_3
        neg
cdiv_3:
        ld      c,a
        pop     af              ; A: the dividend's high byte copy, for its sign
        bit     7,a
        ld      a,l
        jr      z,cdiv_4
        neg
        ld      l,a
cdiv_4:
        ld      a,c
        pop     bc
        ret

; Unsigned L / A: quotient A, remainder L. changes: BC, H, F.
udiv8:
        ld      c,a
        ld      h,0
        ld      b,8
udiv8_loop:
        sla     l
        rl      h
        jr      c,udiv8_force
        ld      a,h
        sub     a,c
        jr      c,udiv8_next
        ld      h,a
        inc     l
        jr      udiv8_next
udiv8_force:
        ld      a,h
        sub     a,c
        ld      h,a
        inc     l
udiv8_next:
        djnz    udiv8_loop
        ld      a,l
        ld      l,h
        ret

; __ishr: signed HL >> A. Counts above 15 fill with the sign.
;   in: HL value, A count. out: HL. changes: A, F. keeps BC, DE.
__ishr:
        or      a,a
        ret     z
        cp      a,16
        jr      c,ishr_loop
        ld      a,16
ishr_loop:
        sra     h
        rr      l
        dec     a
        jr      nz,ishr_loop
        ret

; __uishr: unsigned HL >> A. Counts above 15 give 0.
;   in: HL value, A count. out: HL. changes: A, F. keeps BC, DE.
__uishr:
        or      a,a
        ret     z
        cp      a,16
        jr      c,uishr_loop
        ld      a,16
uishr_loop:
        srl     h
        rr      l
        dec     a
        jr      nz,uishr_loop
        ret

; __icmp: signed comparison of HL (left) with DE (right).
;   in: HL, DE. out: flags as an unsigned comparison would leave them for the signed order:
;   Z set when equal, C set when left < right. changes: F only.
__icmp:
        bit     7,h
        jr      nz,icmp_neg
        bit     7,d
        jr      nz,cmp_greater  ; Z is clear: D's sign bit is set
icmp_same:
        push    hl
        or      a,a
        sbc     hl,de
        pop     hl
        ret
icmp_neg:
        bit     7,d
        jr      nz,icmp_same
        bit     7,h             ; clears Z
        scf
        ret
cmp_greater:
        scf
        ccf
        ret

; __ccmp: signed comparison of A (left) with L (right).
;   in: A, L. out: Z set when equal, C set when left < right. changes: F only.
__ccmp:
        bit     7,a
        jr      nz,ccmp_neg
        bit     7,l
        jr      nz,cmp_greater
ccmp_same:
        cp      a,l
        ret
ccmp_neg:
        bit     7,l
        jr      nz,ccmp_same
        bit     7,a
        scf
        ret

        endmod
        end
