; Far (physical) memory: stores of words and longs.

        module  farst

        public  __farst2, __farst4p, __farst4d
        extern  __farst1, __farinc

; __farst2: stores a word at the far address.
;   in: HL value, BCDE address. out: -. changes: F. keeps A, BC, DE, HL.
__farst2:
        push    af
        push    bc
        push    de
        ld      a,l
        call    __farst1
        call    __farinc
        ld      a,h
        call    __farst1
        pop     de
        pop     bc
        pop     af
        ret

; __farst4p: stores a pushed long at the far address.
;   in: pushed value (sp+2 low word, sp+4 high word), BCDE address. out: BCDE the value.
;   changes: F. keeps A, HL; removes the pushed value.
__farst4p:
        push    af
        push    hl              ; hl(0) af(2) return(4) low(6) high(8)
        ld      hl,(sp+6)
        ld      a,l
        call    __farst1
        call    __farinc
        ld      a,h
        call    __farst1
        call    __farinc
        ld      hl,(sp+8)
        ld      a,l
        call    __farst1
        call    __farinc
        ld      a,h
        call    __farst1
        ld      b,h
        ld      c,l
        ld      hl,(sp+6)
        ex      de,hl
        pop     hl
        pop     af
; Returns past the 4 bytes pushed before the call; changes nothing.
drop4:
        push    hl
        ld      hl,(sp+2)
        ld      (sp+6),hl
        pop     hl
        inc     sp
        inc     sp
        inc     sp
        inc     sp
        ret

; __farst4d: stores the long in BCDE at a pushed far address.
;   in: BCDE value, pushed address (sp+2 low word, sp+4 high word). out: BCDE the value.
;   changes: F. keeps A, HL; removes the pushed address.
__farst4d:
        push    hl
        push    bc
        push    de              ; de(0) bc(2) hl(4) return(6) low(8) high(10)
        ld      hl,(sp+8)
        ex      de,hl
        ld      hl,(sp+10)
        ld      b,h
        ld      c,l
        call    __farst4p
        pop     hl
        jr      drop4

        endmod
        end
