; Far (physical) memory: copies between far addresses.

        module  farcopy

        public  __farcopy, __farcopyr
        extern  __farst1, __farrdb, __farinc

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
        call    __farrdb
        ld      (ix-8),e
        ld      (ix-7),d
        ld      (ix-6),c
        ld      e,(ix-12)
        ld      d,(ix-11)
        ld      c,(ix-10)
        call    __farst1
        call    __farinc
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
