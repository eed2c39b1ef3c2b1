; Unsigned 16-bit right shift by a variable count.

        module  uishr

        public  __uishr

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

        endmod
        end
