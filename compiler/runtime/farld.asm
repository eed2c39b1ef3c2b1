; Far (physical) memory: loads of words and longs.

        module  farld

        public  __farld2, __farld4
        extern  __farrdb

; __farld2: the word at the far address.
;   in: BCDE address. out: DE. changes: HL, F. keeps A, BC.
__farld2:
        push    af
        push    bc
        call    __farrdb
        push    af
        call    __farrdb
        ld      d,a
        pop     af
        ld      e,a
        pop     bc
        pop     af
        ret

; __farld4: the long at the far address.
;   in: BCDE address. out: BCDE. changes: HL, F. keeps A.
__farld4:
        push    af
        call    __farrdb
        push    af
        call    __farrdb
        push    af
        call    __farrdb
        push    af
        call    __farrdb
        ld      b,a
        pop     af
        ld      c,a
        pop     af
        ld      d,a
        pop     af
        ld      e,a
        pop     af
        ret

        endmod
        end
