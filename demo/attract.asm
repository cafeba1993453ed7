; The attract mode: title, the cast, the points, and a chase across the screen.

attract_enter:
                xor a
                ld (demo_play), a
                ld a, M_ATTRACT
                call set_mode
                call sound_stop
                call flags_clear
                call clear_screen
                call sprites_clear
                jp draw_header

; nobody plays: the game's state bytes the outside world reads go quiet
flags_clear:
                ld hl, GHOST_OUT
                ld b, 0x10
flags_clear_loop:
                ld (hl), 0
                inc hl
                djnz flags_clear_loop
                xor a
                ld (GHOSTS_EATEN), a
                ld (SLOT_FLAG), a
                ld (STARTING), a
                ret

; the rest of the title screen, on the next two frames
attract_draw_logo:
                call clear_colours
                call draw_header
                jp draw_logo
attract_draw_all:
                ld hl, str_cast
                call print
                ; the cast, with their names by the "Ghost Names" switch
                ld hl, cast_normal
                ld a, (DSW)
                bit 7, a
                jr nz, attract_names
                ld hl, cast_other
attract_names:
                ld b, 4
attract_names_loop:
                push bc
                call print
                pop bc
                djnz attract_names_loop
                ld hl, str_roles
                ld b, 4
attract_roles_loop:
                push bc
                call print
                pop bc
                djnz attract_roles_loop
                ; the cast's portraits
                ld hl, cast_icons
                ld b, 4
attract_icons:
                push bc
                ld e, (hl)
                inc hl
                ld d, (hl)
                inc hl
                ld c, (hl)
                inc hl
                push hl
                ex de, hl
                ld a, 0x94
                call draw_icon_maze
                pop hl
                pop bc
                djnz attract_icons
                ld hl, str_dot_pts
                call print
                ld hl, str_power_pts
                call print
                ld a, T_DOT
                ld (VRAM + 0x3a0 + 21 - 32 * 9), a
                ld a, T_POWER
                ld (VRAM + 0x3a0 + 23 - 32 * 9), a
                ld a, COL_MAZE
                ld (CRAM + 0x3a0 + 21 - 32 * 9), a
                ld (CRAM + 0x3a0 + 23 - 32 * 9), a
                ld hl, str_makers
                call print
                ld a, 236
                ld (attract_x), a
                xor a
                ld (attract_dir), a
                ret

; HL = video RAM of the top left cell of a 2x2 icon in the maze area,
; A = its first tile, C = colour
draw_icon_maze:
                ld de, -32
                call draw_icon_pair
                ld de, 32 + 1
                add hl, de
                ld de, -32
                ; fall through
draw_icon_pair:
                ld (hl), a
                set 2, h
                ld (hl), c
                res 2, h
                inc a
                add hl, de
                ld (hl), a
                set 2, h
                ld (hl), c
                res 2, h
                inc a
                ret

draw_logo:
                ld hl, logo_tiles
                ld c, 1                 ; maze row of the logo's top
                ld b, LOGO_H
draw_logo_row:
                push bc
                push hl
                ld a, c
                ld b, 2
                call cell_addr          ; HL = column 2 of that row
                ex de, hl
                pop hl
                pop bc
                push bc
                ; colour: red on top, orange below
                ld a, c
                cp 3
                ld a, COL_RED
                jr c, draw_logo_colour
                ld a, COL_ORANGE
draw_logo_colour:
                ld c, a
                ld b, LOGO_W
draw_logo_cell:
                ld a, (hl)
                inc hl
                ld (de), a
                set 2, d
                ld a, c
                ld (de), a
                res 2, d
                push hl
                ld hl, -32
                add hl, de
                ex de, hl
                pop hl
                djnz draw_logo_cell
                pop bc
                inc c
                djnz draw_logo_row
                ret

attract_frame:
                ld hl, (timer)
                ld a, h
                or a
                jr nz, attract_frame_run
                ld a, l
                cp 1
                jp z, attract_draw_logo
                cp 2
                jp z, attract_draw_all
attract_frame_run:
                call attract_credits
                call attract_prompt
                ; after a while the game plays by itself
                ld hl, (timer)
                ld de, 600
                or a
                sbc hl, de
                jp nc, demo_enter
                call attract_start_check
                ret c
                jp attract_anim

; Carry set when the start button began a game. While a game can be
; started (a credit, or free play) the start flag is up, as the recorder and
; the learner expect from the "push start" screen.
attract_start_check:
                call free_play
                jr z, attract_can_start
                ld a, (credits)
                or a
                ret z
attract_can_start:
                ld a, 1
                ld (STARTING), a
                ld a, (in1)
                bit 5, a
                ret nz
                call free_play
                jr z, attract_start
                ld a, (credits)
                or a
                ret z
                dec a
                ld (credits), a
attract_start:
                xor a
                ld (demo_play), a
                call start_enter
                scf
                ret

; the demo: the maze, the ghosts, and a player that steers itself
demo_enter:
                ld a, 1
                ld (demo_play), a
                ld (level), a
                ld (lives), a
                call clear_edges
                call sprites_clear
                call draw_header
                call level_init
                call actors_reset
                ld hl, 1800
                ld (demo_left), hl
                ld a, M_PLAY
                jp set_mode

; every frame of the demo, before the game's own work: the start button
; still works, and the demo ends after a while.  Carry set when the frame's
; work is done here.
demo_frame:
                call attract_credits
                call attract_start_check
                ret c
                ld hl, (demo_left)
                dec hl
                ld (demo_left), hl
                ld a, h
                or l
                ret nz
                call attract_enter
                scf
                ret

; the demo player at a cell centre: on to the next dot if one is next to it,
; else any way but back
demo_steer:
                push bc
                call actor_cell
                ld a, (ix + A_DIR)
                ld e, a
                ld d, 0
                ld hl, dir_reverse
                add hl, de
                ld a, (hl)
                ld (tmp_rev), a
                ld a, b
                ld (tmp_cx), a
                ld a, c
                ld (tmp_cy), a
                ; a dot straight on or to the side?
                ld hl, choose_order
                ld b, 4
demo_steer_food:
                ld a, (hl)
                inc hl
                push hl
                push bc
                ld (tmp_dir), a
                call ghost_way_open
                jr c, demo_steer_food_next
                call tile_at
                cp T_DOT
                jr z, demo_steer_take
                cp T_POWER
                jr z, demo_steer_take
demo_steer_food_next:
                pop bc
                pop hl
                djnz demo_steer_food
                ; no: somewhere open, chosen by our generator
                call random
                and 3
                ld (tmp_k), a
                ld b, 4
demo_steer_any:
                push bc
                ld a, (tmp_k)
                ld e, a
                ld d, 0
                ld hl, choose_order
                add hl, de
                ld a, (hl)
                ld (tmp_dir), a
                call ghost_way_open
                pop bc
                jr nc, demo_steer_set
                ld a, (tmp_k)
                inc a
                and 3
                ld (tmp_k), a
                djnz demo_steer_any
                ld a, (tmp_rev)
                ld (tmp_dir), a
                jr demo_steer_set
demo_steer_take:
                pop bc
                pop hl
demo_steer_set:
                ld a, (tmp_dir)
                ld (ix + A_WANT), a
                pop bc
                ret

; the credits along the bottom
attract_credits:
                call free_play
                jr nz, attract_credit_count
                ld hl, str_free_play
                jp print
attract_credit_count:
                ld hl, str_credit
                call print
                ld a, (credits)
                ld b, 0
attract_tens:
                cp 10
                jr c, attract_units
                sub 10
                inc b
                jr attract_tens
attract_units:
                ld (0x4020 + 29 - 10), a
                ld a, COL_WHITE
                ld (0x4420 + 29 - 10), a
                ld (0x4420 + 29 - 9), a
                ld a, b
                or a
                jr nz, attract_tens_put
                ld a, BLANK
attract_tens_put:
                ld (0x4020 + 29 - 9), a
                ret

; on the title screen: what to do next
attract_prompt:
                call free_play
                ld hl, str_push_start
                jp z, print
                ld a, (credits)
                or a
                ld hl, str_insert_coin
                jp z, print
                ld hl, str_push_start
                jp print

; the chase across the screen: the player runs left with the ghosts behind,
; then turns and chases them off to the right
attract_anim:
                ld a, (attract_dir)
                or a
                ld a, (attract_x)
                jr nz, attract_right
                dec a
                ld (attract_x), a
                cp 8
                jr nz, attract_draw
                ld a, 1
                ld (attract_dir), a
                jr attract_draw
attract_right:
                inc a
                ld (attract_x), a
                cp 240
                jr nz, attract_draw
                xor a
                ld (attract_dir), a
                ld a, 236
                ld (attract_x), a
attract_draw:
                ; the player
                ld a, (frame_lo)
                rrca
                rrca
                and 3
                ld e, a
                ld d, 0
                ld hl, pac_frames_side
                add hl, de
                ld a, (hl)
                add a, a
                add a, a
                ld b, a
                ld a, (attract_dir)
                or a
                jr nz, attract_pac
                set 1, b
attract_pac:
                ld c, COL_YELLOW
                ld a, (attract_x)
                ld d, a
                ld e, 8 * 26 + 4
                ld a, 5
                call sprite_set
                ; the ghosts
                ld b, 0
attract_ghost:
                push bc
                ld a, b
                ld e, a
                ld d, 0
                ld hl, attract_gap
                add hl, de
                ld a, (attract_x)
                add a, (hl)
                jr c, attract_ghost_hide
                cp 241
                jr nc, attract_ghost_hide
                ld d, a
                ld hl, ghost_start + 4
                ld a, b
                add a, a
                add a, a
                add a, b
                ld c, a
                ld b, 0
                add hl, bc
                ld c, (hl)              ; the ghost's colour
                ld a, (frame_lo)
                and 8
                rrca                    ; 0 or 4: the two frames
                ld b, a
                ld a, (attract_dir)
                or a
                jr nz, attract_scared
                ld a, SPR_GHOST_R_A * 4 + 2
                add a, b
                ld b, a
                jr attract_ghost_set
attract_scared:
                ld a, SPR_SCARED_A * 4
                add a, b
                ld b, a
                ld c, COL_SCARED
attract_ghost_set:
                ld e, 8 * 26 + 4
                pop af
                push af
                inc a
                call sprite_set
                jr attract_ghost_next
attract_ghost_hide:
                pop af
                push af
                inc a
                call sprite_hide
attract_ghost_next:
                pop bc
                inc b
                ld a, b
                cp 4
                jr nz, attract_ghost
                ret

attract_gap:    db 22, 38, 54, 70
