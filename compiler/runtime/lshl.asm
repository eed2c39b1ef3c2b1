; 32-bit left shift by a variable count. Counts above 31 are taken as 32 and give 0.

        module  lshl

        public  __lshl

; __lshl: BCDE := BCDE << A.
;   in: BCDE value, A count. out: BCDE. changes: A, F.
__lshl:
        or      a,a
        ret     z
        cp      a,33
        jr      c,lshl_loop
        ld      a,32
lshl_loop:
        sla     e
        rl      d
        rl      c
        rl      b
        dec     a
        jr      nz,lshl_loop
        ret

        endmod
        end
