; Calls through function pointers, structure arguments and large frames.

        module  call

        public  __callhl, __callde, __pushs, __fent

; __callhl: calls the function whose address is in HL; the callee returns to our caller.
;   in: HL address, the arguments as for a direct call. changes: what the callee changes.
__callhl:
        jp      (hl)

; __callde: calls the function whose address is in DE; the callee returns to our caller.
;   in: DE address, the arguments as for a direct call (HL, A, BCDE untouched).
;   changes: what the callee changes.
__callde:
        push    de
        ret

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

; __fent: builds the frame of a function with a large locals area, as the inline prologue
; (push ix, ld ix,0, add ix,sp, locals reserved) would.
;   in: HL minus the locals size (at most -2). out: IX the frame, SP below the locals.
;   changes: HL, F. keeps A, BC, DE.
__fent:
        ex      (sp),hl         ; (sp) = minus the size, HL = return address
        push    hl
        ld      hl,(sp+2)
        ld      (sp+2),ix       ; the caller's IX, where the frame points
        ld      ix,0
        add     ix,sp
        inc     ix
        inc     ix
        add     hl,sp
        inc     hl
        inc     hl              ; IX minus the size
        ld      sp,hl           ; the return address at ix-2 stays above SP
        ld      hl,(ix-2)
        jp      (hl)

        endmod
        end
