; Far (physical) memory: conversion of a logical address to a physical one and loads, stores and
; copies through 20-bit physical addresses. A far address is held in BCDE: DE bits 0-15, C bits
; 16-23 (bits 16-19 count), B not used. Bytes are read with LDP and written by reading the word
; at the address, changing its low byte and writing the word back, so every byte is reached
; exactly, also across a 64K boundary.

        module  far

        public  __farcvp, __farld2, __farld4
        public  __farst1, __farst2, __farst4p, __farst4d, __farcopy, __farcopyr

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

; A := the byte at C:DE; C:DE := C:DE + 1. changes: HL, F.
rdbyte:
        ld      h,d
        ld      l,e
        ld      a,c
        ldp     hl,(hl)
        ld      a,l
        ; fall into the increment
; C:DE := C:DE + 1. changes: F.
nextaddr:
        inc     e
        ret     nz
        inc     d
        ret     nz
        inc     c
        ret

; __farld2: the word at the far address.
;   in: BCDE address. out: DE. changes: HL, F. keeps A, BC.
__farld2:
        push    af
        push    bc
        call    rdbyte
        push    af
        call    rdbyte
        ld      d,a
        pop     af
        ld      e,a
        pop     bc
        pop     af
        ret

; __farld4: the long at the far address.
;   in: BCDE address. out: BCDE. changes: HL, F. keeps A.
__farld4:
        push    af
        call    rdbyte
        push    af
        call    rdbyte
        push    af
        call    rdbyte
        push    af
        call    rdbyte
        ld      b,a
        pop     af
        ld      c,a
        pop     af
        ld      d,a
        pop     af
        ld      e,a
        pop     af
        ret

; __farst1: stores a byte at the far address.
;   in: A value, BCDE address. out: -. changes: F. keeps A, BC, DE, HL, IY.
__farst1:
        push    iy
        push    hl
        push    af
        ex      de,hl
        ld      iy,hl
        ex      de,hl
        ld      a,c
        ldp     hl,(iy)
        ex      (sp),hl         ; H = the value, (sp) = the word
        ld      a,h
        pop     hl
        ld      l,a
        ld      a,c
        ldp     (iy),hl
        ld      a,l
        pop     hl
        pop     iy
        ret

; __farst2: stores a word at the far address.
;   in: HL value, BCDE address. out: -. changes: F. keeps A, BC, DE, HL.
__farst2:
        push    af
        push    bc
        push    de
        ld      a,l
        call    __farst1
        call    nextaddr
        ld      a,h
        call    __farst1
        pop     de
        pop     bc
        pop     af
        ret

; __farst4p: stores a pushed long at the far address.
;   in: pushed value (sp+2 low word, sp+4 high word), BCDE address. out: BCDE the value.
;   changes: F. keeps A, HL; removes the pushed value.
__farst4p:
        push    af
        push    hl              ; hl(0) af(2) return(4) low(6) high(8)
        ld      hl,(sp+6)
        ld      a,l
        call    __farst1
        call    nextaddr
        ld      a,h
        call    __farst1
        call    nextaddr
        ld      hl,(sp+8)
        ld      a,l
        call    __farst1
        call    nextaddr
        ld      a,h
        call    __farst1
        ld      b,h
        ld      c,l
        ld      hl,(sp+6)
        ex      de,hl
        pop     hl
        pop     af
; Returns past the 4 bytes pushed before the call; changes nothing.
drop4:
        push    hl
        ld      hl,(sp+2)
        ld      (sp+6),hl
        pop     hl
        inc     sp
        inc     sp
        inc     sp
        inc     sp
        ret

; __farst4d: stores the long in BCDE at a pushed far address.
;   in: BCDE value, pushed address (sp+2 low word, sp+4 high word). out: BCDE the value.
;   changes: F. keeps A, HL; removes the pushed address.
__farst4d:
        push    hl
        push    bc
        push    de              ; de(0) bc(2) hl(4) return(6) low(8) high(10)
        ld      hl,(sp+8)
        ex      de,hl
        ld      hl,(sp+10)
        ld      b,h
        ld      c,l
        call    __farst4p
        pop     hl
        jr      drop4

; __farcopy: copies HL bytes from the far address in BCDE to the pushed far address.
; __farcopyr: copies HL bytes from the pushed far address to the far address in BCDE.
;   in: HL size (0 stands for 65536), BCDE and the pushed address (sp+2 low word, sp+4 high).
;   out: BCDE the destination address. changes: HL, F. keeps A; the caller removes the pushed
;   address.
__farcopy:
        push    ix
        ld      ix,0
        add     ix,sp           ; ix+4 pushed low word, ix+6 pushed high word
        push    af              ; ix-2
        push    hl              ; ix-4: count
        push    bc
        push    de              ; ix-8: source
        ld      l,(ix+6)
        ld      h,(ix+7)
        push    hl
        ld      l,(ix+4)
        ld      h,(ix+5)
        push    hl              ; ix-12: destination
        ld      l,(ix+6)
        ld      h,(ix+7)
        push    hl
        ld      l,(ix+4)
        ld      h,(ix+5)
        push    hl              ; ix-16: the destination to return
        jr      copy_loop
__farcopyr:
        push    ix
        ld      ix,0
        add     ix,sp
        push    af
        push    hl
        ld      l,(ix+6)
        ld      h,(ix+7)
        push    hl
        ld      l,(ix+4)
        ld      h,(ix+5)
        push    hl              ; ix-8: source
        push    bc
        push    de              ; ix-12: destination
        push    bc
        push    de              ; ix-16: the destination to return
copy_loop:
        ld      e,(ix-8)
        ld      d,(ix-7)
        ld      c,(ix-6)
        call    rdbyte
        ld      (ix-8),e
        ld      (ix-7),d
        ld      (ix-6),c
        ld      e,(ix-12)
        ld      d,(ix-11)
        ld      c,(ix-10)
        call    __farst1
        call    nextaddr
        ld      (ix-12),e
        ld      (ix-11),d
        ld      (ix-10),c
        ld      l,(ix-4)
        ld      h,(ix-3)
        dec     hl
        ld      (ix-4),l
        ld      (ix-3),h
        ld      a,h
        or      a,l
        jr      nz,copy_loop
        ld      e,(ix-16)
        ld      d,(ix-15)
        ld      c,(ix-14)
        ld      b,(ix-13)
        ld      a,(ix-1)
        ld      sp,ix
        pop     ix
        ret

        endmod
        end
