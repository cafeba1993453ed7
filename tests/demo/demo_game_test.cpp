// The demo game, end to end on the emulated board: a scripted game through
// every phase, read from the game's RAM the way the tape deck and the
// learner read it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "demo_run.h"
#include "tape/game_ram.h"

namespace fs = std::filesystem;
using demo::maze_cell;
using DemoRun = demo::Run;

namespace {

// The phases as the deck names them, and its way of telling them apart.
enum Phase { TEST, DEMO, START, READY, PLAY, DIE, WIN, UNKNOWN };
const char* const PHASE_NAMES[] = {"TEST", "DEMO", "START", "READY", "PLAY", "DIE", "WIN", "???"};

struct PhaseTracker {
    int state = UNKNOWN;
    bool dying = false;
    std::vector<int> seen;  // every state entered, in order
    bool changed = false;

    void step(const DemoRun& r) {
        int c = r.peek(demo::READY_CELL);
        bool starting = r.peek(demo::STARTING) != 0;
        int before = state;
        if (c == 0x0e) {
            state = UNKNOWN;
        } else {
            switch (state) {
            case TEST:
                if (c == 0x40) state = DEMO;
                break;
            case DEMO:
                if (starting) state = START;
                break;
            case START:
            case WIN:
                if (!starting && (c == 0x52 || c == 0x53)) state = READY;
                break;
            case READY:
                if (c == 0x40) state = PLAY;
                break;
            case PLAY:
                if (dying)
                    state = DIE;
                else if (r.peek(demo::FLASH_CELL) == 0x1f)
                    state = WIN;
                break;
            case DIE:
                if (c == 0x4d)
                    state = DEMO;
                else if (!starting && (c == 0x52 || c == 0x53))
                    state = READY;
                break;
            default:
                if (c == 0x3c) state = TEST;
            }
        }
        dying = r.peek(demo::DYING) != 0;
        changed = state != before;
        if (changed) seen.push_back(state);
    }
};

std::string phases(const std::vector<int>& v) {
    std::string s;
    for (int p : v) s += std::string(s.empty() ? "" : " ") + PHASE_NAMES[p];
    return s;
}

// The player's tile, from its sprite, as the learner works it out.
struct Tile {
    int x, y;
};
Tile sprite_tile(const DemoRun& r, int slot) {
    int px = 239 - r.peek(0x5060 + 2 * slot), py = 272 - r.peek(0x5061 + 2 * slot);
    return {px / 8 + 1, py / 8 - 1};
}
Tile player_tile(const DemoRun& r) { return sprite_tile(r, r.peek(demo::ENERGIZED) ? 1 : 5); }

// Score cells 0x43f7-0x43fc (or the high score's 0x43ed-0x43f2) as the deck
// reads them: a cell above 9 is a blank and counts as 0.
long screen_number(const DemoRun& r, int lowest) {
    long v = 0;
    for (int a = lowest + 5; a >= lowest; --a) {
        int c = r.peek(a);
        v = v * 10 + (c > 9 ? 0 : c);
    }
    return v;
}

// Digits and blanks only, blanks only above the highest digit.
bool clean_number(const DemoRun& r, int lowest) {
    bool digits = false;
    for (int a = lowest + 5; a >= lowest; --a) {
        int c = r.peek(a);
        if (c <= 9)
            digits = true;
        else if (c != 0x40 || digits)
            return false;
    }
    return digits;
}

long bcd_number(const DemoRun& r, int address, int bytes) {
    long v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        int b = r.peek(address + i);
        v = v * 100 + (b >> 4) * 10 + (b & 15);
    }
    return v;
}

// Coin, start, a walk up the left of the start, and then the player waits
// for the ghosts: three lives, three deaths, game over.
const char* const GAME_SCRIPT =
    "300 3 2\n"
    "320 1 2\n"
    "590 UP 120\n";

}  // namespace

TEST(DemoGame, TheRomSetIsBuilt) {
    for (const char* f : {"pacman.6e", "pacman.6f", "pacman.6h", "pacman.6j", "pacman.5e", "pacman.5f"}) {
        fs::path p = demo::rom_set_dir() / f;
        ASSERT_TRUE(fs::exists(p)) << p;
        EXPECT_EQ(fs::file_size(p), 4096u) << p;
    }
    // The board patches two program bytes when they hold either known pair:
    // our program must not look patchable.
    std::ifstream in(demo::rom_set_dir() / "pacman.6f", std::ios::binary);
    std::vector<char> rom((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(rom.size(), 4096u);
    uint8_t a = static_cast<uint8_t>(rom[0x080b]), b = static_cast<uint8_t>(rom[0x0ffd]);
    EXPECT_FALSE((a == 0xbe && b == 0x00) || (a == 0x01 && b == 0xbd));
}

TEST(DemoGame, AScriptedGameGoesThroughEveryPhaseAsTheDeckSeesIt) {
    DemoRun run(GAME_SCRIPT);
    ASSERT_TRUE(run.ok());
    PhaseTracker t;
    bool title_seen = false, player_checked = false, walked_up = false, dying_seen = false;
    std::set<int> ghosts_out;
    int deaths = 0, readies = 0;
    long last_score = 0;
    // the reserve lives shown below the maze, one icon for each life to come
    auto icons = [&run] {
        int n = 0;
        for (int k = 0; k < game_ram::LIVES_ICON_SLOTS; ++k)
            n += run.peek(static_cast<uint16_t>(game_ram::LIVES_ICON_FIRST - 2 * k)) !=
                 game_ram::LIVES_ICON_BLANK;
        return n;
    };
    std::vector<int> icons_at_ready;

    for (int f = 0; f < 12000 && !(t.state == DEMO && deaths == 3); ++f) {
        ASSERT_TRUE(run.frame());
        t.step(run);
        // 0x0e shows only on the blank screen of the first frames after power-on
        if (run.frames() <= 8) {
            ASSERT_EQ(run.peek(demo::READY_CELL), 0x0e) << "frame " << f;
        } else if (run.frames() > 10) {
            ASSERT_NE(run.peek(demo::READY_CELL), 0x0e) << "frame " << f;
        }
        long score = screen_number(run, 0x43f7);
        if (t.state != TEST && t.state != UNKNOWN) {
            ASSERT_TRUE(clean_number(run, 0x43f7)) << "score cells, frame " << f;
            ASSERT_TRUE(clean_number(run, 0x43ed)) << "high score cells, frame " << f;
        }

        switch (t.state) {
        case DEMO:
            if (run.peek(0x43d1) == 'H' && run.peek(0x43d2) == 'G') title_seen = true;
            break;
        case START:
            // the ready text comes only with the start flag down
            EXPECT_NE(run.peek(demo::READY_CELL), 0x52);
            break;
        case READY:
            if (t.changed) {
                ++readies;
                EXPECT_EQ(run.peek(demo::STARTING), 0);
                icons_at_ready.push_back(icons());
            }
            break;
        case PLAY:
            if (t.changed && !player_checked) {
                player_checked = true;
                Tile p = player_tile(run);
                EXPECT_EQ(p.x, 14);
                EXPECT_EQ(p.y, 24);
                EXPECT_EQ(run.peek(0x506c), 7) << "the fruit is parked";
                EXPECT_EQ(run.peek(0x506d), 8);
                EXPECT_EQ(run.peek(demo::ENERGIZED), 0);
            }
            for (int g = 1; g <= 4; ++g)
                if (run.peek(0x4d9f + g) == 1) ghosts_out.insert(g);
            if (player_tile(run).x == 11 && player_tile(run).y == 21) walked_up = true;
            EXPECT_GE(score, last_score);
            last_score = score;
            break;
        case DIE:
            if (t.changed) ++deaths;
            if (run.peek(demo::DYING)) dying_seen = true;
            break;
        }
    }
    EXPECT_EQ(phases(t.seen), "TEST DEMO START READY PLAY DIE READY PLAY DIE READY PLAY DIE DEMO");
    EXPECT_TRUE(title_seen);
    EXPECT_TRUE(player_checked);
    EXPECT_TRUE(walked_up) << "holding Up took the player up the corridor left of the start";
    EXPECT_TRUE(dying_seen);
    EXPECT_EQ(readies, 3);
    EXPECT_EQ(icons_at_ready, (std::vector<int>{2, 1, 0}));
    EXPECT_GE(ghosts_out.size(), 2u) << "ghosts out in the maze";
    EXPECT_GT(last_score, 0) << "the walk ate dots";
    // game over shows "GAME OVER" with its M at the tracked cell, then the
    // title again, and the high score holds the game's score in BCD
    EXPECT_EQ(run.peek(demo::READY_CELL), 0x4d);
    EXPECT_EQ(icons(), 0) << "no reserve life is shown at game over";
    for (int f = 0; f < 400 && run.peek(demo::READY_CELL) != 0x40; ++f) ASSERT_TRUE(run.frame());
    EXPECT_EQ(run.peek(demo::READY_CELL), 0x40);
    for (int f = 0; f < 5; ++f) ASSERT_TRUE(run.frame());
    EXPECT_EQ(run.peek(0x43d1), 'H');
    EXPECT_EQ(run.peek(0x43d2), 'G');
    EXPECT_EQ(run.peek(demo::VAR_OVERRUNS), 0) << "every frame's work fits in its frame";
    EXPECT_EQ(bcd_number(run, 0x4e88, 4), last_score);
    EXPECT_EQ(screen_number(run, 0x43ed), last_score);
}

// The maze as the game lays it out in video RAM at the READY of a life, with
// the tunnel: an open cell on the left or right border leads on through the
// side to the open border cell of its row on the other side.
struct MazeView {
    bool open[28][32] = {};
    explicit MazeView(const DemoRun& r) {
        for (int x = 0; x < 28; ++x)
            for (int y = 0; y < 32; ++y) open[x][y] = r.peek(maze_cell(x, y)) <= 0xcd;
    }
    // What the player finds stepping from (x, y) by (dx, dy), the tunnel
    // included; false for a wall.
    bool step(int x, int y, int dx, int dy, int& nx, int& ny) const {
        nx = x + dx, ny = y + dy;
        if (ny < 0 || ny > 31) return false;
        if (nx < 0 || nx > 27) {
            if (!seen_open(x, y)) return false;
            nx = nx < 0 ? 27 : 0;  // through the tunnel
        }
        return seen_open(nx, ny);
    }
    bool leads(int x, int y, int dx, int dy) const {
        int nx, ny;
        return step(x, y, dx, dy, nx, ny);
    }
    // The learner reads the cells round the tile ahead without the tunnel.
    bool seen_open(int x, int y) const { return x >= 0 && x <= 27 && y >= 0 && y <= 31 && open[x][y]; }
    bool turning(int x, int y) const {
        return (leads(x, y, 1, 0) || leads(x, y, -1, 0)) && (leads(x, y, 0, 1) || leads(x, y, 0, -1));
    }
};

const std::pair<int, int> STEP_OF[9] = {{0, 0}, {0, -1}, {-1, 0}, {0, 0}, {1, 0},
                                        {0, 0}, {0, 0},  {0, 0},  {0, 1}};

TEST(DemoGame, TheMazeFollowsTheLearnersRules) {
    DemoRun run("300 3 2\n320 1 2\n");
    ASSERT_TRUE(run.ok());
    ASSERT_TRUE(run.until([](const DemoRun& r) { return r.peek(demo::READY_CELL) == 0x52; }, 1200))
        << "READY never showed; at frame " << run.frames();
    const MazeView m(run);
    int dots = 0, power = 0;
    for (int x = 0; x < 28; ++x)
        for (int y = 0; y < 32; ++y) {
            int c = run.peek(maze_cell(x, y));
            dots += c == 0x10;
            power += c == 0x12;
            bool tunnel = (x == 0 || x == 27) && m.open[0][y] && m.open[27][y];
            if ((x == 0 || x == 27 || y == 0 || y == 31) && !tunnel) {
                EXPECT_FALSE(m.open[x][y]) << "border cell " << x << "," << y << " must be a wall";
            }
        }
    EXPECT_EQ(power, 4);
    EXPECT_GT(dots, 250);
    EXPECT_TRUE(m.open[14][24]) << "the player's start is open";
    // the first choice of a life is left or right: not up or down
    EXPECT_TRUE(m.open[13][24] && m.open[15][24]);
    EXPECT_FALSE(m.open[14][23] || m.open[14][25]);
    // the fruit's points show on three cells of the fruit's row without food
    for (int x : {13, 14, 15}) {
        int c = run.peek(maze_cell(x, 18));
        EXPECT_TRUE(m.open[x][18] && c != 0x10 && c != 0x12) << "fruit row, column " << x;
    }
    // the colour cell the deck watches for a cleared level is not lit
    EXPECT_NE(run.peek(demo::FLASH_CELL), 0x1f);

    // Every cell the player can reach leads on two ways at least, and no two
    // cells where it can turn are next to each other: the learner decides one
    // cell before a junction, and the game would carry that decision out on
    // the cell before if it could turn there.
    std::set<std::pair<int, int>> reach{{14, 24}};
    std::vector<std::pair<int, int>> todo{{14, 24}};
    while (!todo.empty()) {
        auto [x, y] = todo.back();
        todo.pop_back();
        int ways = 0;
        for (int d : {1, 2, 4, 8}) {
            int nx, ny;
            if (!m.step(x, y, STEP_OF[d].first, STEP_OF[d].second, nx, ny)) continue;
            ++ways;
            if (std::pair{nx, ny} > std::pair{x, y} && m.turning(x, y) && m.turning(nx, ny))
                ADD_FAILURE() << "turning cells next to each other: " << x << "," << y << " and " << nx << ","
                              << ny;
            if (reach.insert({nx, ny}).second) todo.push_back({nx, ny});
        }
        EXPECT_GE(ways, 2) << "dead end at " << x << "," << y;
    }
    for (int x = 0; x < 28; ++x)
        for (int y = 0; y < 32; ++y) {
            bool in_house = x >= 11 && x <= 16 && y >= 14 && y <= 16;
            if (m.open[x][y] && !in_house) {
                EXPECT_TRUE(reach.count({x, y})) << "cannot reach " << x << "," << y;
            }
        }

    // The opening route of every life after the first, walked by the
    // learner's junction rule: at each change of cell, the cell ahead is a
    // junction when the player can turn there; the route's next move is then
    // held, and the game takes it at the first cell centre where it is open.
    // READY starts the player to the right.
    const int route[] = {4, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    int x = 14, y = 24, dir = 4, want = 4;
    size_t taken = 0;
    for (int cells = 0; cells < 200 && taken < std::size(route); ++cells) {
        auto [wx, wy] = STEP_OF[want];
        if (m.leads(x, y, wx, wy)) dir = want;
        auto [dx, dy] = STEP_OF[dir];
        int nx, ny;
        ASSERT_TRUE(m.step(x, y, dx, dy, nx, ny))
            << "the player stands against a wall at " << x << "," << y << " after " << taken << " moves";
        x = nx, y = ny;
        int ax = x + dx, ay = y + dy;
        if (ax < 1 || ax > 26) continue;
        int mask = (m.seen_open(ax, ay + 1) ? 8 : 0) | (m.seen_open(ax + 1, ay) ? 4 : 0) |
                   (m.seen_open(ax - 1, ay) ? 2 : 0) | (m.seen_open(ax, ay - 1) ? 1 : 0);
        bool junction = (dx != 0 && (mask & 9)) || (dy != 0 && (mask & 6));
        if (!junction) continue;
        const int move = route[taken++];
        EXPECT_TRUE(mask & move) << "move " << taken << " (" << move << ") pushes into a wall at " << ax
                                 << "," << ay;
        auto [mx, my] = STEP_OF[move];
        EXPECT_FALSE(move != dir && m.leads(x, y, mx, my))
            << "move " << taken << " would be taken at " << x << "," << y << ", one cell before its junction";
        want = move;
    }
    EXPECT_EQ(taken, std::size(route)) << "the route ran out of junctions";
}

TEST(DemoGame, TheSameScriptGivesTheSameGameFrameForFrame) {
    const std::string script = std::string(GAME_SCRIPT) + "900 RIGHT 40\n1000 DOWN 30\n1100 LEFT 200\n";
    std::vector<std::vector<uint8_t>> first;
    {
        DemoRun run(script);
        ASSERT_TRUE(run.ok());
        for (int f = 1; f <= 3000; ++f) {
            ASSERT_TRUE(run.frame());
            if (f % 250 == 0) first.push_back(run.ram());
        }
    }
    DemoRun run(script);
    ASSERT_TRUE(run.ok());
    size_t k = 0;
    for (int f = 1; f <= 3000; ++f) {
        ASSERT_TRUE(run.frame());
        if (f % 250 == 0) {
            ASSERT_LT(k, first.size());
            EXPECT_TRUE(run.ram() == first[k]) << "RAM differs at frame " << f;
            ++k;
        }
    }
}
