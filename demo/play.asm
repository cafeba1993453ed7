; Starting a game, the levels, the player, food, fruit, death and game over.

; ============================================================ game start
start_enter:
                ld a, M_START
                call set_mode
                call flags_clear        ; a game may start from the demo
                ld a, 1
                ld (STARTING), a
                xor a
                ld hl, score
                ld (hl), a
                inc hl
                ld (hl), a
                inc hl
                ld (hl), a
                inc hl
                ld (hl), a
                ld (bonus_done), a
                ld a, 1
                ld (level), a
                ; lives from the switches: 1, 2, 3 or 5
                ld a, (DSW)
                and 0x0c
                rrca
                rrca
                ld e, a
                ld d, 0
                ld hl, lives_table
                add hl, de
                ld a, (hl)
                ld (lives), a
                call clear_edges
                call sprites_clear
                call draw_header
                call level_init
                call draw_lives
                ld hl, str_player_one
                call print
                ; nothing of the attract mode's sounds (a coin) plays on
                call sound_stop
                ld hl, song_start_melody
                ld de, song_start_bass
                jp song_start

lives_table:    db 1, 2, 3, 5

start_frame:
                ld hl, (timer)
                ld de, 130
                or a
                sbc hl, de
                ret c
                xor a
                ld (STARTING), a
                ld hl, str_player_blank
                call print
                jp ready_enter

; ============================================================ levels
level_init:
                ; the maze, 16 bytes a round (quicker than one ldir: the
                ; frame that starts a level has much to do)
                ld hl, maze_tiles
                ld de, VRAM + 0x40
                ld bc, 28 * 32
level_init_copy:
                ldi
                ldi
                ldi
                ldi
                ldi
                ldi
                ldi
                ldi
                ldi
                ldi
                ldi
                ldi
                ldi
                ldi
                ldi
                ldi
                jp pe, level_init_copy
                call maze_colour
                ld hl, MAZE_FOOD
                ld (food_left), hl
                ld hl, 0
                ld (food_eaten), hl
                xor a
                ld (fruit_on), a
                ld (points_timer), a
                jp draw_level_fruit

; the maze's colours: COL_MAZE everywhere, the door in its own colour
maze_colour:
                ld a, COL_MAZE
; A = colour for every cell of the maze area; 16 bytes per push round, with
; the stack pointed at colour RAM for the moment (interrupts held off)
maze_fill:
                ld (saved_sp), sp
                di
                ld sp, CRAM + 0x3c0
                ld d, a
                ld e, a
                ld b, 28 * 32 / 16
maze_fill_loop:
                push de
                push de
                push de
                push de
                push de
                push de
                push de
                push de
                djnz maze_fill_loop
                ld sp, (saved_sp)
                ei
                cp COL_MAZE
                ret nz
                ld a, COL_DOOR
                ld (CRAM + 0x3a0 + 13 - 32 * 13), a
                ld (CRAM + 0x3a0 + 13 - 32 * 14), a
                ret

; index 0-3 of the level tables: levels 1, 2, 3, 4 and up
level_index:
                ld a, (level)
                dec a
                cp 4
                ret c
                ld a, 3
                ret

; HL = table of 4 bytes -> A = the level's entry
level_byte:
                push de
                push hl
                call level_index
                pop hl
                ld e, a
                ld d, 0
                add hl, de
                ld a, (hl)
                pop de
                ret

; HL = table of 4 words -> HL = the level's entry
level_word:
                push de
                push hl
                call level_index
                pop hl
                add a, a
                ld e, a
                ld d, 0
                add hl, de
                ld e, (hl)
                inc hl
                ld d, (hl)
                ex de, hl
                pop de
                ret

; index 0-7 of the energizer's tables: levels 1-7, 8 and up
fright_index:
                ld a, (level)
                dec a
                cp 8
                ret c
                ld a, 7
                ret

; HL = table of 8 bytes -> A = the level's entry
fright_byte:
                push de
                push hl
                call fright_index
                pop hl
                ld e, a
                ld d, 0
                add hl, de
                ld a, (hl)
                pop de
                ret

; HL = table of 8 words -> HL = the level's entry
fright_word:
                push de
                push hl
                call fright_index
                pop hl
                add a, a
                ld e, a
                ld d, 0
                add hl, de
                ld e, (hl)
                inc hl
                ld d, (hl)
                ex de, hl
                pop de
                ret

speed_player:   db 80, 84, 88, 90
speed_ghost:    db 72, 78, 82, 86
; An energizer scares the ghosts long and slow in the first levels, for less
; time and faster later; from level 8 on it only turns them back.
speed_scared:   db 32, 36, 40, 44, 46, 48, 50, 50
fright_time:    dw 600, 480, 360, 300, 240, 180, 120, 0
release_2:      dw 20, 20, 10, 10
release_3:      dw 240, 150, 90, 60
release_4:      dw 480, 300, 180, 120

; the reserve lives along the bottom left
draw_lives:
                ld a, (lives)
                dec a
                jp p, draw_lives_count
                xor a                   ; no life left (game over): no icon
draw_lives_count:
                ld b, a                 ; icons to show
                ld c, 0                 ; icon slot 0-5
                ld hl, 0x4000 + 29 - 2  ; row 34, column 2
draw_lives_loop:
                ld a, c
                cp 6
                ret nc
                ld a, c
                cp b
                jr nc, draw_lives_blank
                ld d, 0x90
                jr draw_lives_put
draw_lives_blank:
                ld d, 0xff
draw_lives_put:
                call draw_icon
                dec hl
                dec hl
                inc c
                jr draw_lives_loop

; HL = bottom row 34 cell of the icon's left half, D = first of its four
; tiles (0xff: blank); colour from the icon
draw_icon:
                push hl
                push bc
                ld a, d
                cp 0xff
                jr nz, draw_icon_tiles
                ld a, BLANK
                ld (hl), a
                dec hl
                ld (hl), a
                ld bc, 0x21
                add hl, bc
                ld (hl), a
                dec hl
                ld (hl), a
                pop bc
                pop hl
                ret
draw_icon_tiles:
                ld e, COL_YELLOW
                cp 0xa0
                jr c, draw_icon_go
                ; fruit icons: colour by fruit
                sub 0xa0
                rrca
                rrca
                push hl
                ld c, a
                ld b, 0
                ld hl, fruit_colour
                add hl, bc
                ld e, (hl)
                pop hl
draw_icon_go:
                ; row 34 holds the top half, row 35 the bottom half
                ld (hl), d
                call draw_icon_colour
                inc d
                dec hl
                ld (hl), d
                call draw_icon_colour
                inc d
                ld bc, 0x21
                add hl, bc
                ld (hl), d
                call draw_icon_colour
                inc d
                dec hl
                ld (hl), d
                call draw_icon_colour
                pop bc
                pop hl
                ret
draw_icon_colour:
                set 2, h
                ld (hl), e
                res 2, h
                ret

draw_level_fruit:
                call level_index
                add a, a
                add a, a
                add a, 0xa0
                ld d, a
                ld hl, 0x4000 + 29 - 24
                jp draw_icon

; ============================================================ ready
ready_enter:
                ld a, M_READY
                call set_mode
                call actors_reset
                ld hl, str_ready
                call print
                call draw_lives
                ; the energizers show, wherever their blinking was
                ld a, COL_MAZE
                call power_colour
                jp actors_draw

ready_frame:
                ld hl, (timer)
                ld de, 120
                or a
                sbc hl, de
                ret c
                ld hl, str_ready_blank
                call print
                ld a, M_PLAY
                call set_mode
                jp siren_normal

; ============================================================ actors
; Every life, the first of a level too, begins from the same state whatever
; came before (the attract mode, earlier games, levels and lives, how long
; the coin and the start took): what follows the "READY!" depends only on
; the stick, the level, the maze as it was left and the switches.  That is
; what players learn their routes by, and what a recording relies on.
actors_reset:
                ; our generator starts again from the level's own seed
                ld a, (level)
                add a, 0x5a
                ld h, a
                ld l, 0xc3
                ld (rng), hl
                ; the frame count (the scared ghosts flash by it)
                ld hl, 0
                ld (frame_lo), hl
                ld (fruit_timer), hl
                ld (demo_left), hl
                ; what the choosers, the sounds and the attract mode left behind
                xor a
                ld (eaten_ghost), a
                ld (dot_sound), a
                ld (attract_x), a
                ld (attract_dir), a
                ld hl, tmp_cx
                ld b, tmp_k + 1 - tmp_cx
actors_reset_scratch:
                ld (hl), a
                inc hl
                djnz actors_reset_scratch
                ; the player
                ld ix, PLAYER
                ld (ix + A_X), START_X
                ld (ix + A_Y), START_Y
                ld (ix + A_DIR), 2
                ld (ix + A_WANT), 0
                ld (ix + A_ACC), 0
                ld (ix + A_ANIM), 0
                ld (ix + A_MOVED), 0
                ld hl, speed_player
                call level_byte
                ld (ix + A_SPEED), a
                xor a
                ld (ENERGIZED), a
                ld (slot_energized), a
                ld (DYING), a
                ld (GHOSTS_EATEN), a
                ld (SLOT_SELECT), a
                ld (SLOT_FLAG), a
                ld hl, 0
                ld (fright), hl
                ld (phase_index), a
                ld hl, (phase_table)
                ld (phase_timer), hl
                call fruit_off
                call points_off
                ; the ghosts
                ld ix, GHOSTS
                ld hl, ghost_start
                ld b, 1
actors_reset_ghost:
                ld a, (hl)
                ld (ix + A_X), a
                ld (ix + A_HOMEX), a
                inc hl
                ld a, (hl)
                ld (ix + A_Y), a
                inc hl
                ld a, (hl)
                ld (ix + A_STATE), a
                inc hl
                ld a, (hl)
                ld (ix + A_DIR), a
                inc hl
                ld a, (hl)
                ld (ix + A_COLOUR), a
                inc hl
                ld (ix + A_INDEX), b
                ld (ix + A_ACC), 0
                ld (ix + A_ANIM), 0
                ld (ix + A_EDIBLE), 0
                ld (ix + A_TX), 0
                ld (ix + A_TY), 0
                push hl
                ; release timers
                ld a, b
                cp 2
                ld hl, release_2
                jr z, actors_reset_rel
                cp 3
                ld hl, release_3
                jr z, actors_reset_rel
                ld hl, release_4
actors_reset_rel:
                call level_word
                ld (ix + A_TIMER), l
                ld (ix + A_TIMER + 1), h
                call ghost_flags
                pop hl
                ld de, 16
                add ix, de
                inc b
                ld a, b
                cp 5
                jr nz, actors_reset_ghost
                ret

; x, y, state, direction, colour of each ghost at the start of a life
ghost_start:
                db HOUSE_X, HOUSE_DOOR_Y, G_ROAM, 2, COL_RED
                db HOUSE_X, HOUSE_Y, G_HOUSE, 1, COL_PINK
                db HOUSE_X - 16, HOUSE_Y, G_HOUSE, 8, COL_CYAN
                db HOUSE_X + 16, HOUSE_Y, G_HOUSE, 1, COL_ORANGE

; IX = actor -> B = column, C = row of its cell
actor_cell:
                ld a, (ix + A_X)
                rrca
                rrca
                rrca
                and 0x1f
                ld b, a
                ld a, (ix + A_Y)
                rrca
                rrca
                rrca
                and 0x1f
                ld c, a
                ret

; IX = actor: Z set when it stands on the centre of its cell
actor_centred:
                ld a, (ix + A_X)
                and 7
                cp 4
                ret nz
                ld a, (ix + A_Y)
                and 7
                cp 4
                ret

; B, C = cell, A = direction -> B, C = the neighbour that way
cell_step:
                push hl
                push de
                ld e, a
                ld d, 0
                ld hl, dir_dx
                add hl, de
                ld a, b
                add a, (hl)
                ld b, a
                ld hl, dir_dy
                add hl, de
                ld a, c
                add a, (hl)
                ld c, a
                pop de
                pop hl
                ret

; IX = actor: move one pixel its way
actor_advance:
                ld a, (ix + A_DIR)
                ld e, a
                ld d, 0
                ld hl, dir_dx
                add hl, de
                ld a, (ix + A_X)
                add a, (hl)
                ld (ix + A_X), a
                ld hl, dir_dy
                add hl, de
                ld a, (ix + A_Y)
                add a, (hl)
                ld (ix + A_Y), a
                ret

;                0   U   L       R               D
dir_dx:         db 0,  0, -1, 0,  1, 0, 0, 0,  0
dir_dy:         db 0, -1,  0, 0,  0, 0, 0, 0,  1
dir_reverse:    db 0,  8,  4, 0,  2, 0, 0, 0,  1

; ============================================================ play
play_frame:
                ; rack test: the level ends at once
                ld a, (in0)
                bit 4, a
                jp z, cleared_enter
                call player_move
                ld hl, (food_left)
                ld a, h
                or l
                jp z, cleared_enter
                call collide
                ret c
                call ghosts_move
                call collide
                ret c
                call fright_tick
                call phase_tick
                call fruit_tick
                call power_blink
                jp actors_draw

; the stick: one direction held is the way the player wants to go
player_move:
                ld ix, PLAYER
                ld a, (in0)
                cpl
                and 0x0f
                jr z, player_stick_none
                ld b, a
                dec a
                and b
                jr nz, player_stick_done ; more than one: keep what was asked
                ld (ix + A_WANT), b
                jr player_stick_done
player_stick_none:
                ld (ix + A_WANT), 0
player_stick_done:
                ld a, (ix + A_SPEED)
                ld b, a
                ld a, (ENERGIZED)
                or a
                jr z, player_speed_set
                ld a, b
                add a, 6
                ld b, a
player_speed_set:
                ld a, (ix + A_ACC)
                add a, b
player_steps:
                cp 64
                jr c, player_steps_done
                sub 64
                ld (ix + A_ACC), a
                call player_step
                ld a, (ix + A_ACC)
                jr player_steps
player_steps_done:
                ld (ix + A_ACC), a
                ret

player_step:
                call actor_centred
                jr nz, player_mid
                call player_eat
                ld a, (demo_play)
                or a
                call nz, demo_steer
                call actor_cell
                ld a, (ix + A_WANT)
                or a
                jr z, player_keep
                push bc
                call cell_step
                call tile_at
                pop bc
                cp 0xce
                jr nc, player_keep
                ld a, (ix + A_WANT)
                ld (ix + A_DIR), a
player_keep:
                ld a, (ix + A_DIR)
                call cell_step
                call tile_at
                cp 0xce
                jr c, player_go
                ld (ix + A_MOVED), 0    ; against a wall
                ret
player_mid:
                ; turning back is allowed anywhere
                ld a, (ix + A_DIR)
                ld e, a
                ld d, 0
                ld hl, dir_reverse
                add hl, de
                ld a, (ix + A_WANT)
                or a
                jr z, player_go
                cp (hl)
                jr nz, player_go
                ld (ix + A_DIR), a
player_go:
                call actor_advance
                ld (ix + A_MOVED), 1
                inc (ix + A_ANIM)
                ret

; the player stands on a cell centre: eat what is there
player_eat:
                call actor_cell
                ld a, b
                cp 28
                ret nc                  ; in the tunnel beyond the sides
                call cell_addr
                ld a, (hl)
                cp T_DOT
                jr z, eat_dot
                cp T_POWER
                ret nz
                ld (hl), BLANK
                ld de, 0x0050
                call score_add
                call food_count
                jp energize
eat_dot:
                ld (hl), BLANK
                ld de, 0x0010
                call score_add
                call food_count
                ld hl, sfx_dot_a
                ld a, (dot_sound)
                xor 1
                ld (dot_sound), a
                jr z, eat_dot_sound
                ld hl, sfx_dot_b
eat_dot_sound:
                jp sfx_voice2

food_count:
                ld hl, (food_left)
                dec hl
                ld (food_left), hl
                ld hl, (food_eaten)
                inc hl
                ld (food_eaten), hl
                ; the fruit comes out after 70 and 170
                ld a, h
                or a
                ret nz
                ld a, l
                cp 70
                jr z, fruit_on_now
                cp 170
                ret nz
fruit_on_now:
                ld a, 1
                ld (fruit_on), a
                ld hl, 540
                ld (fruit_timer), hl
                ret

energize:
                ld hl, fright_time
                call fright_word
                ld a, h
                or l
                jr nz, energize_scare
                ; no fright left in this level: the ghosts only turn back
                call ghosts_turn_back
                ld ix, PLAYER
                ret
energize_scare:
                ld (fright), hl
                ld a, 1
                ld (ENERGIZED), a
                xor a
                ld (GHOSTS_EATEN), a
                ld ix, GHOSTS
                ld b, 4
energize_loop:
                ld a, (ix + A_STATE)
                cp G_EYES
                jr nc, energize_next
                cp G_ROAM
                jr nz, energize_mark
                ; roaming ghosts turn back
                ld a, (ix + A_DIR)
                ld e, a
                ld d, 0
                ld hl, dir_reverse
                add hl, de
                ld a, (hl)
                ld (ix + A_DIR), a
energize_mark:
                ld (ix + A_MOVED), 1    ; edible
                call ghost_flags
energize_next:
                ld de, 16
                add ix, de
                djnz energize_loop
                ld ix, PLAYER
                jp siren_scared

; counts down the energizer
fright_tick:
                ld a, (ENERGIZED)
                or a
                ret z
                ld hl, (fright)
                dec hl
                ld (fright), hl
                ld a, h
                or l
                ret nz
calm_ghosts:
                xor a
                ld (ENERGIZED), a
                ld ix, GHOSTS
                ld b, 4
calm_loop:
                ld (ix + A_MOVED), 0
                call ghost_flags
                ld de, 16
                add ix, de
                djnz calm_loop
                jp siren_normal

; the energizers blink while the game runs
power_blink:
                ld a, (timer)
                and 15
                ret nz
                ld a, (timer)
                and 16
                ld a, COL_MAZE
                jr z, power_colour
                xor a
; A = the energizers' colour
power_colour:
                ld (CRAM + 0x3a0 + 2 - 32 * 1), a
                ld (CRAM + 0x3a0 + 2 - 32 * 26), a
                ld (CRAM + 0x3a0 + 21 - 32 * 1), a
                ld (CRAM + 0x3a0 + 21 - 32 * 26), a
                ret

; ============================================================ fruit
fruit_tick:
                ld a, (points_timer)
                or a
                jr z, fruit_tick_fruit
                dec a
                ld (points_timer), a
                call z, points_off
fruit_tick_fruit:
                ld a, (fruit_on)
                or a
                ret z
                ld hl, (fruit_timer)
                dec hl
                ld (fruit_timer), hl
                ld a, h
                or l
                jp z, fruit_off
                ; eaten?
                ld ix, PLAYER
                ld a, (ix + A_X)
                sub FRUIT_X
                call abs_a
                cp 6
                ret nc
                ld a, (ix + A_Y)
                sub FRUIT_Y
                call abs_a
                cp 6
                ret nc
                call fruit_off
                call level_index
                ld e, a
                ld d, 0
                ld hl, fruit_points
                add hl, de
                ld d, (hl)
                ld e, 0
                push de
                call score_add
                pop de
                ; the points show in the maze where the fruit was
                call level_index
                add a, 0x80
                ld (VRAM + 0x3a0 + 18 - 32 * 13), a
                ld a, 0x85
                ld (VRAM + 0x3a0 + 18 - 32 * 14), a
                ld a, 0x86
                ld (VRAM + 0x3a0 + 18 - 32 * 15), a
                ld a, COL_PINK
                ld (CRAM + 0x3a0 + 18 - 32 * 13), a
                ld (CRAM + 0x3a0 + 18 - 32 * 14), a
                ld (CRAM + 0x3a0 + 18 - 32 * 15), a
                ld a, 120
                ld (points_timer), a
                ld hl, sfx_fruit
                jp sfx_voice0

fruit_points:   db 0x01, 0x03, 0x05, 0x07          ; hundreds, BCD
fruit_colour:   db 0x14, 0x0f, 0x15, 0x12
fruit_sprite:   db SPR_CHERRY, SPR_BERRY, SPR_ORANGE, SPR_APPLE

fruit_off:
                xor a
                ld (fruit_on), a
                ret

points_off:
                xor a
                ld (points_timer), a
                ld a, BLANK
                ld (VRAM + 0x3a0 + 18 - 32 * 13), a
                ld (VRAM + 0x3a0 + 18 - 32 * 14), a
                ld (VRAM + 0x3a0 + 18 - 32 * 15), a
                ld a, COL_MAZE
                ld (CRAM + 0x3a0 + 18 - 32 * 13), a
                ld (CRAM + 0x3a0 + 18 - 32 * 14), a
                ld (CRAM + 0x3a0 + 18 - 32 * 15), a
                ret

abs_a:
                bit 7, a
                ret z
                neg
                ret

; ============================================================ drawing
actors_draw:
                ; the player: slot 5, or slot 1 while an energizer works
                ld ix, PLAYER
                call player_sprite
                ld a, (mode)
                cp M_EATGHOST
                jr nz, actors_draw_player
                ld b, 0                 ; hidden while the points show
actors_draw_player:
                call player_slot
                call actor_pos
                call sprite_set
                ; the ghosts
                ld ix, GHOSTS
                ld b, 4
actors_draw_ghost:
                push bc
                call ghost_sprite
                ld a, (mode)
                cp M_EATGHOST
                jr nz, actors_draw_ghost_set
                ld a, (eaten_ghost)
                cp (ix + A_INDEX)
                jr nz, actors_draw_ghost_set
                ; this one is worth points
                ld a, (GHOSTS_EATEN)
                dec a
                and 3
                add a, SPR_PTS_200
                add a, a
                add a, a
                ld b, a
                ld c, COL_POINTS
actors_draw_ghost_set:
                ld a, (ix + A_INDEX)
                call ghost_slot
                call actor_pos
                call sprite_set
                ld de, 16
                add ix, de
                pop bc
                djnz actors_draw_ghost
                ; the fruit
fruit_draw:
                ld a, (fruit_on)
                or a
                jr z, fruit_park
                call level_index
                ld e, a
                ld d, 0
                ld hl, fruit_sprite
                add hl, de
                ld a, (hl)
                add a, a
                add a, a
                ld b, a
                ld hl, fruit_colour
                add hl, de
                ld c, (hl)
                ld d, FRUIT_X
                ld e, FRUIT_Y
                ld a, 6
                jp sprite_set
fruit_park:
                xor a
                ld (sprite_buf + 12), a
                ld (sprite_buf + 13), a
                ld a, 7
                ld (sprite_buf + 16 + 12), a
                ld a, 8
                ld (sprite_buf + 16 + 13), a
                ret

; A -> the player's sprite slot
player_slot:
                ld a, (slot_energized)
                or a
                ld a, 5
                ret z
                ld a, 1
                ret

; A = ghost number -> its sprite slot
ghost_slot:
                cp 1
                ret nz
                ld a, (slot_energized)
                or a
                ld a, 1
                ret z
                ld a, 5
                ret

; IX = player -> B = sprite byte, C = colour
player_sprite:
                ld c, COL_YELLOW
                ld a, (ix + A_ANIM)
                rrca
                and 3
                ld e, a
                ld d, 0
                ld a, (ix + A_DIR)
                cp 1
                jr z, player_sprite_up
                cp 8
                jr z, player_sprite_down
                ld hl, pac_frames_side
                add hl, de
                ld a, (hl)
                add a, a
                add a, a
                ld b, a
                ld a, (ix + A_DIR)
                cp 2
                ret nz
                set 1, b                ; left: mirrored
                ret
player_sprite_up:
                ld hl, pac_frames_up
                add hl, de
                ld a, (hl)
                add a, a
                add a, a
                ld b, a
                ret
player_sprite_down:
                ld hl, pac_frames_up
                add hl, de
                ld a, (hl)
                add a, a
                add a, a
                ld b, a
                set 0, b                ; down: upside down
                ret

pac_frames_side: db SPR_PAC_SHUT, SPR_PAC_R1, SPR_PAC_R2, SPR_PAC_R1
pac_frames_up:   db SPR_PAC_SHUT, SPR_PAC_U1, SPR_PAC_U2, SPR_PAC_U1

; ============================================================ collisions
; Carry set when the frame ends here (a ghost eaten, or the player caught)
collide:
                ld ix, GHOSTS
                ld b, 4
collide_loop:
                ld a, (ix + A_STATE)
                cp G_ROAM
                jr nz, collide_next
                ld a, (ix + A_X)
                ld hl, PLAYER + A_X
                sub (hl)
                call abs_a
                cp 6
                jr nc, collide_next
                ld a, (ix + A_Y)
                ld hl, PLAYER + A_Y
                sub (hl)
                call abs_a
                cp 6
                jr nc, collide_next
                ld a, (ix + A_MOVED)
                or a
                jr nz, collide_eat
                call dying_enter
                scf
                ret
collide_next:
                ld de, 16
                add ix, de
                djnz collide_loop
                or a
                ret
collide_eat:
                ld a, (ix + A_INDEX)
                ld (eaten_ghost), a
                ld a, (GHOSTS_EATEN)
                ld e, a
                inc a
                ld (GHOSTS_EATEN), a
                ld a, e
                cp 4
                jr c, collide_pts
                ld a, 3
collide_pts:
                ld e, a
                ld d, 0
                ld hl, ghost_points
                add hl, de
                ld d, (hl)
                ld e, 0
                call score_add
                ld a, M_EATGHOST
                call set_mode
                call actors_draw
                ld hl, sfx_eat_ghost
                call sfx_voice0
                scf
                ret

ghost_points:   db 0x02, 0x04, 0x08, 0x16           ; hundreds, BCD

eatghost_frame:
                ld hl, (timer)
                ld de, 45
                or a
                sbc hl, de
                jp c, actors_draw
                ; the eaten ghost's eyes go home
                ld a, (eaten_ghost)
                call ghost_by_number
                ld (ix + A_STATE), G_EYES
                ld (ix + A_MOVED), 0
                call ghost_flags
                ld a, M_PLAY
                call set_mode
                jp actors_draw

; A = ghost number 1-4 -> IX
ghost_by_number:
                ld ix, GHOSTS - 16
                ld de, 16
                ld b, a
ghost_by_number_loop:
                add ix, de
                djnz ghost_by_number_loop
                ret

; ============================================================ death
dying_enter:
                ld a, M_DYING
                call set_mode
                ld a, 1
                ld (DYING), a
                call calm_ghosts        ; no energizer outlives the player
                call sound_stop
                jp actors_draw

dying_frame:
                ld hl, (timer)
                ld a, h
                or a
                jr nz, dying_late
                ld a, l
                cp 60
                ret c                   ; everyone stands still a moment
                jr nz, dying_anim
                ; the ghosts and the fruit go
                ld a, 1
                call sprite_hide
                ld a, 2
                call sprite_hide
                ld a, 3
                call sprite_hide
                ld a, 4
                call sprite_hide
                ld a, 5
                call sprite_hide
                call fruit_off
                call fruit_park
                call points_off
                ld hl, sfx_death
                call sfx_voice2
                ld l, 60
dying_anim:
                ld a, l
                cp 164
                jr nc, dying_gone
                sub 60
                rrca
                rrca
                rrca
                and 0x1f                ; frame every 8
                cp 11
                jr c, dying_shape
                ld a, SPR_SPARK - 6
dying_shape:
                add a, 6
                add a, a
                add a, a
                ld b, a
                ld c, COL_YELLOW
                ld ix, PLAYER
                call actor_pos
                call player_slot
                jp sprite_set
dying_gone:
                cp 180
                ret c
                jr nz, dying_gone_wait
dying_late:
                ret
dying_gone_wait:
                ; frame 181: the death is over
                xor a
                ld (DYING), a
                ld a, 1
                call sprite_hide
                ld a, 5
                call sprite_hide
                ld a, (demo_play)
                or a
                jp nz, attract_enter
                ld hl, lives
                dec (hl)
                jp z, gameover_enter
                jp ready_enter

; ============================================================ game over
gameover_enter:
                ld a, M_GAMEOVER
                call set_mode
                call draw_lives
                call sound_stop
                call hide_actors
                ld hl, str_game_over
                jp print

gameover_frame:
                ld hl, (timer)
                ld de, 180
                or a
                sbc hl, de
                ret c
                jp attract_enter

; ============================================================ level cleared
cleared_enter:
                ld a, M_CLEARED
                call set_mode
                call calm_ghosts
                call sound_stop
                call points_off
                jp actors_draw

cleared_frame:
                ld hl, (timer)
                ld a, h
                or a
                jr nz, cleared_next
                ld a, l
                cp 60
                ret c
                jr nz, cleared_flash
                call hide_actors
                call fruit_off
                jp fruit_park
cleared_flash:
                cp 60 + 8 * 12 + 1
                jr nc, cleared_wait
                sub 61
                ld e, a
                ; every 12 frames the walls change colour
                ld d, 0
cleared_div:
                sub 12
                jr c, cleared_div_done
                inc d
                jr cleared_div
cleared_div_done:
                add a, 12
                ret nz                  ; only on the first frame of each step
                ld a, d
                and 1
                ld a, COL_FLASH
                jp z, maze_fill
                ld a, COL_MAZE
                jp maze_fill
cleared_wait:
                cp 190
                ret c
cleared_next:
                ld a, (demo_play)
                or a
                jp nz, attract_enter
                ld hl, level
                inc (hl)
                call level_init
                jp ready_enter
