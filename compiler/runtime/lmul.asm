; 32-bit multiplication: the low 32 bits of the product, the same for signed and unsigned
; operands. Built on the processor's signed 16 x 16 multiply, corrected to unsigned for the low
; product.

        module  lmul

        public  __ulmlt
        extern  __lframe_exit

; __ulmlt: BCDE := pushed * BCDE.
;   in: pushed operand (sp+2 low word, sp+4 high word), BCDE. out: BCDE.
;   changes: A, HL, F; removes the pushed operand. keeps IX.
__ulmlt:
        push    ix
        ld      ix,0
        add     ix,sp           ; ix+4 pushed low word, ix+6 pushed high word
        push    bc              ; ix-2: right high word
        push    de              ; ix-4: right low word
        ld      c,(ix+6)
        ld      b,(ix+7)
        mul                     ; left high x right low: only the low word counts
        push    bc              ; ix-6
        ld      c,(ix+4)
        ld      b,(ix+5)
        ld      e,(ix-2)
        ld      d,(ix-1)
        mul                     ; left low x right high
        ld      l,(ix-6)
        ld      h,(ix-5)
        add     hl,bc
        push    hl              ; ix-8: sum of the cross products (low words)
        ld      c,(ix+4)
        ld      b,(ix+5)
        ld      e,(ix-4)
        ld      d,(ix-3)
        mul                     ; HL:BC = signed low x low
        bit     7,(ix+5)        ; unsigned = signed + 2^16 x (a15 ? b : 0) + 2^16 x (b15 ? a : 0)
        jr      z,lmul_1
        add     hl,de
lmul_1:
        bit     7,d
        jr      z,lmul_2
        ld      e,(ix+4)
        ld      d,(ix+5)
        add     hl,de
lmul_2:
        ld      e,(ix-8)
        ld      d,(ix-7)
        add     hl,de
        ld      d,b
        ld      e,c
        ld      b,h
        ld      c,l
        jp      __lframe_exit

        endmod
        end
