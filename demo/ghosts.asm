; The four ghosts: the house, roaming, being scared, eyes going home.

A_EDIBLE:       equ A_MOVED         ; ghosts: nonzero while they can be eaten

; scratch for the direction chooser
tmp_cx:         equ VARS + 0x27
tmp_cy:         equ VARS + 0x28
tmp_rev:        equ VARS + 0x29
tmp_best:       equ VARS + 0x2a     ; 2 bytes
tmp_dir:        equ VARS + 0x2c
tmp_k:          equ VARS + 0x2d

; IX = ghost: the bytes the outside world reads about it
ghost_flags:
                push hl
                push de
                push bc
                ld e, (ix + A_INDEX)
                dec e
                ld d, 0
                ; out in the maze: roaming or eyes on their way
                ld a, (ix + A_STATE)
                ld b, 0
                cp G_ROAM
                jr z, ghost_flags_out
                cp G_EYES
                jr nz, ghost_flags_in
ghost_flags_out:
                ld b, 1
ghost_flags_in:
                ld hl, GHOST_OUT
                add hl, de
                ld (hl), b
                ; going home
                ld b, 0
                cp G_EYES
                jr c, ghost_flags_home
                ld b, 1
ghost_flags_home:
                ld hl, GHOST_HOME
                add hl, de
                ld (hl), b
                ld hl, GHOST_EDIBLE
                add hl, de
                ld a, (ix + A_EDIBLE)
                ld (hl), a
                pop bc
                pop de
                pop hl
                ret

ghosts_move:
                ld ix, GHOSTS
                ld b, 4
ghosts_move_loop:
                push bc
                call ghost_move
                pop bc
                ld de, 16
                add ix, de
                djnz ghosts_move_loop
                ret

ghost_move:
                ld a, (ix + A_STATE)
                cp G_HOUSE
                jr nz, ghost_move_speed
                ; waiting in the house until its time comes
                ld l, (ix + A_TIMER)
                ld h, (ix + A_TIMER + 1)
                ld a, h
                or l
                jr z, ghost_release
                dec hl
                ld (ix + A_TIMER), l
                ld (ix + A_TIMER + 1), h
                jr ghost_move_speed
ghost_release:
                ld (ix + A_STATE), G_LEAVING
ghost_move_speed:
                ; speed by state
                ld a, (ix + A_STATE)
                ld b, 32
                cp G_LEAVING + 1
                jr c, ghost_speed_set
                ld b, 128
                cp G_EYES
                jr z, ghost_speed_set
                ld b, 64
                cp G_ENTERING
                jr z, ghost_speed_set
                ld a, (ix + A_EDIBLE)
                or a
                jr z, ghost_speed_normal
                ld hl, speed_scared
                call fright_byte
                jr ghost_speed_table
ghost_speed_normal:
                ld hl, speed_ghost
                call level_byte
ghost_speed_table:
                ld b, a
                ld a, (ix + A_EDIBLE)
                or a
                jr nz, ghost_speed_set
                ld a, (DSW)
                and 0x40
                jr nz, ghost_speed_set
                ld a, b                 ; hard: faster ghosts
                add a, 8
                ld b, a
ghost_speed_set:
                ld a, (ix + A_ACC)
                add a, b
ghost_steps:
                cp 64
                jr c, ghost_steps_done
                sub 64
                ld (ix + A_ACC), a
                call ghost_step
                ld a, (ix + A_ACC)
                jr ghost_steps
ghost_steps_done:
                ld (ix + A_ACC), a
                inc (ix + A_ANIM)
                ret

ghost_step:
                ld a, (ix + A_STATE)
                cp G_HOUSE
                jr z, ghost_bob
                cp G_LEAVING
                jr z, ghost_leave
                cp G_ENTERING
                jp z, ghost_enter
                ; roaming or eyes: choose at every cell centre
                call actor_centred
                jp nz, actor_advance
                ld a, (ix + A_STATE)
                cp G_EYES
                jr nz, ghost_roam_choose
                ; the eyes reached the door?
                call actor_cell
                ld a, c
                cp 12
                jr nz, ghost_roam_choose
                ld a, b
                cp 13
                jr z, ghost_at_door
                cp 14
                jr nz, ghost_roam_choose
ghost_at_door:
                ld (ix + A_STATE), G_ENTERING
                call ghost_flags
                ret
ghost_roam_choose:
                call ghost_choose
                jp actor_advance

; bobbing up and down in the house
ghost_bob:
                ld a, (ix + A_DIR)
                cp 1
                jr z, ghost_bob_up
                ld (ix + A_DIR), 8
                inc (ix + A_Y)
                ld a, (ix + A_Y)
                cp HOUSE_Y + 3
                ret c
                ld (ix + A_DIR), 1
                ret
ghost_bob_up:
                dec (ix + A_Y)
                ld a, (ix + A_Y)
                cp HOUSE_Y - 2
                ret nc
                ld (ix + A_DIR), 8
                ret

; to the middle of the house, then up through the door
ghost_leave:
                ld a, (ix + A_X)
                cp HOUSE_X
                jr z, ghost_leave_up
                ld (ix + A_DIR), 4
                jr c, ghost_leave_side
                ld (ix + A_DIR), 2
ghost_leave_side:
                jp actor_advance
ghost_leave_up:
                ld a, (ix + A_Y)
                cp HOUSE_DOOR_Y
                jr z, ghost_left_house
                ld (ix + A_DIR), 1
                jp actor_advance
ghost_left_house:
                ld (ix + A_STATE), G_ROAM
                ld (ix + A_DIR), 2
                call ghost_flags
                jp actor_advance

; eyes: to the middle above the door, then down into the house
ghost_enter:
                ld a, (ix + A_X)
                cp HOUSE_X
                jr z, ghost_enter_down
                ld (ix + A_DIR), 4
                jr c, ghost_leave_side
                ld (ix + A_DIR), 2
                jp actor_advance
ghost_enter_down:
                ld a, (ix + A_Y)
                cp HOUSE_Y
                jr z, ghost_revive
                ld (ix + A_DIR), 8
                jp actor_advance
ghost_revive:
                ld (ix + A_STATE), G_LEAVING
                ld (ix + A_EDIBLE), 0
                jp ghost_flags

; IX = ghost on a cell centre: pick the way to go on (never straight back)
ghost_choose:
                call actor_cell
                ld a, b
                ld (tmp_cx), a
                ld a, c
                ld (tmp_cy), a
                ld a, (ix + A_DIR)
                ld e, a
                ld d, 0
                ld hl, dir_reverse
                add hl, de
                ld a, (hl)
                ld (tmp_rev), a
                ld a, (ix + A_STATE)
                cp G_ROAM
                jr nz, ghost_choose_target
                ld a, (ix + A_EDIBLE)
                or a
                jr z, ghost_choose_target
                ; scared: wherever our generator says
                call random
                and 3
                ld (tmp_k), a
                ld b, 4
ghost_scared_try:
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
                jr nc, ghost_scared_take
                ld a, (tmp_k)
                inc a
                and 3
                ld (tmp_k), a
                djnz ghost_scared_try
                ld a, (tmp_rev)
                ld (ix + A_DIR), a
                ret
ghost_scared_take:
                ld a, (tmp_dir)
                ld (ix + A_DIR), a
                ret

ghost_choose_target:
                call ghost_target
                ld hl, 0xffff
                ld (tmp_best), hl
                ld a, (tmp_rev)
                ld (ix + A_DIR), a      ; if nothing else is open
                ld e, 0
ghost_try_loop:
                push de
                ld d, 0
                ld hl, choose_order
                add hl, de
                ld a, (hl)
                ld (tmp_dir), a
                call ghost_way_open
                jr c, ghost_try_next
                ; distance from the next cell to the target
                ld a, b
                sub (ix + A_TX)
                call square
                push hl
                ld a, c
                sub (ix + A_TY)
                call square
                pop de
                add hl, de
                ld de, (tmp_best)
                or a
                sbc hl, de
                jr nc, ghost_try_next
                add hl, de
                ld (tmp_best), hl
                ld a, (tmp_dir)
                ld (ix + A_DIR), a
ghost_try_next:
                pop de
                inc e
                ld a, e
                cp 4
                jr nz, ghost_try_loop
                ret

;                 up, left, down, right
choose_order:   db 1, 2, 8, 4

; tmp_dir -> carry set when that way is closed or straight back;
; else B, C = the cell that way
ghost_way_open:
                ld a, (tmp_rev)
                ld b, a
                ld a, (tmp_dir)
                cp b
                scf
                ret z
                push af
                ld a, (tmp_cx)
                ld b, a
                ld a, (tmp_cy)
                ld c, a
                pop af
                call cell_step
                call tile_at
                cp 0xce
                ccf
                ret

; A = signed difference -> HL = its square (differences over 63 count as 63)
square:
                call abs_a
                cp 64
                jr c, square_ok
                ld a, 63
square_ok:
                add a, a
                ld e, a
                ld d, 0
                ld hl, squares
                add hl, de
                ld e, (hl)
                inc hl
                ld d, (hl)
                ex de, hl
                ret

squares:
                dw 0, 1, 4, 9, 16, 25, 36, 49, 64, 81, 100, 121, 144, 169, 196, 225
                dw 256, 289, 324, 361, 400, 441, 484, 529, 576, 625, 676, 729, 784, 841, 900, 961
                dw 1024, 1089, 1156, 1225, 1296, 1369, 1444, 1521, 1600, 1681, 1764, 1849, 1936, 2025, 2116, 2209
                dw 2304, 2401, 2500, 2601, 2704, 2809, 2916, 3025, 3136, 3249, 3364, 3481, 3600, 3721, 3844, 3969

; IX = ghost -> A_TX, A_TY: where it heads for
ghost_target:
                ld a, (ix + A_STATE)
                cp G_EYES
                jr nz, ghost_target_roam
                ld (ix + A_TX), 13
                ld (ix + A_TY), 12
                ret
ghost_target_roam:
                ld a, (ix + A_INDEX)
                dec a
                add a, a
                ld e, a
                ld d, 0
                ld hl, corners
                add hl, de
                ld a, (hl)
                ld (ix + A_TX), a
                inc hl
                ld a, (hl)
                ld (ix + A_TY), a
                ld a, (phase_index)
                and 1
                ret z                   ; even phases: each to its corner
                ; chasing: the player's cell and heading
                ld hl, PLAYER
                ld a, (hl)
                rrca
                rrca
                rrca
                and 0x1f
                ld b, a
                inc hl
                ld a, (hl)
                rrca
                rrca
                rrca
                and 0x1f
                ld c, a
                ld a, (ix + A_INDEX)
                cp 1
                jr z, ghost_target_player
                cp 2
                jr z, ghost_target_ahead
                cp 3
                jr z, ghost_target_twin
                ; ghost 4 keeps its distance: close by, it goes to its corner
                push bc
                call actor_cell
                ld d, b
                ld e, c
                pop bc
                ld a, d
                sub b
                call abs_a
                ld d, a
                ld a, e
                sub c
                call abs_a
                add a, d
                cp 9
                ret c
ghost_target_player:
                ld (ix + A_TX), b
                ld (ix + A_TY), c
                ret
ghost_target_ahead:
                ; four cells ahead of the player
                ld a, (PLAYER + A_DIR)
                call cell_step
                ld a, (PLAYER + A_DIR)
                call cell_step
                ld a, (PLAYER + A_DIR)
                call cell_step
                ld a, (PLAYER + A_DIR)
                call cell_step
                jr ghost_target_player
ghost_target_twin:
                ; two cells ahead of the player, mirrored about ghost 1
                ld a, (PLAYER + A_DIR)
                call cell_step
                ld a, (PLAYER + A_DIR)
                call cell_step
                ld a, (GHOSTS + A_X)
                rrca
                rrca
                rrca
                and 0x1f
                ld d, a
                ld a, b
                add a, a
                sub d
                ld b, a
                ld a, (GHOSTS + A_Y)
                rrca
                rrca
                rrca
                and 0x1f
                ld d, a
                ld a, c
                add a, a
                sub d
                ld c, a
                jr ghost_target_player

corners:        db 25, -3, 2, -3, 27, 33, 0, 33

; scatter and chase take turns
phase_tick:
                ld a, (ENERGIZED)
                or a
                ret nz
                ld hl, (phase_timer)
                ld a, h
                or l
                ret z                   ; the last phase lasts
                dec hl
                ld (phase_timer), hl
                ld a, h
                or l
                ret nz
                ld a, (phase_index)
                inc a
                ld (phase_index), a
                add a, a
                ld e, a
                ld d, 0
                ld hl, phase_table
                add hl, de
                ld e, (hl)
                inc hl
                ld d, (hl)
                ld (phase_timer), de
                ; roaming ghosts turn back when the phase changes
ghosts_turn_back:
                ld ix, GHOSTS
                ld b, 4
phase_turn:
                ld a, (ix + A_STATE)
                cp G_ROAM
                jr nz, phase_turn_next
                ld a, (ix + A_DIR)
                ld e, a
                ld d, 0
                ld hl, dir_reverse
                add hl, de
                ld a, (hl)
                ld (ix + A_DIR), a
phase_turn_next:
                ld de, 16
                add ix, de
                djnz phase_turn
                ret

phase_table:    dw 420, 1200, 420, 1200, 300, 1200, 300, 0

; IX = ghost -> B = sprite byte, C = colour
ghost_sprite:
                ld a, (ix + A_STATE)
                cp G_EYES
                jr c, ghost_sprite_body
                ; eyes only
                ld c, COL_EYES
                ld a, (ix + A_DIR)
                ld b, SPR_EYES_U * 4
                cp 1
                ret z
                ld b, SPR_EYES_D * 4
                cp 8
                ret z
                ld b, SPR_EYES_R * 4
                cp 4
                ret z
                set 1, b
                ret
ghost_sprite_body:
                ld a, (ix + A_EDIBLE)
                or a
                jr z, ghost_sprite_normal
                ld b, SPR_SCARED_A * 4
                bit 3, (ix + A_ANIM)
                jr z, ghost_scared_colour
                ld b, SPR_SCARED_B * 4
ghost_scared_colour:
                ld c, COL_SCARED
                ; the last two seconds they flash
                ld hl, (fright)
                ld a, h
                or a
                ret nz
                ld a, l
                cp 120
                ret nc
                ld a, (frame_lo)
                and 8
                ret z
                ld c, COL_SCARED_FLASH
                ret
ghost_sprite_normal:
                ld c, (ix + A_COLOUR)
                ld e, 0
                bit 3, (ix + A_ANIM)
                jr z, ghost_sprite_frame
                ld e, 4                 ; the second frame's code is one up
ghost_sprite_frame:
                ld a, (ix + A_DIR)
                ld b, SPR_GHOST_U_A * 4
                cp 1
                jr z, ghost_sprite_done
                ld b, SPR_GHOST_D_A * 4
                cp 8
                jr z, ghost_sprite_done
                ld b, SPR_GHOST_R_A * 4
                cp 4
                jr z, ghost_sprite_done
                ld a, b
                add a, e
                or 2                    ; left: mirrored
                ld b, a
                ret
ghost_sprite_done:
                ld a, b
                add a, e
                ld b, a
                ret
