; Sound: three voices on the waveform chip.  A voice plays a tune (notes
; from note_freqs), a list of sweeps, or a siren that slides up and down.

V_KIND:         equ 0               ; 0 off, 1 tune, 2 sweeps, 3 siren
V_PTR:          equ 1               ; 2 bytes
V_LEFT:         equ 3               ; frames left of the note or sweep
V_FREQ:         equ 4               ; 2 bytes
V_DELTA:        equ 6               ; 2 bytes
V_VOL:          equ 8
V_WAVE:         equ 9
V_LO:           equ 10              ; 2 bytes, siren
V_HI:           equ 12              ; 2 bytes, siren
V_DECAY:        equ 14

K_OFF:          equ 0
K_TUNE:         equ 1
K_SWEEP:        equ 2
K_SIREN:        equ 3

sound_stop:
                push hl
                push de
                push bc
                ld hl, voices
                ld de, voices + 1
                ld bc, 47
                ld (hl), 0
                ldir
                pop bc
                pop de
                pop hl
                ret

; HL = melody for voice 0, DE = bass for voice 1
song_start:
                ld a, (demo_play)
                or a
                ret nz                  ; the demo plays silently
                push de
                ld iy, voices
                call tune_begin
                pop hl
                ld iy, voices + 16
tune_begin:
                ld (iy + V_KIND), K_TUNE
                ld (iy + V_PTR), l
                ld (iy + V_PTR + 1), h
                ld (iy + V_LEFT), 0
                ret

sfx_voice0:
                ld iy, voices
                jr sweep_begin
sfx_voice2:
                ld iy, voices + 32
sweep_begin:
                ld a, (demo_play)
                or a
                ret nz                  ; the demo plays silently
                ; a tune on the voice keeps the voice
                ld a, (iy + V_KIND)
                cp K_TUNE
                ret z
                ld (iy + V_KIND), K_SWEEP
                ld (iy + V_PTR), l
                ld (iy + V_PTR + 1), h
                ld (iy + V_LEFT), 0
                ret

siren_normal:
                ld hl, siren_play
                jr siren_begin
siren_scared:
                ld hl, siren_fright
siren_begin:
                ld a, (demo_play)
                or a
                ret nz                  ; the demo plays silently
                ld iy, voices + 16
                ld a, (iy + V_KIND)
                cp K_TUNE
                ret z
                ld (iy + V_KIND), K_SIREN
                ld a, (hl)
                ld (iy + V_WAVE), a
                inc hl
                ld a, (hl)
                ld (iy + V_VOL), a
                inc hl
                ld e, (hl)
                inc hl
                ld d, (hl)
                inc hl
                ld (iy + V_LO), e
                ld (iy + V_LO + 1), d
                ld (iy + V_FREQ), e
                ld (iy + V_FREQ + 1), d
                ld e, (hl)
                inc hl
                ld d, (hl)
                inc hl
                ld (iy + V_HI), e
                ld (iy + V_HI + 1), d
                ld e, (hl)
                inc hl
                ld d, (hl)
                ld (iy + V_DELTA), e
                ld (iy + V_DELTA + 1), d
                ret

; once per frame: step every voice and write the chip's registers
sound_frame:
                ld iy, voices
                call voice_step
                ld hl, 0x5045           ; wave select
                ld de, 0x5050           ; frequency, lowest nibble first
                ld c, 1                 ; voice 0 has the extra lowest nibble
                call voice_write
                ld iy, voices + 16
                call voice_step
                ld hl, 0x504a
                ld de, 0x5056
                ld c, 0
                call voice_write
                ld iy, voices + 32
                call voice_step
                ld hl, 0x504f
                ld de, 0x505b
                ld c, 0
                ; fall through

; IY = voice, HL = its wave register, DE = its first frequency register,
; C = 1 when the voice has the extra lowest nibble; the volume register
; follows the frequency registers
voice_write:
                ld a, (iy + V_WAVE)
                ld (hl), a
                ld l, (iy + V_FREQ)
                ld h, (iy + V_FREQ + 1)
                ld a, c
                or a
                jr z, voice_write_hi
                ld a, l
                and 0x0f
                ld (de), a
                inc de
voice_write_hi:
                ; the four nibbles of freq / 16, lowest first
                ld a, l
                rrca
                rrca
                rrca
                rrca
                and 0x0f
                ld (de), a
                inc de
                ld a, h
                and 0x0f
                ld (de), a
                inc de
                ld a, h
                rrca
                rrca
                rrca
                rrca
                and 0x0f
                ld (de), a
                inc de
                xor a
                ld (de), a
                inc de
                ld a, (iy + V_KIND)
                or a
                jr z, voice_write_vol
                ld a, (iy + V_VOL)
voice_write_vol:
                ld (de), a
                ret

voice_step:
                ld a, (iy + V_KIND)
                cp K_TUNE
                jr z, tune_step
                cp K_SWEEP
                jp z, sweep_step
                cp K_SIREN
                jp z, siren_step
                ret

tune_step:
                ld a, (iy + V_LEFT)
                or a
                jr z, tune_next
                dec (iy + V_LEFT)
                ; notes fade a little
                dec (iy + V_DECAY)
                ret nz
                ld (iy + V_DECAY), 5
                ld a, (iy + V_VOL)
                cp 7
                ret c
                dec (iy + V_VOL)
                ret
tune_next:
                ld l, (iy + V_PTR)
                ld h, (iy + V_PTR + 1)
                ld a, (hl)
                cp 0xff
                jr z, voice_off
                inc hl
                ld b, (hl)
                inc hl
                ld (iy + V_PTR), l
                ld (iy + V_PTR + 1), h
                dec b
                ld (iy + V_LEFT), b
                ld (iy + V_DECAY), 5
                or a
                jr nz, tune_note
                ld (iy + V_VOL), 0      ; a rest
                ret
tune_note:
                dec a
                add a, a
                ld e, a
                ld d, 0
                ld hl, note_freqs
                add hl, de
                ld a, (hl)
                ld (iy + V_FREQ), a
                inc hl
                ld a, (hl)
                ld (iy + V_FREQ + 1), a
                ld (iy + V_VOL), 13
                ld (iy + V_WAVE), 2
                ret

voice_off:
                ld (iy + V_KIND), K_OFF
                ld (iy + V_VOL), 0
                ; the siren comes back after a tune or an effect during play
                ld a, (mode)
                cp M_PLAY
                ret nz
                push iy
                pop hl
                ld de, voices + 16
                or a
                sbc hl, de
                ret nz
                ld a, (ENERGIZED)
                or a
                jp z, siren_normal
                jp siren_scared

; sweep records: db wave, volume, frames; dw start, step; a record with
; 0 frames ends the list
sweep_step:
                ld a, (iy + V_LEFT)
                or a
                jr z, sweep_next
                dec (iy + V_LEFT)
                ld l, (iy + V_FREQ)
                ld h, (iy + V_FREQ + 1)
                ld e, (iy + V_DELTA)
                ld d, (iy + V_DELTA + 1)
                add hl, de
                ld (iy + V_FREQ), l
                ld (iy + V_FREQ + 1), h
                ret
sweep_next:
                ld l, (iy + V_PTR)
                ld h, (iy + V_PTR + 1)
                ld a, (hl)
                ld (iy + V_WAVE), a
                inc hl
                ld a, (hl)
                ld (iy + V_VOL), a
                inc hl
                ld a, (hl)
                or a
                jr z, voice_off
                ld (iy + V_LEFT), a
                inc hl
                ld a, (hl)
                ld (iy + V_FREQ), a
                inc hl
                ld a, (hl)
                ld (iy + V_FREQ + 1), a
                inc hl
                ld a, (hl)
                ld (iy + V_DELTA), a
                inc hl
                ld a, (hl)
                ld (iy + V_DELTA + 1), a
                inc hl
                ld (iy + V_PTR), l
                ld (iy + V_PTR + 1), h
                ret

; siren: slides between its two bounds
siren_step:
                ld l, (iy + V_FREQ)
                ld h, (iy + V_FREQ + 1)
                ld e, (iy + V_DELTA)
                ld d, (iy + V_DELTA + 1)
                add hl, de
                ld (iy + V_FREQ), l
                ld (iy + V_FREQ + 1), h
                bit 7, d
                jr nz, siren_down
                ld e, (iy + V_HI)
                ld d, (iy + V_HI + 1)
                or a
                sbc hl, de
                ret c
                jr siren_turn
siren_down:
                ld e, (iy + V_LO)
                ld d, (iy + V_LO + 1)
                or a
                sbc hl, de
                ret nc
siren_turn:
                ld e, (iy + V_DELTA)
                ld d, (iy + V_DELTA + 1)
                xor a
                sub e
                ld e, a
                ld a, 0
                sbc a, d
                ld d, a
                ld (iy + V_DELTA), e
                ld (iy + V_DELTA + 1), d
                ret

; ------------------------------------------------------------ sound data
; frequencies: f = hertz * 16384 / 1500
;                wave vol  lo     hi     step
siren_play:     db 6, 6
                dw 3500, 5200, 90
siren_fright:   db 4, 7
                dw 1800, 2600, 200

sfx_dot_a:      db 2, 12, 5
                dw 5500, -700
                db 0, 0, 0
sfx_dot_b:      db 2, 12, 5
                dw 2200, 700
                db 0, 0, 0
sfx_coin:       db 5, 12, 6
                dw 9000, 600
                db 5, 12, 6
                dw 12000, 600
                db 0, 0, 0
sfx_fruit:      db 0, 13, 20
                dw 12000, -400
                db 0, 0, 0
sfx_eat_ghost:  db 7, 12, 40
                dw 1500, 350
                db 0, 0, 0
sfx_life:       db 5, 13, 8
                dw 12000, 0
                db 5, 0, 4
                dw 12000, 0
                db 5, 13, 8
                dw 12000, 0
                db 5, 0, 4
                dw 12000, 0
                db 5, 13, 8
                dw 16000, 0
                db 0, 0, 0
sfx_death:      db 6, 13, 40
                dw 9000, -150
                db 6, 12, 36
                dw 8000, -150
                db 6, 11, 32
                dw 7000, -150
                db 6, 10, 28
                dw 6000, -150
                db 5, 12, 8
                dw 3000, 400
                db 5, 0, 4
                dw 3000, 0
                db 5, 12, 8
                dw 3000, 400
                db 0, 0, 0

; tunes: db note, frames; note 1 is the lowest of note_freqs, 0 a rest,
; 0xff the end.  N(midi) = midi - 35.
E8:             equ 8
song_start_melody:
                db 60-35, E8, 64-35, E8, 67-35, E8, 72-35, E8
                db 71-35, E8, 67-35, E8, 64-35, E8, 67-35, E8
                db 69-35, E8, 65-35, E8, 62-35, E8, 65-35, E8
                db 67-35, E8*2, 0, E8, 67-35, E8
                db 72-35, E8, 76-35, E8, 79-35, E8, 84-35, E8
                db 83-35, E8, 79-35, E8, 74-35, E8, 71-35, E8
                db 72-35, E8*2, 67-35, E8, 64-35, E8
                db 72-35, E8*3
                db 0xff
song_start_bass:
                db 48-35, E8*2, 55-35, E8*2
                db 52-35, E8*2, 55-35, E8*2
                db 53-35, E8*2, 50-35, E8*2
                db 55-35, E8*2, 43-35, E8*2
                db 48-35, E8*2, 52-35, E8*2
                db 55-35, E8*2, 50-35, E8*2
                db 53-35, E8*2, 55-35, E8*2
                db 48-35, E8*3
                db 0xff
