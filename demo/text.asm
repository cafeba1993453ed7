; Texts: dw video RAM address, db colour, db step (0 along the top and
; bottom rows, 1 in the maze area), the characters, 0.
; Maze area (column c, maze row r): 0x43a0 + r - 32 * c.
; Top rows: 0x43c0 / 0x43e0 + 29 - c.  Bottom rows: 0x4000 / 0x4020 + 29 - c.

str_1up:        dw 0x43c0 + 29 - 3
                db COL_WHITE, 0
                db "1UP", 0
str_high:       dw 0x43c0 + 29 - 9
                db COL_WHITE, 0
                db "HIGH SCORE", 0

str_test1:      dw 0x43a0 + 10 - 32 * 8
                db COL_WHITE, 1
                db "MEMORY  OK", 0
str_test2:      dw 0x43a0 + 14 - 32 * 7
                db COL_WHITE, 1
                db "MAZEREC  DEMO", 0

str_player_one: dw 0x43a0 + 12 - 32 * 9
                db COL_CYAN, 1
                db "PLAYER ONE", 0
str_player_blank:
                dw 0x43a0 + 12 - 32 * 9
                db COL_CYAN, 1
                db "          ", 0
str_ready:      dw 0x43a0 + 18 - 32 * 11
                db COL_YELLOW, 1
                db "READY!", 0
str_ready_blank:
                dw 0x43a0 + 18 - 32 * 11
                db COL_YELLOW, 1
                db "      ", 0
str_game_over:  dw 0x43a0 + 18 - 32 * 9
                db COL_RED, 1
                db "GAME OVER", 0

str_cast:       dw 0x43a0 + 6 - 32 * 7
                db COL_WHITE, 1
                db "NAME     ROLE", 0
cast_normal:
                dw 0x43a0 + 8 - 32 * 7
                db COL_RED, 1
                db "RUBY", 0
                dw 0x43a0 + 11 - 32 * 7
                db COL_PINK, 1
                db "ROSE", 0
                dw 0x43a0 + 14 - 32 * 7
                db COL_CYAN, 1
                db "SKYE", 0
                dw 0x43a0 + 17 - 32 * 7
                db COL_ORANGE, 1
                db "AMBER", 0
cast_other:
                dw 0x43a0 + 8 - 32 * 7
                db COL_RED, 1
                db "BLAZE", 0
                dw 0x43a0 + 11 - 32 * 7
                db COL_PINK, 1
                db "PETAL", 0
                dw 0x43a0 + 14 - 32 * 7
                db COL_CYAN, 1
                db "FROST", 0
                dw 0x43a0 + 17 - 32 * 7
                db COL_ORANGE, 1
                db "EMBER", 0
str_roles:
                dw 0x43a0 + 8 - 32 * 16
                db COL_RED, 1
                db "HUNTER", 0
                dw 0x43a0 + 11 - 32 * 16
                db COL_PINK, 1
                db "CUTTER", 0
                dw 0x43a0 + 14 - 32 * 16
                db COL_CYAN, 1
                db "MIRROR", 0
                dw 0x43a0 + 17 - 32 * 16
                db COL_ORANGE, 1
                db "LOAFER", 0
cast_icons:
                dw 0x43a0 + 8 - 32 * 4
                db COL_RED
                dw 0x43a0 + 11 - 32 * 4
                db COL_PINK
                dw 0x43a0 + 14 - 32 * 4
                db COL_CYAN
                dw 0x43a0 + 17 - 32 * 4
                db COL_ORANGE

str_dot_pts:    dw 0x43a0 + 21 - 32 * 11
                db COL_WHITE, 1
                db "10 PTS", 0
str_power_pts:  dw 0x43a0 + 23 - 32 * 11
                db COL_WHITE, 1
                db "50 PTS", 0
str_insert_coin:
                dw 0x43a0 + 29 - 32 * 5
                db COL_ORANGE, 1
                db "   INSERT COIN   ", 0
str_push_start: dw 0x43a0 + 29 - 32 * 5
                db COL_ORANGE, 1
                db "PUSH START BUTTON", 0
str_makers:     dw 0x43a0 + 30 - 32 * 5
                db COL_PINK, 1
                db "MAZEREC DEVELOPERS", 0
str_credit:     dw 0x4020 + 29 - 2
                db COL_WHITE, 0
                db "CREDIT ", 0
str_free_play:  dw 0x4020 + 29 - 2
                db COL_WHITE, 0
                db "FREE PLAY", 0
