// The learner's direction chooser. Each open direction is scored by one of
// three goals, in this order: the bonus fruit while it is out and not eaten;
// while an energizer works, the nearest ghost that can be eaten; otherwise
// the nearest food. The best score wins; ties are settled by coin flips from
// the generator the deck seeds at every game start.
#include <cstdlib>

#include "cpu/memory.h"
#include "tape/deck.h"
#include "tape/game_ram.h"
#include "tape/learn_path.h"
#include "tape/learner.h"

namespace {

// Scores in the order of selection.
enum { S_UP, S_LEFT, S_RIGHT, S_DOWN, S_COUNT };

int ram(int address) { return data_space[address & 0xffff]; }

void fruit_scores(int x, int y, int* s) {
    // 50 plus the signed distance along each axis towards column 14, row 18.
    s[S_RIGHT] = 64 - x;
    s[S_LEFT] = x + 36;
    s[S_DOWN] = 68 - y;
    s[S_UP] = y + 32;
}

void ghost_scores(int x, int y, int* s) {
    const int px = 8 * x - 4, py = 8 * y + 12;
    int bx = 300, by = 300;
    const int k = ram(game_ram::GHOST_SLOT_SELECT);
    for (int slot = 2; slot <= 5; slot++) {
        int g = slot == 5 ? 1 : slot;
        if (g == k)
            g = 2;
        else if (g == 2 && k != 0)
            g = k;
        if (ram(game_ram::GHOST_EDIBLE + g) == 0 || ram(game_ram::GHOST_ROAMING + g) != 1 ||
            ram(game_ram::GHOST_EYES + g) != 0)
            continue;
        const int gx = game_ram::sprite_x(static_cast<uint8_t>(ram(game_ram::SPRITE_POSITIONS + 2 * slot)));
        const int gy =
            game_ram::sprite_y(static_cast<uint8_t>(ram(game_ram::SPRITE_POSITIONS + 2 * slot + 1)));
        const int dx = gx - px, dy = gy - py;
        if (std::abs(dx) + std::abs(dy) < std::abs(bx) + std::abs(by)) {
            bx = dx;
            by = dy;
        }
    }
    if (bx == 300) bx = by = 0;
    s[S_RIGHT] = 300 + bx;
    s[S_LEFT] = 300 - bx;
    s[S_DOWN] = 300 + by;
    s[S_UP] = 300 - by;
}

bool inside(int x, int y) { return x >= 1 && x <= 26 && y >= 1 && y <= 30; }

bool is_food(int x, int y) {
    const int tile = ram(game_ram::maze_cell(x, y));
    return tile == game_ram::FOOD_DOT || tile == game_ram::FOOD_ENERGIZER;
}

// One cell of a ring: 1 when it lies inside the maze.
int look_at(int x, int y, int dx, int dy, int* s) {
    if (!inside(x + dx, y + dy)) return 0;
    if (is_food(x + dx, y + dy)) {
        if (dx > 0)
            s[S_RIGHT] += dx;
        else if (dx < 0)
            s[S_LEFT] += -dx;
        if (dy > 0)
            s[S_DOWN] += dy;
        else if (dy < 0)
            s[S_UP] += -dy;
    }
    return 1;
}

void food_scores(int x, int y, int* s) {
    for (int r = 1;; r++) {
        int looked = 0;
        for (int dx = -r; dx <= r; dx++) {
            looked += look_at(x, y, dx, -r, s);
            looked += look_at(x, y, dx, r, s);
        }
        for (int dy = -r + 1; dy <= r - 1; dy++) {
            looked += look_at(x, y, -r, dy, s);
            looked += look_at(x, y, r, dy, s);
        }
        if (!looked) return;
        if (s[S_UP] || s[S_LEFT] || s[S_RIGHT] || s[S_DOWN]) return;
    }
}

}  // namespace

int learner_choose(int mask) {
    int s[S_COUNT] = {0, 0, 0, 0};
    if (data_space) {
        const int x = learner.ahead_x, y = learner.ahead_y;
        if (learner.fruit_showing && !learner.fruit_eaten)
            fruit_scores(x, y, s);
        else if (tape_deck.energized)
            ghost_scores(x, y, s);
        else
            food_scores(x, y, s);
    }
    static constexpr int order[S_COUNT] = {DIR_UP, DIR_LEFT, DIR_RIGHT, DIR_DOWN};
    int best = -1, choice = 0;
    for (int i = 0; i < S_COUNT; i++) {
        if (!(mask & order[i])) continue;
        if (s[i] > best) {
            best = s[i];
            choice = order[i];
        } else if (s[i] == best && (tape_random_next() & 1)) {
            choice = order[i];
        }
    }
    return choice;
}
