; Calls through a function pointer in HL.

        module  callhl

        public  __callhl

; __callhl: calls the function whose address is in HL; the callee returns to our caller.
;   in: HL address, the arguments as for a direct call. changes: what the callee changes.
__callhl:
        jp      (hl)

        endmod
        end
