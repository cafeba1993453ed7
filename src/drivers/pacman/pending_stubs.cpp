// Temporary weak definitions of what other areas provide to the board, so the
// tree links while they are being written. Each goes once the real one lands.
#include "drivers/pacman/pending_deps.h"

__attribute__((weak)) int interrupt() { return -1; }
__attribute__((weak)) void irq_enable_write(int, int) {}
__attribute__((weak)) void irq_vector_write(int, int) {}
__attribute__((weak)) void led0_write(int, int) {}
__attribute__((weak)) void led1_write(int, int) {}
