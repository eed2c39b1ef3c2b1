; Signed 16-bit right shift by a variable count.

        module  ishr

        public  __ishr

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

        endmod
        end
