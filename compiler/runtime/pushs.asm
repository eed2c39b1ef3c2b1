; Structure arguments: the copy onto the stack.

        module  pushs

        public  __pushs

; __pushs: copies a structure argument onto the stack.
;   in: HL the structure's address, BC its size in bytes (even). out: SP lowered by BC with the
;   copy at SP. changes: BC (0), HL. keeps A, DE and the flags.
; The saved registers and the return address move below the copy first; nothing lives below SP.
__pushs:
        push    af
        push    de
        push    hl              ; F: source, DE, AF, return address
        ld      hl,0
        add     hl,sp
        ld      d,h
        ld      e,l
        or      a,a
        sbc     hl,bc           ; the new base, BC below F
        ld      sp,hl
        ex      de,hl           ; HL = F, DE = the new base
        push    bc
        ld      bc,8
        ldir                    ; DE: where the copy goes, just above the moved words
        pop     bc
        pop     hl              ; the source
        ld      a,b
        or      a,c
        jr      z,pushs_end
        ldir
pushs_end:
        pop     de
        pop     af
        ret

        endmod
        end
