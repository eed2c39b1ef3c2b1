; C program start-up 1.70: maps RAM, sets up the stack, clears the uninitialised data (FARBSS,
; the far uninitialised data, too), gives the initialised data its values and runs main. Assemble
; with STACK_SIZE defined (bytes; 512 when not given) and HEAP_SIZE (the bytes that malloc
; allocates from; 2048 when not given, 0 for no heap).
;
; Segments, in the order a located program places them: CODE, CONST, DATA (the initial values of
; the initialised data, in ROM with the code), FARCODE and FARCONST (the far constants, in ROM
; too), BSS and BSSZ (cleared), IDATA, STACK and FARBSS
; (cleared through its physical addresses). The link clause (IDATA<DATA) makes IDATA the place
; in RAM where DATA runs: every reference to DATA gets IDATA's addresses, while DATA's bytes stay
; in the image where DATA is located; this code copies them into IDATA. Without that clause IDATA
; is empty, DATA runs where the image put it, and nothing is copied.
;
; RAM is mapped as the link placed it: BSS, the lowest of the RAM segments, up to the end of the
; stack lie in one mapping of logical onto physical addresses (the segment layout of a new project
; puts the stack's logical end DFFFh at the physical end of RAM). This code makes the
; memory-management unit's data segment carry that mapping from BSS's 4K page up to E000h, so
; that what the program reaches through logical addresses is where the link said, and physical
; (far) addresses of its data agree. A RAM laid out at the same logical and physical addresses
; leaves the mapping as it is. The link fails when the mapping is no whole number of 4K pages or
; when the data segment would hide code reached through root addresses or the initialised data's
; bytes in ROM.
;
; Publics:
;   __cstart            the program's entry point.
;   __cstart_exit       where the program stays once main has returned, with main's result in
;                       HL: a debugger or a test stops here.
;   __stack_overflow    where the program stays when the stack check (__chk_stack) finds the
;                       stack overrun.
;   __stack_limit       the lowest address of the stack area.
;   __heap_start, __heap_end   the heap: HEAP_SIZE bytes right below the stack, in segment
;                       STACK (not cleared).
;
; For the Rabbit 4000 and 5000 boards assemble with BOARD_CONFIG defined: the project folder's
; BoardConfig.inc (the board's constants, __BOARD_ID first; the debugger writes it for the board
; chosen or found) is included, and the program image gets the mark that Load and Flash program
; check on these boards: at offset 100h of the image the 32-bit value 6943F4BBh and the 16-bit
; board ID, both low byte first. The image begins with segment CODE, and this module must come
; first in it (the link fails otherwise); its entry jumps over the mark.

        module  cstart

        public  __cstart, __cstart_exit, __stack_overflow, __stack_limit
        public  __heap_start, __heap_end
        extern  $main

        ifdef   BOARD_CONFIG
        include "BoardConfig.inc"
        endif

        ifndef  STACK_SIZE
STACK_SIZE equ  512
        endif
        ifndef  HEAP_SIZE
HEAP_SIZE equ   2048
        endif

STACKSEG equ    11h
DATASEG  equ    12h
SEGSIZE  equ    13h

        defseg  CONST, class = DATA
        defseg  BSSZ, class = DATA
        defseg  IDATA, class = DATA
        defseg  STACK, class = STACK
        defseg  FARCODE
        defseg  FARCONST, class = DATA
        defseg  FARBSS, class = DATA

        seg     CONST
        seg     FARCODE
        seg     FARCONST
        seg     FARBSS
        dseg
        bseg
        seg     BSSZ
        seg     IDATA

        seg     STACK
__heap_start:
        ds      HEAP_SIZE
__heap_end:
__stack_limit:
        ds      STACK_SIZE
stack_top:

        cseg
__cstart:
        ifdef   BOARD_CONFIG
        jp      cstart_run
        ds      100h - 3
image_mark:
        dw      0F4BBh, 6943h
        dw      __BOARD_ID
        erriffalse image_mark == (sgst CODE) + 100h, The start-up module must come first in segment CODE - the image mark belongs at offset 100h of the image
cstart_run:
        endif
        erriffalse (((phys __stack_limit) - __stack_limit) & 0FFFh) == 0, The logical and physical addresses of RAM must differ by whole 4K pages
        erriffalse ((phys __stack_limit) == __stack_limit) || (((sgst DATA) + (sgsz DATA) <= ((sgst BSS) & 0F000h)) && ((sgst FARCODE) + (sgsz FARCODE) <= ((sgst BSS) & 0F000h))), The data segment of RAM would hide code or initialised data in ROM - BSS must start in a 4K page above them
        ld      a,((phys __stack_limit) - __stack_limit) >> 12
        ioi ld  (DATASEG),a
        ioi ld  (STACKSEG),a
        ld      a,0E0h | ((sgst BSS) >> 12)
        ioi ld  (SEGSIZE),a
        ld      sp,stack_top
        ld      hl,sgst BSS
        ld      bc,sgsz BSS
        call    clear
        ld      hl,sgst BSSZ
        ld      bc,sgsz BSSZ
        call    clear
        ld      de,word (sgat FARBSS)   ; the far uninitialised data, through physical addresses
        ld      c,(sgat FARBSS) >> 16
        ld      hl,word (sgsz FARBSS)
        ld      b,(sgsz FARBSS) >> 16
        call    clear_far
        ld      bc,sgsz IDATA
        ld      a,b
        or      a,c
        jr      z,no_copy
        ld      hl,sgst DATA            ; where DATA's bytes lie
        ld      de,sgst IDATA           ; where DATA runs
        ldir
no_copy:
        lcall   $main                   ; main is always far: its far entry, with lcall
__cstart_exit:
        jr      __cstart_exit
__stack_overflow:
        jr      __stack_overflow

; Clears BC bytes from HL on. changes: A, BC, DE, HL, F.
clear:
        ld      a,b
        or      a,c
        ret     z
        ld      (hl),0
        dec     bc
        ld      a,b
        or      a,c
        ret     z
        ld      d,h
        ld      e,l
        inc     de
        ldir
        ret

; Clears B:HL bytes from the physical address C:DE on, one byte at a time so that every byte is
; reached exactly, also across a 64K boundary: the word at the address is read and written back
; with its low byte 0. The store is done here rather than by the library's far store so that a
; program without far data links none of the far routines. changes: A, BC, DE, HL, IY, F.
clear_far:
        ld      a,b
        or      a,h
        or      a,l
        ret     z
        push    hl
        ex      de,hl
        ld      iy,hl
        ex      de,hl
        ld      a,c
        ldp     hl,(iy)
        ld      l,0
        ldp     (iy),hl
        pop     hl
        inc     de
        ld      a,d
        or      a,e
        jr      nz,clear_far_count
        inc     c
clear_far_count:
        ld      a,h
        or      a,l
        jr      nz,clear_far_low
        dec     b
clear_far_low:
        dec     hl
        jr      clear_far

        endmod
        end     __cstart
