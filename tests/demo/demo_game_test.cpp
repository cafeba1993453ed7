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
            if (player_tile(run).x == 12 && player_tile(run).y == 21) walked_up = true;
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
    EXPECT_GE(ghosts_out.size(), 2u) << "ghosts out in the maze";
    EXPECT_GT(last_score, 0) << "the walk ate dots";
    // game over shows "GAME OVER" with its M at the tracked cell, then the
    // title again, and the high score holds the game's score in BCD
    EXPECT_EQ(run.peek(demo::READY_CELL), 0x4d);
    for (int f = 0; f < 400 && run.peek(demo::READY_CELL) != 0x40; ++f) ASSERT_TRUE(run.frame());
    EXPECT_EQ(run.peek(demo::READY_CELL), 0x40);
    for (int f = 0; f < 5; ++f) ASSERT_TRUE(run.frame());
    EXPECT_EQ(run.peek(0x43d1), 'H');
    EXPECT_EQ(run.peek(0x43d2), 'G');
    EXPECT_EQ(run.peek(demo::VAR_OVERRUNS), 0) << "every frame's work fits in its frame";
    EXPECT_EQ(bcd_number(run, 0x4e88, 4), last_score);
    EXPECT_EQ(screen_number(run, 0x43ed), last_score);
}

TEST(DemoGame, TheMazeFollowsTheLearnersRules) {
    DemoRun run("300 3 2\n320 1 2\n");
    ASSERT_TRUE(run.ok());
    ASSERT_TRUE(run.until([](const DemoRun& r) { return r.peek(demo::READY_CELL) == 0x52; }, 1200))
        << "READY never showed; at frame " << run.frames();
    int dots = 0, power = 0;
    for (int x = 0; x < 28; ++x)
        for (int y = 0; y < 32; ++y) {
            int c = run.peek(maze_cell(x, y));
            bool border = x == 0 || x == 27 || y == 0 || y == 31;
            if (border) {
                EXPECT_GT(c, 0xcd) << "border cell " << x << "," << y << " must be a wall";
                continue;
            }
            if (c == 0x10) ++dots;
            if (c == 0x12) ++power;
            if (c > 0xcd) continue;
            // every open cell away from the text row leads on in two ways at least
            int ways = 0;
            for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
                if (run.peek(maze_cell(x + dx, y + dy)) <= 0xcd) ++ways;
            bool in_house = x >= 11 && x <= 16 && y >= 14 && y <= 16;
            if (!in_house) {
                EXPECT_GE(ways, 2) << "dead end at " << x << "," << y;
            }
        }
    EXPECT_EQ(power, 4);
    EXPECT_GT(dots, 250);
    EXPECT_LE(run.peek(maze_cell(14, 24)), 0xcd) << "the player's start is open";
    // the first choice of a life is left or right: not up or down
    EXPECT_GT(run.peek(maze_cell(14, 23)), 0xcd);
    EXPECT_GT(run.peek(maze_cell(14, 25)), 0xcd);
    // the colour cell the deck watches for a cleared level is not lit
    EXPECT_NE(run.peek(demo::FLASH_CELL), 0x1f);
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
