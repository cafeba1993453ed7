// Where the Pac-Man game keeps what the tape deck, the learner and the
// board's video code read from outside: Z80 addresses of the board, read as
// bytes of the active CPU's data space. The board's video code takes the
// sprite-slot bytes from here too, so the deck needs nothing from the driver.
#pragma once

#include <cstdint>

namespace game_ram {

// Video RAM cell whose tile code tells the game's phase:
// 0x3c test screen, 0x40 title and play, 0x52/0x53 "READY!", 0x4d game over,
// 0x0e nothing recognisable (the deck stops).
constexpr uint16_t PHASE_CELL = 0x4252;
constexpr uint8_t PHASE_TEST = 0x3c;
constexpr uint8_t PHASE_PLAY = 0x40;
constexpr uint8_t PHASE_READY = 0x52;
constexpr uint8_t PHASE_READY_ALT = 0x53;
constexpr uint8_t PHASE_GAME_OVER = 0x4d;
constexpr uint8_t PHASE_LOST = 0x0e;

// Score digits in video RAM, most significant at SCORE_TOP; a cell above 9 is
// a blank and counts as 0.
constexpr uint16_t SCORE_TOP = 0x43fc;
constexpr uint16_t SCORE_BOTTOM = 0x43f7;

// The reserve lives show as icons of 2x2 tiles along the bottom left: the
// top-left tile of icon k (0 first) is at LIVES_ICON_FIRST - 2k; a slot
// showing LIVES_ICON_BLANK holds no icon.
constexpr uint16_t LIVES_ICON_FIRST = 0x401b;
constexpr int LIVES_ICON_SLOTS = 6;
constexpr uint8_t LIVES_ICON_BLANK = 0x40;

// Colour RAM cell that becomes LEVEL_CLEARED_COLOUR when the maze flashes.
constexpr uint16_t LEVEL_CLEARED_CELL = 0x47a0;
constexpr uint8_t LEVEL_CLEARED_COLOUR = 0x1f;

constexpr uint16_t PLAYER_DYING = 0x4da5;       // nonzero: the player is dying
constexpr uint16_t ENERGIZED = 0x4da6;          // nonzero while an energizer works
constexpr uint16_t GAME_STARTING = 0x4dd6;      // nonzero from the start button until READY
constexpr uint16_t GHOSTS_EATEN = 0x4dd0;       // ghosts eaten during this energizer
constexpr uint16_t GHOST_SLOT_SELECT = 0x4da4;  // which ghost shares slot 2
constexpr uint16_t SPRITE_FIX_FLAG = 0x4dd1;    // the board's sprite-slot fix is on

// Per-ghost bytes, ghost g = 1-4.
constexpr uint16_t GHOST_ROAMING = 0x4d9f;  // + g: 1 while the ghost roams the maze
constexpr uint16_t GHOST_EDIBLE = 0x4da6;   // + g: nonzero while it can be eaten
constexpr uint16_t GHOST_EYES = 0x4dab;     // + g: nonzero while its eyes go home

// The bonus of an eaten fruit shows in this cell as one of these tiles.
constexpr uint16_t FRUIT_BONUS_CELL = 0x41f2;
constexpr uint8_t FRUIT_BONUS_TILE = 0x85;
constexpr uint8_t FRUIT_BONUS_TILE_ALT = 0x8d;

// Sprites: slot s (0-7) has its code/flags byte at SPRITE_CODES + 2s and its
// x and y bytes at SPRITE_POSITIONS + 2s and + 2s + 1.
constexpr uint16_t SPRITE_CODES = 0x4ff0;
constexpr uint16_t SPRITE_POSITIONS = 0x5060;
constexpr int PLAYER_SLOT_OFFSET = 10;           // slot 5
constexpr int PLAYER_SLOT_OFFSET_ENERGIZED = 2;  // slot 1
constexpr int FRUIT_SLOT_OFFSET = 12;            // slot 6
constexpr uint8_t FRUIT_PARKED_X = 7;
constexpr uint8_t FRUIT_PARKED_Y = 8;
constexpr uint8_t DYING_SPRITE_CODE = 0x34;  // code byte >> 2 of a dying player

// A sprite's screen position from its position bytes.
constexpr int sprite_x(uint8_t x_byte) { return 239 - x_byte; }
constexpr int sprite_y(uint8_t y_byte) { return 272 - y_byte; }

// Maze cells: column x 0-27 from the left, row y 0-31 from the top of the
// play field. A cell is open when its tile code is at most MAZE_OPEN_MAX; dots
// and energizers are food.
constexpr uint16_t maze_cell(int x, int y) { return static_cast<uint16_t>(0x4000 + 0x3a0 + y - 32 * x); }
constexpr uint8_t MAZE_OPEN_MAX = 0xcd;
constexpr uint8_t FOOD_DOT = 0x10;
constexpr uint8_t FOOD_ENERGIZER = 0x12;

}  // namespace game_ram
