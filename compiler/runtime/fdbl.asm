; Doubling of the multiplication's product and the division's remainder.

        module  fdbl

        public  __facc2, __frem2

; Frame below IX.
XM      equ     -4              ; operand X: mantissa (4 bytes), exponent (2), sign
XE      equ     -6
XS      equ     -7
YM      equ     -11             ; operand Y
YE      equ     -13
YS      equ     -14
ST      equ     -15             ; sticky: bits below the mantissa that are not all zero
RE      equ     -17             ; the result's exponent (2) and sign
RS      equ     -18
ACC     equ     -24             ; 6-byte product or the divisor's work space
CNT     equ     -25
RET     equ     -28             ; return address of fbegin
FRAME   equ     28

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
