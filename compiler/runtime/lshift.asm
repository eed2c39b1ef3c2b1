; 32-bit shifts by a variable count. Counts above 31 are taken as 32: a left shift or an
; unsigned right shift then gives 0, a signed right shift fills with the sign.

        module  lshift

        public  __lshl, __lshr, __ulshr

; __lshl: BCDE := BCDE << A.
;   in: BCDE value, A count. out: BCDE. changes: A, F.
__lshl:
        call    lcount
        ret     z
lshl_loop:
        sla     e
        rl      d
        rl      c
        rl      b
        dec     a
        jr      nz,lshl_loop
        ret

; __lshr: signed BCDE := BCDE >> A.
;   in: BCDE value, A count. out: BCDE. changes: A, F.
__lshr:
        call    lcount
        ret     z
lshr_loop:
        sra     b
        rr      c
        rr      d
        rr      e
        dec     a
        jr      nz,lshr_loop
        ret

; __ulshr: unsigned BCDE := BCDE >> A.
;   in: BCDE value, A count. out: BCDE. changes: A, F.
__ulshr:
        call    lcount
        ret     z
ulshr_loop:
        srl     b
        rr      c
        rr      d
        rr      e
        dec     a
        jr      nz,ulshr_loop
        ret

; A := min(A, 32); Z set when it is 0.
lcount:
        cp      a,33
        jr      c,lcount_1
        ld      a,32
lcount_1:
        or      a,a
        ret

        endmod
        end
