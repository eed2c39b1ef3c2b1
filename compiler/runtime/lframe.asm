; The ends of the 32-bit and floating-point routines that take a pushed operand.
; 32-bit integer routines take one operand in BCDE (DE low word, BC high word) and the other
; pushed before the call (low word nearest the return address) and remove the pushed one. IX, IY
; and the alternate registers are never touched.

        module  lframe

        public  __lframe_exit, __ldrop4

; __lframe_exit: the end of a library routine that set IX to a frame over its saved IX (push ix,
; ld ix,0, add ix,sp) above a pushed 4-byte operand: drops the frame and the operand and
; returns, BCDE and the flags untouched. Internal to the library. changes: HL; IX restored.
__lframe_exit:
        ld      sp,ix
        pop     ix
; Ends a two-operand routine: returns past the pushed operand, flags and BCDE untouched.
; changes: HL.
__ldrop4:
        pop     hl
        inc     sp
        inc     sp
        inc     sp
        inc     sp
        jp      (hl)

        endmod
        end
