; Far (physical) memory: reading one byte and stepping a far address, for the far loads and
; copies.

        module  farbyte

        public  __farrdb, __farinc

; A := the byte at C:DE; C:DE := C:DE + 1. changes: HL, F.
__farrdb:
        ld      h,d
        ld      l,e
        ld      a,c
        ldp     hl,(hl)
        ld      a,l
        ; falls into the increment
; C:DE := C:DE + 1. changes: F.
__farinc:
        inc     e
        ret     nz
        inc     d
        ret     nz
        inc     c
        ret

        endmod
        end
