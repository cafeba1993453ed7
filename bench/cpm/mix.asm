; A long-running instruction mix for timing the Z80 core under the CP/M
; runner: table-driven CRC-32 over a buffer, block moves, 8-bit arithmetic
; and logic, rotates and bit operations on registers, (HL) and (IX+d),
; 16-bit arithmetic with carry, calls and the stack. It prints the final CRC
; so a change in behaviour shows as a different number.
; The outer loop count is the word at 'passes'.

bdos:	equ	5

	org	0x100
	ld	hl, (6)
	ld	sp, hl
	call	mktable
	ld	hl, 0xffff
	ld	(crc), hl
	ld	(crc+2), hl
	; fill the source buffer with a pattern
	ld	hl, src
	ld	b, 0
	ld	a, 0x5a
fill:	ld	(hl), a
	add	a, 0x3b
	rlca
	inc	hl
	djnz	fill

outer:
	; block move, forwards and back
	ld	hl, src
	ld	de, dst
	ld	bc, 256
	ldir
	ld	hl, dst+255
	ld	de, tmp+255
	ld	bc, 256
	lddr
	; arithmetic and logic over the copy
	call	alumix
	; bit and shift work through (HL) and (IX+d)
	call	bitmix
	; 16-bit arithmetic
	call	wide
	; CRC over the results
	ld	hl, tmp
	ld	bc, 256
	call	crcblk
	; feed the CRC back into the source so every pass differs
	ld	a, (crc)
	ld	(src), a
	ld	a, (crc+1)
	ld	(src+77), a
	; count passes
	ld	hl, (passes)
	dec	hl
	ld	(passes), hl
	ld	a, h
	or	l
	jp	nz, outer

	ld	de, msg
	ld	c, 9
	call	bdos
	ld	hl, crc+3
	ld	b, 4
prt:	ld	a, (hl)
	call	hexa
	dec	hl
	djnz	prt
	ld	e, 13
	ld	c, 2
	call	bdos
	ld	e, 10
	ld	c, 2
	call	bdos
	jp	0

; print A as two hex digits
hexa:	push	af
	rrca
	rrca
	rrca
	rrca
	call	hexd
	pop	af
hexd:	and	0x0f
	add	a, 0x90
	daa
	adc	a, 0x40
	daa
	push	hl
	push	bc
	ld	e, a
	ld	c, 2
	call	bdos
	pop	bc
	pop	hl
	ret

; 8-bit arithmetic over tmp: every byte gets a mix of operations
alumix:	ld	hl, tmp
	ld	b, 0
	ld	c, 0x11
	xor	a
am1:	ld	a, (hl)
	add	a, c
	adc	a, b
	sub	0x13
	sbc	a, (hl)
	and	0xf7
	xor	c
	or	0x01
	cp	0x80
	jr	c, am2
	neg
am2:	daa
	inc	a
	dec	c
	cpl
	scf
	ccf
	ld	d, a
	ld	a, c
	add	a, d
	ld	(hl), a
	inc	hl
	djnz	am1
	ret

; rotates, shifts and bit operations
bitmix:	ld	ix, tmp
	ld	hl, tmp+128
	ld	b, 64
bm1:	rlc	(hl)
	rr	(ix+3)
	sla	(ix+1)
	srl	(hl)
	ld	a, (ix+2)
	rlca
	rra
	bit	3, a
	jr	z, bm2
	set	5, (ix+0)
	res	1, (hl)
bm2:	ld	c, (hl)
	sra	c
	rl	c
	ld	(ix+5), c
	inc	ix
	inc	ix
	inc	hl
	djnz	bm1
	ret

; 16-bit arithmetic with carry and the stack; the alternate BC counts
; the turns of the loop (the program sets every register it reads, so its
; CRC does not depend on what a reset leaves in them)
wide:	exx
	ld	bc, 0x2f00
	exx
	ld	hl, 0x1234
	ld	de, 0x0fed
	ld	b, 32
w1:	push	bc
	ld	bc, (tmp+10)
	or	a
	adc	hl, bc
	sbc	hl, de
	add	hl, de
	ex	de, hl
	inc	de
	push	de
	pop	iy
	add	iy, bc
	ld	(tmp+20), iy
	exx
	inc	b
	ld	hl, tmp+40
	ld	(hl), b
	exx
	pop	bc
	djnz	w1
	ld	(tmp+30), hl
	ret

; CRC-32 of BC bytes at HL, updating crc
crcblk:	push	hl
	push	bc
	ld	a, (hl)
	call	updcrc
	pop	bc
	pop	hl
	inc	hl
	dec	bc
	ld	a, b
	or	c
	jr	nz, crcblk
	ret

; crc = (crc >> 8) ^ table[(crc ^ a) & 0xff]
updcrc:	ld	hl, crc
	xor	(hl)
	ld	l, a
	ld	h, 0
	add	hl, hl
	add	hl, hl
	ld	de, table
	add	hl, de
	ex	de, hl
	ld	hl, crc+1
	ld	a, (de)
	xor	(hl)
	ld	(crc), a
	inc	de
	inc	hl
	ld	a, (de)
	xor	(hl)
	ld	(crc+1), a
	inc	de
	inc	hl
	ld	a, (de)
	xor	(hl)
	ld	(crc+2), a
	inc	de
	ld	a, (de)
	ld	(crc+3), a
	ret

; the CRC-32 table, built bit by bit
mktable:
	ld	ix, table
	ld	c, 0
mt1:	ld	b, 8
	ld	l, c
	ld	h, 0
	ld	de, 0
mt2:	srl	d
	rr	e
	rr	h
	rr	l
	jr	nc, mt3
	ld	a, d
	xor	0xed
	ld	d, a
	ld	a, e
	xor	0xb8
	ld	e, a
	ld	a, h
	xor	0x83
	ld	h, a
	ld	a, l
	xor	0x20
	ld	l, a
mt3:	djnz	mt2
	ld	(ix+0), l
	ld	(ix+1), h
	ld	(ix+2), e
	ld	(ix+3), d
	ld	de, 4
	add	ix, de
	inc	c
	jr	nz, mt1
	ret

msg:	db	"crc $"
passes:	dw	40000
crc:	ds	4
	ds	256 - ($ & 255)
table:	ds	1024
src:	ds	256
dst:	ds	256
tmp:	ds	320
