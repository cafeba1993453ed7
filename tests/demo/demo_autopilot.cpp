/*
 * Picks a direction by giving each open neighbour of the cell the player reaches next a cost and
 * taking the cheapest. Ghost positions from RAM first mark cells to avoid or to chase, then a
 * breadth-first search from each neighbour measures the way to the nearest target. Nothing is kept
 * between calls. The result can go through key_of to hold_for_next_frame, which presses the key in
 * the headless backend's shared state.
 */
#include "demo_autopilot.h"

#include <array>
#include <cstdlib>
#include <deque>
#include <utility>

#include "platform/headless/headless.h"

namespace demo {

namespace {

const int DIRS[4] = {UP, LEFT, DOWN, RIGHT};
int dx(int d) { return d == LEFT ? -1 : d == RIGHT ? 1 : 0; }
int dy(int d) { return d == UP ? -1 : d == DOWN ? 1 : 0; }
int reverse(int d) { return d == UP ? DOWN : d == DOWN ? UP : d == LEFT ? RIGHT : d == RIGHT ? LEFT : 0; }

bool open(const Run& r, int x, int y) {
    // The limits also keep x and y inside the 28 by 32 arrays, so the search needs no bounds
    // checks of its own.
    if (x < 1 || x > 26 || y < 1 || y > 30) return false;
    return r.peek(maze_cell(x, y)) <= 0xcd;
}

}  // namespace

int autopilot(const Run& r) {
    int px = r.peek(PLAYER), py = r.peek(PLAYER + 1), dir = r.peek(PLAYER + 2);
    // the cell whose centre the player reaches next
    int cx = px >> 3, cy = py >> 3;
    // Offset 4 is a cell's centre. At px = 45 the offset is 5, so a player heading right has
    // passed cell 5's centre and decides for cell 6.
    if ((px & 7) > 4 && dir == RIGHT) ++cx;
    if ((px & 7) < 4 && dir == LEFT) --cx;
    if ((py & 7) > 4 && dir == DOWN) ++cy;
    if ((py & 7) < 4 && dir == UP) --cy;

    std::array<std::array<int, 32>, 28> danger{}, prize{};
    bool energized = r.peek(ENERGIZED) != 0;
    for (int g = 1; g <= 4; ++g) {
        int a = ghost_actor(g);
        if (r.peek(a + ACTOR_STATE) != 2) continue;
        int gx = r.peek(a) >> 3, gy = r.peek(a + 1) >> 3;
        if (r.peek(ghost_edible(g))) {
            if (gx >= 0 && gx < 28 && gy >= 0 && gy < 32) prize[gx][gy] = 1;
            continue;
        }
        for (int ox = -2; ox <= 2; ++ox)
            for (int oy = -2; oy <= 2; ++oy)
                if (std::abs(ox) + std::abs(oy) <= 2 && gx + ox >= 0 && gx + ox < 28 && gy + oy >= 0 &&
                    gy + oy < 32)
                    danger[gx + ox][gy + oy] = 1;
    }
    bool hunting = false;
    for (auto& col : prize)
        for (int v : col) hunting = hunting || (energized && v);
    auto target = [&](int x, int y) {
        if (hunting) return prize[x][y] != 0;
        int c = r.peek(maze_cell(x, y));
        return c == 0x10 || c == 0x12;
    };
    int best = -1, best_cost = 1 << 30;
    for (int d : DIRS) {
        int nx = cx + dx(d), ny = cy + dy(d);
        if (!open(r, nx, ny)) continue;
        int cost;
        if (danger[nx][ny]) {
            // A real path is far shorter than 5000, so the order is a reachable target, then no
            // target, then danger.
            cost = 100000;
        } else {
            // breadth-first to the nearest target, not through the decision cell
            std::array<std::array<int, 32>, 28> dist;
            for (auto& col : dist) col.fill(-1);
            std::deque<std::pair<int, int>> q{{nx, ny}};
            dist[nx][ny] = 1;
            // Marked as visited, so no direction can borrow a route back through the starting
            // cell.
            dist[cx][cy] = 0;
            cost = 5000;
            while (!q.empty()) {
                auto [x, y] = q.front();
                q.pop_front();
                if (target(x, y)) {
                    cost = dist[x][y];
                    break;
                }
                for (int e : DIRS) {
                    int ax = x + dx(e), ay = y + dy(e);
                    if (!open(r, ax, ay) || dist[ax][ay] >= 0 || danger[ax][ay]) continue;
                    dist[ax][ay] = dist[x][y] + 1;
                    q.push_back({ax, ay});
                }
            }
        }
        if (d == reverse(dir)) cost += 6;  // turning back only when it pays
        // On a tie the earlier direction in DIRS wins.
        if (cost < best_cost) best_cost = cost, best = d;
    }
    return best < 0 ? dir : best;
}

int key_of(int d) { return d == UP ? 72 : d == LEFT ? 75 : d == RIGHT ? 77 : 80; }
const char* key_name(int d) { return d == UP ? "UP" : d == LEFT ? "LEFT" : d == RIGHT ? "RIGHT" : "DOWN"; }

void hold_for_next_frame(const Run& r, int key) {
    HeadlessState& s = headless_state;
    s.held[key] = true;
    s.release_at[key] = r.frames() + 1;
}

}  // namespace demo
