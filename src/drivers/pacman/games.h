// The games of the Pac-Man family: their GameEntry records, ROM sets, input
// port tables and colour PROMs. All eight run on the one board `pacman_board`.
#pragma once
#include <cstdint>

#include "base/descriptors.h"

// The board shared by every game here (board.cpp).
extern const MachineSpec pacman_board;

// High-score callbacks shared by every game here (hiscore.cpp).
int pacboard_scores_load(const char* path);
void pacboard_scores_save(const char* path);

// The game entries, in listing order.
extern const GameEntry game_pacman;
extern const GameEntry game_pacplus;
extern const GameEntry game_pacmod;
extern const GameEntry game_namcopac;
extern const GameEntry game_pacmanjp;
extern const GameEntry game_hangly;
extern const GameEntry game_puckman;
extern const GameEntry game_piranha;

// ROM loading tables.
extern const RomModule rom_pacman[];
extern const RomModule rom_pacplus[];
extern const RomModule rom_pacmod[];
extern const RomModule rom_namcopac[];
extern const RomModule rom_pacmanjp[];
extern const RomModule rom_hangly[];
extern const RomModule rom_puckman[];
extern const RomModule rom_piranha[];

// Input and DIP switch tables.
extern const InputPort pacman_input_ports[];
extern const InputPort piranha_input_ports[];

// Colour PROMs: 16 palette bytes, then 128 colour lookup bytes.
constexpr int PACMAN_PROM_SIZE = 16 + 128;
extern const uint8_t pacman_prom[PACMAN_PROM_SIZE];
extern const uint8_t pacplus_prom[PACMAN_PROM_SIZE];

// The credits text shared by the family.
extern const char pacman_contributors[];
