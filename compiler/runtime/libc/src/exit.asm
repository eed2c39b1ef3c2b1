; The end of the program: exit and abort end it as a return from main does, at the start-up
; code's exit (where a debugger or a test finds the status in HL).

        module  exit

        public  _exit, _abort
        extern  __cstart_exit

; void exit(int status). in: HL status.
_exit:
        jp      __cstart_exit

; void abort(void): ends with the status 3.
_abort:
        ld      hl,3
        jp      __cstart_exit

        endmod
        end
