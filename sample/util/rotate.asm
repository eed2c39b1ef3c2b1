; rotate_left(value), a far function as the library's C code: the 16 bits turned left by four
; places, the bits shifted out coming back at bit 0.
        .defseg FARCODE
        .seg    FARCODE

$rotate_left::
        ld      hl,(sp+3)
        ld      b,4
rotate_step:
        add     hl,hl
        jr      nc,rotate_next
        inc     l
rotate_next:
        djnz    rotate_step
        lret

        end
