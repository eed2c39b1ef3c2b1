; The frame of a function with a large locals area.

        module  fent

        public  __fent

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
