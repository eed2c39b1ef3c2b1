; Calls through a function pointer in DE.

        module  callde

        public  __callde

; __callde: calls the function whose address is in DE; the callee returns to our caller.
;   in: DE address, the arguments as for a direct call (HL, A, BCDE untouched).
;   changes: what the callee changes.
__callde:
        push    de
        ret

        endmod
        end
