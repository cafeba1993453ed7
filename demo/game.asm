; Mazerec demo game: a small maze game for the Pac-Man board.
; Written by the Mazerec developers.  Assemble with z80asm.
;
; The board: 16 KB program ROM at 0x0000, video RAM 0x4000-0x43ff, colour
; RAM 0x4400-0x47ff, work RAM 0x4c00-0x4fef, sprite codes 0x4ff0-0x4fff,
; inputs at 0x5000 (IN0), 0x5040 (IN1), 0x5080 (DIP switches), sound
; registers 0x5040-0x505f, sprite positions 0x5060-0x506f.  One interrupt
; per frame, IM 2, vector written to I/O port 0, enabled at 0x5000.
;
; Maze cell (column x, row y) lives at 0x4000 + 0x3a0 + y - 32x.  Actors
; move in maze pixels: the centre of cell (x, y) is (8x + 4, 8y + 4).

; ------------------------------------------------------------ hardware
VRAM:           equ 0x4000
CRAM:           equ 0x4400
SPRITE_ATTR:    equ 0x4ff0
SPRITE_POS:     equ 0x5060
IN0:            equ 0x5000
IN1:            equ 0x5040
DSW:            equ 0x5080
IRQ_ENABLE:     equ 0x5000
SOUND_ENABLE:   equ 0x5001
FLIP:           equ 0x5003
SND:            equ 0x5040

; ------------------------------------------------------------ RAM the
; recorder and the learner read (they are fixed)
GHOST_OUT:      equ 0x4da0          ; +g-1: 1 while ghost g roams the maze
SLOT_SELECT:    equ 0x4da4          ; always 0
DYING:          equ 0x4da5          ; nonzero through the player's death
ENERGIZED:      equ 0x4da6          ; nonzero while an energizer is in effect
GHOST_EDIBLE:   equ 0x4da7          ; +g-1: nonzero while ghost g can be eaten
GHOST_HOME:     equ 0x4dac          ; +g-1: nonzero while ghost g's eyes go home
GHOSTS_EATEN:   equ 0x4dd0          ; ghosts eaten during this energizer
SLOT_FLAG:      equ 0x4dd1          ; always 0
STARTING:       equ 0x4dd6          ; nonzero while a game starts
HISCORE:        equ 0x4e88          ; 4 bytes BCD, lowest digits first

; ------------------------------------------------------------ our RAM
VARS:           equ 0x4c00
frame_lo:       equ VARS + 0x00
frame_hi:       equ VARS + 0x01
in0:            equ VARS + 0x02
in1:            equ VARS + 0x03
prev_in0:       equ VARS + 0x04
coin_part:      equ VARS + 0x05     ; coins toward the next credit
credits:        equ VARS + 0x06
mode:           equ VARS + 0x07
timer:          equ VARS + 0x08     ; 2 bytes: frames in the current mode
level:          equ VARS + 0x0a
lives:          equ VARS + 0x0b
score:          equ VARS + 0x0c     ; 4 bytes BCD, lowest digits first
bonus_done:     equ VARS + 0x10
food_left:      equ VARS + 0x11     ; 2 bytes
food_eaten:     equ VARS + 0x13     ; 2 bytes
rng:            equ VARS + 0x15     ; 2 bytes
fright:         equ VARS + 0x17     ; 2 bytes: frames of energizer left
fruit_timer:    equ VARS + 0x19     ; 2 bytes: frames the fruit stays
fruit_on:       equ VARS + 0x1b
points_timer:   equ VARS + 0x1c     ; frames the fruit points show
phase_index:    equ VARS + 0x1d     ; scatter/chase phase
phase_timer:    equ VARS + 0x1e     ; 2 bytes
eaten_ghost:    equ VARS + 0x20     ; ghost shown as points while frozen
dot_sound:      equ VARS + 0x21
attract_x:      equ VARS + 0x22     ; the chase across the title screen
attract_dir:    equ VARS + 0x23
service:        equ VARS + 0x24
wave_timer:     equ VARS + 0x25
busy:           equ VARS + 0x26     ; nonzero while a frame is worked on
overruns:       equ VARS + 0x2e     ; frames whose work ran into the next
saved_sp:       equ 0x4cd0          ; 2 bytes
demo_play:      equ 0x4cd2          ; nonzero while the attract mode plays by itself
demo_left:      equ 0x4cd3          ; 2 bytes: frames of the demo left
slot_energized: equ 0x4cd5          ; ENERGIZED as it was when the frame began
sprite_buf:     equ VARS + 0x30     ; 16 bytes of codes, 16 of positions
voices:         equ VARS + 0x50     ; 3 voices of 16 bytes

; actors, 16 bytes each
A_X:            equ 0
A_Y:            equ 1
A_DIR:          equ 2               ; 1 up, 2 left, 4 right, 8 down
A_ACC:          equ 3
A_SPEED:        equ 4               ; 1/64 pixel per frame
A_STATE:        equ 5
A_ANIM:         equ 6
A_TIMER:        equ 7               ; 2 bytes
A_INDEX:        equ 9               ; ghost number 1-4
A_COLOUR:       equ 10
A_WANT:         equ 11              ; player: direction asked for
A_TX:           equ 12              ; target cell
A_TY:           equ 13
A_HOMEX:        equ 14              ; where the ghost waits in the house
A_MOVED:        equ 15

PLAYER:         equ 0x4c80
GHOSTS:         equ 0x4c90          ; ghost g at GHOSTS + 16 (g - 1)

; ghost states
G_HOUSE:        equ 0
G_LEAVING:      equ 1
G_ROAM:         equ 2
G_EYES:         equ 3
G_ENTERING:     equ 4

; game modes
M_TEST:         equ 0
M_ATTRACT:      equ 1
M_START:        equ 2
M_READY:        equ 3
M_PLAY:         equ 4
M_EATGHOST:     equ 5
M_DYING:        equ 6
M_CLEARED:      equ 7
M_GAMEOVER:     equ 8

STACK_TOP:      equ 0x4fc0

; tiles and colours
BLANK:          equ 0x40
T_STARTUP:      equ 0x0e            ; the blank screen of the first frames
STARTUP_FRAMES: equ 8
T_DOT:          equ 0x10
T_POWER:        equ 0x12
COL_MAZE:         equ 0x10
COL_FLASH:        equ 0x1f
COL_DOOR:         equ 0x03
COL_WHITE:        equ 0x0f
COL_YELLOW:       equ 0x09
COL_RED:          equ 0x01
COL_PINK:         equ 0x03
COL_CYAN:         equ 0x05
COL_ORANGE:       equ 0x07
COL_PEACH:        equ 0x0e
COL_POINTS:       equ 0x18
COL_SCARED:       equ 0x10
COL_SCARED_FLASH: equ 0x1f
COL_EYES:         equ 0x01

HOUSE_X:        equ 112             ; between columns 13 and 14
HOUSE_DOOR_Y:   equ 100             ; row 12, just above the door
HOUSE_Y:        equ 124             ; row 15, inside
FRUIT_X:        equ 112
FRUIT_Y:        equ 148             ; row 18
START_X:        equ 116             ; column 14
START_Y:        equ 196             ; row 24
TUNNEL_ROW:     equ 12              ; leads out at both sides of the maze

; ============================================================ reset
                org 0x0000
                di
                ld sp, STACK_TOP
                jp boot

                ds 0x0038 - $, 0xff
                ei
                reti

                ds 0x0040 - $, 0xff
irq_table:      dw irq_handler

                ds 0x0066 - $, 0xff
                retn

                ds 0x0080 - $, 0xff
boot:
                im 2
                xor a
                ld i, a
                ld (IRQ_ENABLE), a
                ld (SOUND_ENABLE), a
                ld (FLIP), a
                ; clear work RAM (the high score too: nothing is kept at power-on)
                ld hl, 0x4c00
                ld de, 0x4c01
                ld bc, 0x03ef
                ld (hl), 0
                ldir
                ; silence the sound registers and park the sprites
                ld hl, SND
                ld b, 0x20
boot_snd:       ld (hl), 0
                inc hl
                djnz boot_snd
                call sprites_clear
                call sprites_out
                ; our own generator starts from a fixed seed
                ld hl, 0x5a3c
                ld (rng), hl
                ld a, (IN0)
                ld (prev_in0), a
                ld a, 1
                ld (SOUND_ENABLE), a
                call test_enter
                ld a, irq_table & 0xff
                out (0), a
                ld a, 1
                ld (IRQ_ENABLE), a
                ei

main_loop:
                halt
                ld a, 1
                ld (busy), a
                call frame
                xor a
                ld (busy), a
                jr main_loop

irq_handler:
                push af
                push hl
                ld hl, (frame_lo)
                inc hl
                ld (frame_lo), hl
                ld a, (busy)
                or a
                jr z, irq_done
                ld hl, overruns
                inc (hl)
irq_done:
                pop hl
                pop af
                ei
                reti

; ============================================================ one frame
frame:
                ; the inputs are read once per frame
                ld a, (IN0)
                ld (in0), a
                ld a, (IN1)
                ld (in1), a
                ; the sprite slots of the player and ghost 1 follow the
                ; energizer as it was when the frame began: whoever watches
                ; the board reads them by the byte the last frame left
                ld a, (ENERGIZED)
                ld (slot_energized), a
                call coins
                ld hl, (timer)
                inc hl
                ld (timer), hl
                ld a, (demo_play)
                or a
                jr z, frame_mode
                call demo_frame
                jr c, frame_done
frame_mode:
                ld a, (mode)
                add a, a
                ld e, a
                ld d, 0
                ld hl, mode_table
                add hl, de
                ld e, (hl)
                inc hl
                ld d, (hl)
                ex de, hl
                call jp_hl
frame_done:
                call sound_frame
                call sprites_out
                ld a, (in0)
                ld (prev_in0), a
                ret

jp_hl:          jp (hl)

mode_table:
                dw test_frame, attract_frame, start_frame, ready_frame
                dw play_frame, eatghost_frame, dying_frame, cleared_frame
                dw gameover_frame

; A = new mode; the mode's timer starts again
set_mode:
                ld (mode), a
                ld hl, 0
                ld (timer), hl
                ret

; ============================================================ coins
coins:
                ld a, (in0)
                and 0x20
                ret nz                  ; coin switch not pressed
                ld a, (prev_in0)
                and 0x20
                ret z                   ; still held from last frame
                ld a, (DSW)
                and 0x03
                ret z                   ; free play
                cp 0x03
                jr z, coins_two
                cp 0x02
                ld b, 1
                jr nz, coins_add
                ld b, 2
                jr coins_add
coins_two:
                ld a, (coin_part)
                inc a
                ld (coin_part), a
                cp 2
                jr c, coins_sound
                xor a
                ld (coin_part), a
                ld b, 1
coins_add:
                ld a, (credits)
                add a, b
                cp 100
                jr c, coins_store
                ld a, 99
coins_store:
                ld (credits), a
coins_sound:
                ld hl, sfx_coin
                jp sfx_voice2

free_play:      ; Z set when the coinage switch says free play
                ld a, (DSW)
                and 0x03
                ret

; ============================================================ test screen
; After power-on or a reset the screen is blank (tile 0x0e, which shows
; nothing and which the game never uses again) for a few frames: whoever
; follows the game from outside knows from it that it starts over.  Then
; the test grid, then the title.
test_enter:
                ld a, M_TEST
                call set_mode
                ld hl, VRAM
                ld de, VRAM + 1
                ld bc, 0x03ff
                ld (hl), T_STARTUP
                ldir
                ld hl, CRAM
                ld de, CRAM + 1
                ld bc, 0x03ff
                ld (hl), COL_MAZE
                ldir
                ret

test_frame:
                ld hl, (timer)
                ld a, h
                or a
                jr nz, test_frame_end
                ld a, l
                cp STARTUP_FRAMES
                jr nz, test_frame_end
                ; the whole screen in the test grid
                ld hl, VRAM
                ld de, VRAM + 1
                ld bc, 0x03ff
                ld (hl), 0x3c
                ldir
                ld hl, str_test1
                call print
                ld hl, str_test2
                jp print
test_frame_end:
                ld de, STARTUP_FRAMES + 100
                or a
                sbc hl, de
                ret c
                jp attract_enter

; ============================================================ screen helpers
; (two parts, each well inside one frame)
clear_screen:
                ld hl, VRAM
                ld de, VRAM + 1
                ld bc, 0x03ff
                ld (hl), BLANK
                ldir
                ret
clear_colours:
                ld hl, CRAM
                ld de, CRAM + 1
                ld bc, 0x03ff
                ld (hl), 0
                ldir
                ret

; the two top and the two bottom rows (the maze area is drawn whole anyway)
clear_edges:
                ld hl, VRAM
                ld bc, 0x40 * 256 + BLANK
                call clear_run
                ld hl, VRAM + 0x3c0
                call clear_run
                ld hl, CRAM
                ld c, 0
                call clear_run
                ld hl, CRAM + 0x3c0
clear_run:
                push bc
clear_run_loop:
                ld (hl), c
                inc hl
                djnz clear_run_loop
                pop bc
                ret

; the two top rows: "1UP" "HIGH SCORE" and both scores
draw_header:
                ; the score rows in white
                ld hl, CRAM + 0x3c0
                ld b, 0x40
draw_header_colour:
                ld (hl), COL_WHITE
                inc hl
                djnz draw_header_colour
                ld hl, str_1up
                call print
                ld hl, str_high
                call print
                jp draw_scores

; print a text record: dw address, db colour, db step (0: next column is
; the previous byte, 1: next column is 32 bytes lower), text, 0
print:
                ld e, (hl)
                inc hl
                ld d, (hl)
                inc hl
                ld c, (hl)
                inc hl
                ld b, (hl)
                inc hl
print_loop:
                ld a, (hl)
                inc hl
                or a
                ret z
                cp ' '
                jr nz, print_put
                ld a, BLANK
print_put:
                ld (de), a
                set 2, d                ; colour RAM is 0x400 above
                ld a, c
                ld (de), a
                res 2, d
                ld a, b
                or a
                jr nz, print_col
                dec de
                jr print_loop
print_col:
                ex de, hl
                push bc
                ld bc, -32
                add hl, bc
                pop bc
                ex de, hl
                jr print_loop

; B = column, C = row -> HL = video RAM address of that maze cell
cell_addr:
                push de
                ld l, b
                ld h, 0
                add hl, hl
                add hl, hl
                add hl, hl
                add hl, hl
                add hl, hl
                ex de, hl
                ld a, c
                add a, 0xa0
                ld l, a
                ld h, 0x43
                or a
                sbc hl, de
                pop de
                ret

; B = column, C = row -> A = tile; cells off the maze read as wall.  The
; actors' pixels wrap at 256, so columns wrap at 32: B comes back as the
; column 0-31.  Columns 28-31 lie beyond the sides, where only the tunnel
; leads on.
tile_at:
                ld a, b
                and 0x1f
                ld b, a
                ld a, c
                cp 32
                jr nc, tile_off
                ld a, b
                cp 28
                jr nc, tile_side
                push hl
                call cell_addr
                ld a, (hl)
                pop hl
                ret
tile_side:
                ld a, c
                cp TUNNEL_ROW
                ld a, BLANK
                ret z
tile_off:
                ld a, 0xff
                ret

; draw the digits of a 6-digit BCD number (HL -> lowest byte) with the
; lowest digit at DE and each higher digit one byte above it; leading zeros
; are blank, the two lowest digits always show
draw_bcd6:
                inc hl
                inc hl                  ; HL -> highest byte
                ex de, hl
                ld bc, 5
                add hl, bc
                ex de, hl               ; DE -> cell of the highest digit
                ld c, 0                 ; nonzero once a digit showed
                ld b, 6
dbcd_loop:
                ld a, (hl)
                bit 0, b
                jr nz, dbcd_low
                rrca
                rrca
                rrca
                rrca
                jr dbcd_digit
dbcd_low:
                dec hl
dbcd_digit:
                and 0x0f
                jr nz, dbcd_show
                inc c
                dec c
                jr nz, dbcd_show
                ld a, b
                cp 3
                ld a, 0
                jr c, dbcd_show
                ld a, BLANK
                jr dbcd_put
dbcd_show:
                ld c, 1
dbcd_put:
                ld (de), a
                dec de
                djnz dbcd_loop
                ret

draw_scores:
                ld hl, score
                ld de, 0x43f7
                call draw_bcd6
                ld hl, HISCORE
                ld de, 0x43ed
                jp draw_bcd6

; the high score follows the score as it passes it
hiscore_update:
                ld hl, score + 3
                ld de, HISCORE + 3
                ld b, 4
hiscore_cmp:
                ld a, (de)
                cp (hl)
                jr c, hiscore_copy      ; high score digit < score digit
                ret nz                  ; high score is higher
                dec hl
                dec de
                djnz hiscore_cmp
                ret
hiscore_copy:
                ld hl, score
                ld de, HISCORE
                ld bc, 4
                ldir
                ret

; add the BCD points in DE (D high byte, E low byte: e.g. 0x0050 = 50) to the score
score_add:
                ld a, (demo_play)
                or a
                ret nz                  ; the demo scores nothing
                ld hl, score
                ld a, (hl)
                add a, e
                daa
                ld (hl), a
                inc hl
                ld a, (hl)
                adc a, d
                daa
                ld (hl), a
                inc hl
                ld a, (hl)
                adc a, 0
                daa
                ld (hl), a
                inc hl
                ld a, (hl)
                adc a, 0
                daa
                ld (hl), a
                call hiscore_update
                ; on screen at once, even when the frame ends the level or a life
                call draw_scores
                ; one bonus life per game, at the score the switches set
                ld a, (bonus_done)
                or a
                ret nz
                ld a, (DSW)
                and 0x30
                cp 0x30
                ret z                   ; no bonus life
                rrca
                rrca
                rrca                    ; 0, 2, 4
                ld e, a
                ld d, 0
                ld hl, bonus_table
                add hl, de
                ld e, (hl)
                inc hl
                ld d, (hl)
                ld hl, (score + 1)      ; thousands and up, BCD
                or a
                sbc hl, de
                ret c
                ld a, 1
                ld (bonus_done), a
                ld hl, lives
                inc (hl)
                call draw_lives
                ld hl, sfx_life
                jp sfx_voice0

bonus_table:    dw 0x0100, 0x0150, 0x0200

; ============================================================ sprites
sprites_clear:
                ld hl, sprite_buf
                ld b, 32
sprites_clear_loop:
                ld (hl), 0
                inc hl
                djnz sprites_clear_loop
                ; the fruit's slot parks at (7, 8)
                ld a, 7
                ld (sprite_buf + 16 + 12), a
                ld a, 8
                ld (sprite_buf + 16 + 13), a
                ret

sprites_out:
                ld hl, sprite_buf
                ld de, SPRITE_ATTR
                ld bc, 16
                ldir
                ld de, SPRITE_POS
                ld bc, 16
                ldir
                ret

; A = slot (0-7), B = sprite code/flags byte, C = colour, D = x, E = y
; (maze pixels of the sprite's centre)
sprite_set:
                push hl
                push de
                add a, a
                ld l, a
                ld h, 0
                push de
                ld de, sprite_buf
                add hl, de
                pop de
                ld (hl), b
                inc hl
                ld (hl), c
                push de
                ld de, 15
                add hl, de
                pop de
                ld a, 247
                sub d
                ld (hl), a
                inc hl
                ld a, 8                 ; 264 - y
                sub e
                ld (hl), a
                pop de
                pop hl
                ret

; IX = actor: its position into D, E
actor_pos:
                ld d, (ix + A_X)
                ld e, (ix + A_Y)
                ret

; A = slot: hide it
sprite_hide:
                add a, a
                ld e, a
                ld d, 0
                ld hl, sprite_buf
                add hl, de
                ld (hl), 0
                inc hl
                ld (hl), 0
                ld de, 15
                add hl, de
                ld (hl), 0
                inc hl
                ld (hl), 0
                ret

hide_actors:
                ld a, 1
hide_actors_loop:
                push af
                call sprite_hide
                pop af
                inc a
                cp 6
                jr nz, hide_actors_loop
                ret

; ============================================================ generator
random:
                ld hl, (rng)
                ld a, h
                rra
                ld a, l
                rra
                xor h
                ld h, a
                ld a, l
                rra
                ld a, h
                rra
                xor l
                ld l, a
                xor h
                ld h, a
                ld (rng), hl
                ret

                include "attract.asm"
                include "play.asm"
                include "ghosts.asm"
                include "sound.asm"
                include "text.asm"
                include "gfx.inc"

program_end:
                ds 0x4000 - program_end, 0xff
