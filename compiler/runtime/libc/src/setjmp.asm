; Non-local jumps. A jmp_buf holds, in this order: the stack pointer at the call of setjmp (it
; points at the return address), the frame pointer IX, the return address and XPC, so that a
; far function's setjmp returns into its own window.

        module  setjmp

        public  _setjmp, _longjmp

; int setjmp(jmp_buf env): keeps the caller's state in env and answers 0.
;   in: HL env. out: HL 0. changes: A, BC, DE, HL, F.
_setjmp:
        ex      de,hl           ; DE = env
        push    ix
        pop     bc              ; BC = IX
        ld      hl,0
        add     hl,sp
        ex      de,hl           ; HL = env, DE = SP
        ld      (hl),e
        inc     hl
        ld      (hl),d
        inc     hl
        ld      (hl),c
        inc     hl
        ld      (hl),b
        inc     hl
        pop     bc              ; the return address
        push    bc
        ld      (hl),c
        inc     hl
        ld      (hl),b
        inc     hl
        ld      a,xpc
        ld      (hl),a
        ld      hl,0
        ret

; void longjmp(jmp_buf env, int value): returns from the setjmp that filled env, with value
; (1 when value is 0).
;   in: HL env, value at (sp+4).
_longjmp:
        ex      de,hl           ; DE = env
        ld      hl,(sp+4)
        ld      a,h
        or      a,l
        jr      nz,longjmp_value
        inc     hl
longjmp_value:
        ld      b,h
        ld      c,l             ; BC = the answer
        ex      de,hl           ; HL = env
        ld      e,(hl)
        inc     hl
        ld      d,(hl)
        inc     hl
        push    de              ; the saved SP
        ld      e,(hl)
        inc     hl
        ld      d,(hl)
        inc     hl
        push    de
        pop     ix
        ld      e,(hl)
        inc     hl
        ld      d,(hl)          ; DE = the return address
        inc     hl
        ld      a,(hl)
        pop     hl
        ld      sp,hl
        ld      xpc,a           ; this code lies in root memory, outside the window
        ex      de,hl
        ex      (sp),hl         ; the return address back in its place
        ld      h,b
        ld      l,c
        ret

        endmod
        end
