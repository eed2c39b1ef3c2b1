; Far (physical) memory: the byte store; the word at the address is read and written back
; with its low byte changed.

        module  farst1

        public  __farst1

; __farst1: stores a byte at the far address.
;   in: A value, BCDE address. out: -. changes: F. keeps A, BC, DE, HL, IY.
__farst1:
        push    iy
        push    hl
        push    af
        ex      de,hl
        ld      iy,hl
        ex      de,hl
        ld      a,c
        ldp     hl,(iy)
        ex      (sp),hl         ; H = the value, (sp) = the word
        ld      a,h
        pop     hl
        ld      l,a
        ld      a,c
        ldp     (iy),hl
        ld      a,l
        pop     hl
        pop     iy
        ret

        endmod
        end
