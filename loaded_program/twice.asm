        public _twice
_twice::
        add hl,hl
        ret
        end
