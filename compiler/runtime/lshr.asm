; 32-bit signed right shift by a variable count. Counts above 31 are taken as 32 and fill
; with the sign.

        module  lshr

        public  __lshr

; __lshr: signed BCDE := BCDE >> A.
;   in: BCDE value, A count. out: BCDE. changes: A, F.
__lshr:
        or      a,a
        ret     z
        cp      a,33
        jr      c,lshr_loop
        ld      a,32
lshr_loop:
        sra     b
        rr      c
        rr      d
        rr      e
        dec     a
        jr      nz,lshr_loop
        ret

        endmod
        end
