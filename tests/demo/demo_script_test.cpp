// The scripted game that tools/run-demo.sh plays headless (demo/demo-keys.txt).
// The script was made by a simple player that looks at the game's RAM; the
// disabled test at the end makes it again after a change to the game:
//   test_demo --gtest_also_run_disabled_tests --gtest_filter='*WriteTheDemoScript'
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "demo_run.h"
#include "platform/headless/headless.h"

namespace fs = std::filesystem;
using DemoRun = demo::Run;
using namespace demo;

namespace {

fs::path script_path() { return fs::path(MAZEREC_SOURCE_DIR) / "demo" / "demo-keys.txt"; }

// The script without the two presses that pass the start screens, which
// the in-process run does not show.
std::string game_part(const std::string& text) {
    std::istringstream in(text);
    std::string line, out;
    int enters = 0;
    while (std::getline(in, line)) {
        if (enters < 2 && line.find("ENTER") != std::string::npos && line[0] != '#') {
            ++enters;
            continue;
        }
        out += line + "\n";
    }
    return out;
}

long frames_of(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("# frames ", 0) == 0) return std::atol(line.c_str() + 9);
    return 0;
}

// ------------------------------------------------------------ the player
constexpr int UP = 1, LEFT = 2, RIGHT = 4, DOWN = 8;
const int DIRS[4] = {UP, LEFT, DOWN, RIGHT};
int dx(int d) { return d == LEFT ? -1 : d == RIGHT ? 1 : 0; }
int dy(int d) { return d == UP ? -1 : d == DOWN ? 1 : 0; }
int reverse(int d) { return d == UP ? DOWN : d == DOWN ? UP : d == LEFT ? RIGHT : d == RIGHT ? LEFT : 0; }

bool open(const DemoRun& r, int x, int y) {
    if (x < 1 || x > 26 || y < 1 || y > 30) return false;
    return r.peek(maze_cell(x, y)) <= 0xcd;
}

// Heads for the nearest food (or an edible ghost), keeping away from the
// others; returns the direction to hold.
int autopilot(const DemoRun& r) {
    int px = r.peek(PLAYER), py = r.peek(PLAYER + 1), dir = r.peek(PLAYER + 2);
    // the cell whose centre the player reaches next
    int cx = px >> 3, cy = py >> 3;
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
                if (std::abs(ox) + std::abs(oy) <= 2 && gx + ox >= 0 && gx + ox < 28 && gy + oy >= 0 && gy + oy < 32)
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
            cost = 100000;
        } else {
            // breadth-first to the nearest target, not through the decision cell
            std::array<std::array<int, 32>, 28> dist;
            for (auto& col : dist) col.fill(-1);
            std::deque<std::pair<int, int>> q{{nx, ny}};
            dist[nx][ny] = 1;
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
        if (cost < best_cost) best_cost = cost, best = d;
    }
    return best < 0 ? dir : best;
}

int key_of(int d) { return d == UP ? 72 : d == LEFT ? 75 : d == RIGHT ? 77 : 80; }
const char* key_name(int d) { return d == UP ? "UP" : d == LEFT ? "LEFT" : d == RIGHT ? "RIGHT" : "DOWN"; }

}  // namespace

TEST(DemoScript, TheHeadlessDemoPlaysAGameWorthWatching) {
    std::ifstream in(script_path());
    ASSERT_TRUE(in) << script_path();
    std::stringstream text;
    text << in.rdbuf();
    long frames = frames_of(text.str());
    ASSERT_GT(frames, 0) << "the script names its length";
    DemoRun run(game_part(text.str()));
    ASSERT_TRUE(run.ok());
    bool energized = false, ghost_eaten = false;
    long f = 0;
    for (; f < frames; ++f) {
        ASSERT_TRUE(run.frame());
        energized = energized || run.peek(ENERGIZED);
        ghost_eaten = ghost_eaten || run.peek(GHOSTS_EATEN);
    }
    EXPECT_GT(run.bcd(VAR_SCORE, 4), 1500) << "it eats a good part of the maze";
    EXPECT_TRUE(energized);
    EXPECT_TRUE(ghost_eaten);
    EXPECT_EQ(run.peek(VAR_OVERRUNS), 0) << "every frame's work fits in its frame";
}

TEST(DemoScript, DISABLED_WriteTheDemoScript) {
    const long FRAMES = 3600;
    DemoRun run("300 3 2\n320 1 2\n");
    ASSERT_TRUE(run.ok());
    std::vector<std::pair<long, int>> held;  // frame, direction
    std::vector<long> snaps = {200, 500};
    bool snapped_energy = false;
    std::vector<int> trace(FRAMES);
    for (long f = 1; f < FRAMES; ++f) {
        ASSERT_TRUE(run.frame());
        trace[f] = run.peek(PLAYER) | run.peek(PLAYER + 1) << 8 | run.peek(0x4c02) << 16;
        if (run.peek(VAR_MODE) == MODE_PLAY || run.peek(READY_CELL) == 0x52) {
            int d = autopilot(run);
            // run.frames() frames have run: the key is for the next one
            HeadlessState& s = headless_state;
            s.held[key_of(d)] = true;
            s.release_at[key_of(d)] = run.frames() + 1;
            held.push_back({run.frames(), d});
        }
        if (!snapped_energy && run.peek(ENERGIZED) && run.peek(VAR_MODE) == MODE_PLAY) {
            snapped_energy = true;
            snaps.push_back(run.frames() + 40);
        }
        if (f % 600 == 0) snaps.push_back(f);
    }
    std::ofstream out(script_path());
    out << "# The scripted game tools/run-demo.sh plays headless: FRAME KEY [HOLD].\n"
           "# Made by DemoScript.DISABLED_WriteTheDemoScript in tests/demo/demo_script_test.cpp.\n"
           "# frames "
        << FRAMES
        << "\n"
           "# The first two presses pass the notice and credits screens.\n"
           "0 ENTER\n0 ENTER\n"
           "# a coin and the start button\n"
           "300 3 2\n320 1 2\n"
           "# snapshots\n";
    std::sort(snaps.begin(), snaps.end());
    for (long s : snaps) out << s << " F12\n";
    out << "# the player's stick (pressed again after each snapshot: the snapshot\n"
           "# waits for F12 to go up, and the keys held then go up with it)\n";
    std::set<long> after_snap;
    for (long s : snaps) after_snap.insert(s + 1);
    for (size_t i = 0; i < held.size();) {
        size_t j = i;
        while (j + 1 < held.size() && held[j + 1].second == held[i].second && held[j + 1].first == held[j].first + 1 &&
               !after_snap.count(held[j + 1].first))
            ++j;
        out << held[i].first << " " << key_name(held[i].second) << " " << (j - i + 1) << "\n";
        i = j + 1;
    }
    std::printf("score %ld\n", run.bcd(VAR_SCORE, 4));
    {
        // the script written plays the same game again
        out.close();
        std::ifstream in(script_path());
        std::stringstream text;
        text << in.rdbuf();
        DemoRun again(game_part(text.str()));
        for (long f = 1; f < FRAMES; ++f) {
            ASSERT_TRUE(again.frame());
            ASSERT_EQ(trace[f], again.peek(PLAYER) | again.peek(PLAYER + 1) << 8 | again.peek(0x4c02) << 16)
                << "the script plays another game from frame " << f;
        }
    }
}
