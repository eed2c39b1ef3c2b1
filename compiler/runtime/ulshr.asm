; 32-bit unsigned right shift by a variable count. Counts above 31 are taken as 32 and give 0.

        module  ulshr

        public  __ulshr

; __ulshr: unsigned BCDE := BCDE >> A.
;   in: BCDE value, A count. out: BCDE. changes: A, F.
__ulshr:
        or      a,a
        ret     z
        cp      a,33
        jr      c,ulshr_loop
        ld      a,32
ulshr_loop:
        srl     b
        rr      c
        rr      d
        rr      e
        dec     a
        jr      nz,ulshr_loop
        ret

        endmod
        end
