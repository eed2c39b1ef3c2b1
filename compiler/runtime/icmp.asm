; Signed 16-bit comparison.

        module  icmp

        public  __icmp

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

        endmod
        end
