	.objcmt	PelcorRabbit Quenby Advanced Globally Optimizing Compiler  Version 2.20.02
	.objcmt	C compiler for Rabbit 2000 and Rabbit 3000 targets
	.debug	p 5
	.debug	N '/work/wt/12a/c89.wide_characters_and_strings/wide_characters_and_strings.c' 21 16 2 27 12 46
	.debug	i '/work/wt/12a/c89.wide_characters_and_strings/corpus.h' 21 16 2 27 12 46
	.cseg
_corpus_byte::
	.debug	{ _corpus_byte 0 69 @4 @5
@4:
	push	ix
	ld	ix,0
	add	ix,sp
	ld	hl,(_result_count)
	ld	de,0x400
	or	a,a
	sbc	hl,de
	jr	nc,@8
	ld	hl,_results
	ld	de,(_result_count)
	add	hl,de
	ld	a,(ix+5)
	ld	(hl),a
	ld	hl,(_result_count)
	inc	hl
	ld	(_result_count),hl
	jr	@11
@8:
	ld	a,0x1
	ld	(_result_overflow),a
@11:
@2:
	.debug	} @5 76

@6	equ	0
	pop	ix
	ret
@7	equ	2
@5:
_corpus_r16::
	.debug	{ _corpus_r16 0 79 @17 @18
@17:
	push	ix
	ld	ix,0
	add	ix,sp
	ld	hl,(ix+4)
	ld	h,0
	ld	a,l
	push	af
	call	_corpus_byte
	pop	hl
	ld	hl,(ix+4)
	ld	l,h
	ld	h,0
	ld	a,l
	push	af
	call	_corpus_byte
	pop	hl
@15:
	.debug	} @18 82

@19	equ	0
	pop	ix
	ret
@20	equ	2
@18:
_corpus_r32::
	.debug	{ _corpus_r32 0 85 @24 @25
@24:
	push	ix
	ld	ix,0
	add	ix,sp
	ld	hl,(ix+6)
	ld	bc,hl
	ld	hl,(ix+4)
	ex	de,hl
	push	bc
	push	de
	ld	de,0xffff
	ld	bc,0
	call	__land##
	push	de
	ex	de,hl
	call	_corpus_r16
	pop	hl
	ld	hl,(ix+6)
	ld	bc,hl
	ld	hl,(ix+4)
	ex	de,hl
	ld	e,c
	ld	d,b
	ld	c,0
	ld	b,0
	push	de
	ex	de,hl
	call	_corpus_r16
	pop	hl
@22:
	.debug	} @25 88

@26	equ	0
	pop	ix
	ret
@27	equ	2
@25:
_corpus_rf::
	.debug	{ _corpus_rf 0 96 @31 @32
@31:
	push	ix
	ld	ix,0
	add	ix,sp
	add	sp,-4
	ld	hl,(ix+6)
	ld	bc,hl
	ld	hl,(ix+4)
	ex	de,hl
	ld	hl,bc
	ld	(ix-2),hl
	ex	de,hl
	ld	(ix-4),hl
	ex	de,hl
	ld	hl,(ix-2)
	ld	bc,hl
	ld	hl,(ix-4)
	ex	de,hl
	push	bc
	push	de
	call	_corpus_r32
	add	sp,4
@29:
	.debug	} @32 100

@33	equ	4
	ld	sp,ix
	pop	ix
	ret
@34	equ	6
@32:
	.dseg
_ws::
	.db	"a",0,"b",0,"c",0,0,0
	.debug	G _ws 0 0
_ws2::
	.db	"x",0,"y",0,0,0
	.debug	G _ws2 0 0
_wp::
	.dw	@35
	.debug	G _wp 0 0
	.defseg	FARCODE
	.seg	FARCODE
$main::
	.debug	{ $main 0 6 @39 @40
@39:
	push	ix
	ld	ix,0
	add	ix,sp
	add	sp,-2
	ld	hl,@35+8
	ld	(ix-2),hl
	ld	hl,0x61
	push	hl
	call	_corpus_r16
	pop	hl
	ld	hl,0x1234
	push	hl
	call	_corpus_r16
	pop	hl
	ld	hl,0x1
	push	hl
	call	_corpus_r16
	pop	hl
	ld	hl,0x2
	push	hl
	call	_corpus_r16
	pop	hl
	ld	hl,0x8
	push	hl
	call	_corpus_r16
	pop	hl
	ld	hl,0x8
	push	hl
	call	_corpus_r16
	pop	hl
	ld	hl,(_ws+2)
	push	hl
	call	_corpus_r16
	pop	hl
	ld	hl,(_ws+6)
	push	hl
	call	_corpus_r16
	pop	hl
	ld	hl,(_ws2+4)
	push	hl
	call	_corpus_r16
	pop	hl
	ld	hl,(_wp)
	inc	hl
	inc	hl
	ld	hl,(hl)
	push	hl
	call	_corpus_r16
	pop	hl
	ld	hl,(_wp)
	ld	de,0x4
	add	hl,de
	ld	hl,(hl)
	push	hl
	call	_corpus_r16
	pop	hl
	ld	hl,(_wp)
	ld	de,0x6
	add	hl,de
	ld	hl,(hl)
	push	hl
	call	_corpus_r16
	pop	hl
	ld	hl,(ix-2)
	inc	hl
	inc	hl
	ld	hl,(hl)
	push	hl
	call	_corpus_r16
	pop	hl
	ld	hl,(@35+16)
	push	hl
	call	_corpus_r16
	pop	hl
	bool	hl
	ld	l,h
@37:
	.debug	} @40 12

@41	equ	2
	ld	sp,ix
	pop	ix
	lret
@42	equ	4
@40:
	.bseg
_results::
	.ds	1024
_result_count::
	.ds	2
_result_overflow::
	.ds	1
	.defseg	CONST
	.seg	CONST
@35:

	.db	"h",0,"4",18,"!",0,0,0,"z",0,"q",0,0,0,"a",0,"b",0,0,0
	.end
