; Packing of a result, for the floating-point routines.

        module  fpack

        public  __fpack

        include "fframe.inc"

; Packs M (BCDE), the exponent at RE, the sign at RS and the sticky byte into the float in
; BCDE: normalises, goes subnormal below the smallest exponent, rounds, and gives infinity
; above the largest. changes: A, HL, F.
__fpack:
        ld      a,b
        or      a,c
        or      a,d
        or      a,e
        jr      nz,fp_norm
        ld      b,(ix+RS)       ; a signed zero
        ret
fp_norm:
        ld      l,(ix+RE)
        ld      h,(ix+RE+1)
fp_norm_loop:
        bit     7,b
        jr      nz,fp_normed
        sla     e
        rl      d
        rl      c
        rl      b
        dec     hl
        jr      fp_norm_loop
fp_normed:
        bit     7,h
        jr      nz,fp_sub
        ld      a,h
        or      a,l
        jr      nz,fp_round
fp_sub:
        srl     b               ; shift right until the exponent is 1, keeping what falls out
        rr      c
        rr      d
        rr      e
        jr      nc,fp_sub_1
        ld      (ix+ST),1
fp_sub_1:
        inc     hl
        ld      a,h
        or      a,a
        jr      nz,fp_sub
        ld      a,l
        cp      a,1
        jr      nz,fp_sub
fp_round:
        ld      a,e
        cp      a,80h
        jr      c,fp_done
        jr      nz,fp_up
        ld      a,(ix+ST)
        or      a,a
        jr      nz,fp_up
        bit     0,d
        jr      z,fp_done
fp_up:
        inc     d
        jr      nz,fp_done
        inc     c
        jr      nz,fp_done
        inc     b
        jr      nz,fp_done
        ld      b,80h
        inc     hl
fp_done:
        ld      a,h             ; exponent 255 or more: infinity
        or      a,a
        jr      nz,fp_inf
        ld      a,l
        cp      a,0FFh
        jr      z,fp_inf
        bit     7,b
        jr      nz,fp_pack
        ld      l,0             ; subnormal
fp_pack:
        ld      e,d
        ld      d,c
        ld      c,b
        res     7,c
        srl     l
        jr      nc,fp_pack_1
        set     7,c
fp_pack_1:
        ld      a,l
        or      a,(ix+RS)
        ld      b,a
        ret
fp_inf:
        ld      a,(ix+RS)
        or      a,7Fh
        ld      b,a
        ld      c,80h
        ld      de,0
        ret

        endmod
        end
