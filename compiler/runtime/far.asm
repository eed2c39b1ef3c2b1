; Far (physical) memory: conversion of a logical address to a physical one and loads, stores and
; copies through 20-bit physical addresses. A far address is held in BCDE: DE bits 0-15, C bits
; 16-23 (bits 16-19 count), B not used. Bytes are read with LDP and written by reading the word
; at the address, changing its low byte and writing the word back, so every byte is reached
; exactly, also across a 64K boundary.
;
; Each group of routines is a module of its own, so that a program carries only those it calls
; (the start-up code needs __farst1 alone).

        module  far

        public  __farcvp

SEGSIZE  equ    13h
DATASEG  equ    12h
STACKSEG equ    11h

; __farcvp: the physical address of the logical address in DE, through the memory-management
; unit's current mapping (XPC window from E000h, stack segment, data segment, root segment).
; The null pointer stays 0.
;   in: DE. out: BCDE (B = 0). changes: F. keeps A, HL.
__farcvp:
        push    af
        push    hl
        ld      bc,0
        ld      a,d
        or      a,e
        jr      z,cvp_end
        ld      a,d
        cp      a,0E0h
        jr      c,cvp_seg
        ld      a,xpc
        jr      cvp_add
cvp_seg:
        ioi ld  a,(SEGSIZE)
        ld      l,a             ; high nibble: stack segment start page, low: data segment
        and     a,0F0h
        ld      h,a
        ld      a,d
        and     a,0F0h
        cp      a,h
        jr      c,cvp_data
        ioi ld  a,(STACKSEG)
        jr      cvp_add
cvp_data:
        ld      h,a             ; the address's page, in the high nibble
        ld      a,l
        rlca
        rlca
        rlca
        rlca
        and     a,0F0h
        ld      l,a
        ld      a,h
        cp      a,l
        jr      c,cvp_end       ; root segment: physical = logical
        ioi ld  a,(DATASEG)
cvp_add:
        ld      l,a             ; segment value s: physical = logical + s x 1000h
        ld      h,0
        add     hl,hl
        add     hl,hl
        add     hl,hl
        add     hl,hl
        ld      a,d
        add     a,l
        ld      d,a
        ld      a,h
        adc     a,0
        and     a,0Fh
        ld      c,a
cvp_end:
        pop     hl
        pop     af
        ret

        endmod
        end
