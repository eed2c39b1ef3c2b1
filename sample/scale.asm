; Integer helpers in assembler, called as the project's C code calls its functions: far, the
; argument on the stack above the three bytes of the far return address, the result in HL.
        .defseg FARCODE
        .seg    FARCODE

$twice::
        ld      hl,(sp+3)
        add     hl,hl
        lret

$negate::
        ld      hl,(sp+3)
        ex      de,hl
        ld      hl,0
        or      a
        sbc     hl,de
        lret

        end
