// Temporary weak definitions of what other areas provide, so the tree links
// while they are being written. Each goes as soon as the real one lands.
#include <cstdint>

#include "drivers/pacman/games.h"

__attribute__((weak)) int pacboard_scores_load(const char*) { return 1; }
__attribute__((weak)) void pacboard_scores_save(const char*) {}

__attribute__((weak)) uint8_t* data_space = nullptr;
__attribute__((weak)) uint8_t* opcode_space = nullptr;

__attribute__((weak)) void cpu_setup_all() {}
__attribute__((weak)) int platform_init(int, char**) { return 0; }
__attribute__((weak)) void platform_exit() {}
__attribute__((weak)) int play_game(const char*) { return 0; }
