; Floating-point equality.

        module  fequ

        public  __fequ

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

        endmod
        end
