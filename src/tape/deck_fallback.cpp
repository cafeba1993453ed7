// Stand-ins for the deck's calls the learner uses, until the deck proper is
// in the library: weak, so the real definitions replace them.
#include <cstdio>

#include "base/descriptors.h"
#include "cpu/memory.h"
#include "input/input_ports.h"
#include "tape/deck.h"
#include "tape/game_ram.h"

[[gnu::weak]] TapeDeck tape_deck;

[[gnu::weak]] void tape_log(const char* text) {
    if (log_file) std::fprintf(log_file, "MAZEREC: %s\n", text);
}

[[gnu::weak]] int screen_score() {
    if (!data_space) return 0;
    int value = 0;
    for (int a = game_ram::SCORE_TOP; a >= game_ram::SCORE_BOTTOM; a--) {
        const int digit = data_space[a];
        value = value * 10 + (digit > 9 ? 0 : digit);
    }
    return value;
}

[[gnu::weak]] int tape_dip_check(int recorded) {
    return ((port_read_value(2) ^ recorded) & 0x40) == 0;
}

namespace {
uint32_t fallback_random = 1;
}

[[gnu::weak]] uint32_t tape_random_next() {
    fallback_random = fallback_random * 1103515245u + 12345u;
    return fallback_random >> 16;
}

[[gnu::weak]] void tape_random_seed(uint32_t seed) {
    fallback_random = seed;
}
