	.objcmt	PelcorRabbit Quenby Advanced Globally Optimizing Compiler  Version 2.20.02
	.objcmt	C compiler for Rabbit 2000 and Rabbit 3000 targets
	.debug	p 5
	.debug	N '/work/wt/12a/c89.do_while_zero_inside_a_for/do_while_zero_inside_a_for.c' 22 16 2 27 12 46
	.debug	i '/work/wt/12a/c89.do_while_zero_inside_a_for/corpus.h' 22 16 2 27 12 46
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
_put::
	.debug	{ _put 0 3 @38 @39
@38:
	push	ix
	ld	ix,0
	add	ix,sp
	ld	a,(_n)
	ld	l,(ix+5)
	add	a,l
	ld	(_n),a
@36:
	.debug	} @39 3

@40	equ	0
	pop	ix
	ret
@41	equ	2
@39:
	.defseg	FARCODE
	.seg	FARCODE
$main::
	.debug	{ $main 0 5 @45 @46
@45:
	push	ix
	ld	ix,0
	add	ix,sp
	add	sp,-4
	bool	hl
	ld	l,h
	ld	(ix-4),hl
	bool	hl
	ld	l,h
	ld	(ix-2),hl
@51:
	ld	hl,(ix-2)
	ld	de,0x8008
	add	hl,hl
	ccf
	rr	hl
	sbc	hl,de
	jr	nc,@52
	ld	a,0x1
	push	af
	call	_put
	pop	hl
	ld	hl,(ix-4)
	ex	de,hl
	ld	hl,(ix-2)
	ex	de,hl
	add	hl,de
	ld	(ix-4),hl
	ld	hl,(ix-2)
	inc	hl
	ld	(ix-2),hl
	jr	@51
@52:
	ld	a,(_n)
	push	af
	call	_corpus_byte
	pop	hl
	ld	hl,(ix-4)
	push	hl
	call	_corpus_r16
	pop	hl
	ld	hl,(ix-2)
	push	hl
	call	_corpus_r16
	pop	hl
	bool	hl
	ld	l,h
@43:
	.debug	} @46 10

@47	equ	4
	ld	sp,ix
	pop	ix
	lret
@48	equ	6
@46:
	.bseg
_results::
	.ds	1024
_result_count::
	.ds	2
_result_overflow::
	.ds	1
_n::
	.ds	1
	.end
