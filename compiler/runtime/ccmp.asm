; Signed 8-bit comparison.

        module  ccmp

        public  __ccmp

; __ccmp: signed comparison of A (left) with L (right).
;   in: A, L. out: Z set when equal, C set when left < right. changes: F only.
__ccmp:
        bit     7,a
        jr      nz,ccmp_neg
        bit     7,l
        jr      nz,ccmp_greater
ccmp_same:
        cp      a,l
        ret
ccmp_neg:
        bit     7,l
        jr      nz,ccmp_same
        bit     7,a
        scf
        ret

ccmp_greater:
        scf
        ccf
        ret

        endmod
        end
