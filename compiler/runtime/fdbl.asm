; Doubling of the multiplication's product and the division's remainder.

        module  fdbl

        public  __facc2, __frem2

        include "fframe.inc"

; Doubles the 6-byte product. changes: F.
__facc2:
        call    __frem2
        rl      (ix+ACC+4)
        rl      (ix+ACC+5)
        ret

; Doubles the division's remainder. changes: F.
__frem2:
        sla     (ix+ACC)
        rl      (ix+ACC+1)
        rl      (ix+ACC+2)
        rl      (ix+ACC+3)
        ret

        endmod
        end
