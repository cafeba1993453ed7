// Every level and every life of the demo game begins from the same state,
// whatever came before: two runs that reach a "READY!" by different routes
// and then get the same stick play the same game, frame for frame. Players'
// routes and the tape deck's recordings rely on it.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "demo_autopilot.h"
#include "demo_run.h"

using DemoRun = demo::Run;
using namespace demo;

namespace {

constexpr int KEY_1 = 2, KEY_3 = 4;  // start, coin

bool ready_shown(const DemoRun& r) { return r.peek(READY_CELL) == 0x52 && r.peek(STARTING) == 0; }
bool in_attract(const DemoRun& r) { return r.peek(VAR_MODE) == 1; }

// Presses `key` for two frames, then lets `gap` frames pass.
void press(DemoRun& r, int key, int gap) {
    for (int i = 0; i < 2; ++i) {
        hold_for_next_frame(r, key);
        ASSERT_TRUE(r.frame());
    }
    for (int i = 0; i < gap; ++i) ASSERT_TRUE(r.frame());
}

// Lets the frames pass until `pred` holds.
void wait_for(DemoRun& r, const std::function<bool(const DemoRun&)>& pred, long limit) {
    ASSERT_TRUE(r.until(pred, limit)) << "after frame " << r.frames();
}

// What only the coin box, the high score and the stack keep of earlier
// games: left out of the comparison. The stack holds leftovers of earlier
// calls that play never reads back.
bool compared(int address) {
    if (address >= 0x4f00 && address < 0x4fc0) return false;   // the stack
    if (address >= 0x4e88 && address < 0x4e8c) return false;   // high score
    if (address >= 0x43ed && address <= 0x43f2) return false;  // its digits
    return true;
}

// RAM as Run::ram() lays it out, with the address of each byte.
std::vector<int> ram_addresses() {
    std::vector<int> a;
    for (int x = 0x4000; x < 0x4800; ++x) a.push_back(x);
    for (int x = 0x4c00; x < 0x5000; ++x) a.push_back(x);
    for (int x = 0x5060; x < 0x5070; ++x) a.push_back(x);
    return a;
}

// The first differing compared address, or -1.
int first_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                     const std::function<bool(int)>& keep) {
    static const std::vector<int> addresses = ram_addresses();
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (keep(addresses[i]) && a[i] != b[i]) return addresses[i];
    return a.size() == b.size() ? -1 : 0;
}

std::string hex(int a) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04x", a);
    return buf;
}

// The routes to the first "READY!" of a game.
struct Route {
    const char* name;
    std::function<void(DemoRun&)> go;
};

const Route ROUTES[] = {
    {"coin and start at once",
     [](DemoRun& r) {
         wait_for(r, in_attract, 300);
         press(r, KEY_3, 20);
         press(r, KEY_1, 0);
     }},
    {"start from within the attract mode's demo after a slow coin",
     [](DemoRun& r) {
         wait_for(
             r, [](const DemoRun& x) { return in_attract(x) && x.frames() > 900; }, 4000);
         wait_for(
             r, [](const DemoRun& x) { return x.peek(VAR_MODE) == MODE_PLAY; }, 2000);  // the demo plays
         for (int i = 0; i < 333; ++i) ASSERT_TRUE(r.frame());
         press(r, KEY_3, 97);
         press(r, KEY_1, 0);
     }},
    {"a whole game first, its player standing still",
     [](DemoRun& r) {
         wait_for(r, in_attract, 300);
         press(r, KEY_3, 5);
         press(r, KEY_1, 0);
         wait_for(
             r, [](const DemoRun& x) { return x.peek(READY_CELL) == 0x4d; }, 12000);  // game over
         wait_for(r, in_attract, 400);
         for (int i = 0; i < 51; ++i) ASSERT_TRUE(r.frame());
         press(r, KEY_3, 7);
         press(r, KEY_1, 0);
     }},
};

}  // namespace

// From the first "READY!" on, the same stick gives the same RAM, frame for
// frame, whichever way the game got there: the attract mode and its demo,
// an earlier game, the coin's and the start's timing. The stick is the
// autopilot's in the first run, replayed as it was in the others; it eats
// energizers and is caught, so scared ghosts (our generator) and a second
// life are part of it.
TEST(DemoLevelStart, TheFirstLevelPlaysTheSameWhateverCameBefore) {
    constexpr int FRAMES = 2600;
    std::vector<std::vector<uint8_t>> first;
    std::vector<int> stick;
    bool scared = false, died = false;
    for (const Route& route : ROUTES) {
        SCOPED_TRACE(route.name);
        DemoRun run("");
        ASSERT_TRUE(run.ok());
        route.go(run);
        if (HasFatalFailure()) return;
        wait_for(run, ready_shown, 400);
        if (HasFatalFailure()) return;
        const bool recording = first.empty();
        for (int f = 0; f < FRAMES; ++f) {
            if (recording) {
                const bool steer = run.peek(VAR_MODE) == MODE_PLAY || run.peek(READY_CELL) == 0x52;
                stick.push_back(steer ? autopilot(run) : 0);
                scared = scared || run.peek(ghost_edible(1)) || run.peek(ghost_edible(2));
                died = died || run.peek(DYING);
            }
            if (stick[f]) hold_for_next_frame(run, key_of(stick[f]));
            std::vector<uint8_t> ram = run.ram();
            if (recording) {
                first.push_back(ram);
            } else {
                const int at = first_difference(first[f], ram, compared);
                ASSERT_EQ(at, -1) << "RAM at " << hex(at) << " differs " << f << " frames after READY";
            }
            ASSERT_TRUE(run.frame());
        }
        EXPECT_EQ(run.peek(VAR_OVERRUNS), 0);
    }
    EXPECT_TRUE(scared) << "the stick ate an energizer";
    EXPECT_TRUE(died) << "the player lost a life";
}

// A life after a death begins like every other life of the level: two games
// that lose their first life in different ways, at different times, then
// get the same stick, have the same player, ghosts, generator, timers and
// sprites from the second "READY!" on. Only the maze, the food counts and
// the score remember the first life.
TEST(DemoLevelStart, ALifeBeginsTheSameHoweverTheLastOneEnded) {
    // what a life is played with: the actors, the generator, the timers,
    // the ghosts' flags and the sprites of the player and the ghosts
    auto life_state = [](int a) {
        const std::pair<int, int> parts[] = {
            {0x4c00, 0x4c02},  // frame count
            {0x4c07, 0x4c0c},  // mode, its timer, level, lives
            {0x4c15, 0x4c19},  // generator, energizer time
            {0x4c1d, 0x4c21},  // scatter/chase phase, the ghost shown as points
            {0x4c27, 0x4c2e},  // the ghosts' chooser
            {0x4c30, 0x4c3c},  // sprite codes of slots 0-5
            {0x4c40, 0x4c4c},  // and their positions
            {0x4c80, 0x4cd0},  // the player and the ghosts
            {0x4da0, 0x4db0},  // the ghosts' flags, dying, energized
            {0x4dd0, 0x4dd7},  // ghosts eaten, the start flag
            {0x4ff0, 0x4ffc},  // the sprites as the board shows them
            {0x5060, 0x506c},
        };
        for (auto [from, to] : parts)
            if (a >= from && a < to) return true;
        return false;
    };
    // one stands still; the other runs about with the autopilot and is caught
    // much later, having eaten energizers on the way
    std::vector<std::vector<uint8_t>> first;
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant == 0 ? "standing still" : "running about");
        DemoRun run("");
        ASSERT_TRUE(run.ok());
        ROUTES[0].go(run);
        if (HasFatalFailure()) return;
        wait_for(run, ready_shown, 400);
        if (HasFatalFailure()) return;
        bool energized = false;
        for (long f = 0; f < 6000 && !run.peek(DYING); ++f) {
            if (variant == 1 && run.peek(VAR_MODE) == MODE_PLAY && f < 1500) {
                hold_for_next_frame(run, key_of(autopilot(run)));
                energized = energized || run.peek(ENERGIZED);
            }
            ASSERT_TRUE(run.frame());
        }
        ASSERT_NE(run.peek(DYING), 0) << "caught";
        if (variant == 1) {
            EXPECT_TRUE(energized);
        }
        wait_for(run, ready_shown, 400);
        if (HasFatalFailure()) return;
        EXPECT_EQ(run.peek(VAR_LIVES), 2);
        // the same stick from here: left, then up the corridor left of the
        // start (no energizer on the way)
        for (int f = 0; f < 600; ++f) {
            if (f > 130 && f < 135) hold_for_next_frame(run, key_of(LEFT));
            if (f >= 135 && f < 260) hold_for_next_frame(run, key_of(UP));
            std::vector<uint8_t> ram = run.ram();
            if (variant == 0) {
                first.push_back(ram);
            } else {
                const int at = first_difference(first[f], ram, life_state);
                ASSERT_EQ(at, -1) << "RAM at " << hex(at) << " differs " << f << " frames after READY";
            }
            ASSERT_TRUE(run.frame());
        }
    }
}

// The next level begins the same whatever the last was like: one game clears
// level 1 at its first dot, the other after a long while of the autopilot's
// play (energizers, ghosts eaten, the fruit); from level 2's "READY!" on the
// same stick gives the same RAM but for the score.
TEST(DemoLevelStart, TheNextLevelBeginsTheSameWhateverTheLastWasLike) {
    constexpr int FRAMES = 1500;
    auto level_state = [](int a) {
        if (!compared(a)) return false;
        if (a >= 0x43f7 && a <= 0x43fc) return false;  // score digits
        if (a >= VAR_SCORE && a < VAR_SCORE + 4) return false;
        return true;
    };
    std::vector<std::vector<uint8_t>> first;
    std::vector<int> stick;
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant == 0 ? "level 1 cleared at once" : "level 1 played a while");
        DemoRun run("");
        ASSERT_TRUE(run.ok());
        ROUTES[0].go(run);
        if (HasFatalFailure()) return;
        wait_for(run, ready_shown, 400);
        if (HasFatalFailure()) return;
        bool energized = false;
        if (variant == 1) {
            for (int f = 0; f < 900; ++f) {
                if (run.peek(VAR_MODE) == MODE_PLAY) hold_for_next_frame(run, key_of(autopilot(run)));
                energized = energized || run.peek(ENERGIZED);
                ASSERT_TRUE(run.frame());
            }
            EXPECT_TRUE(energized);
            ASSERT_EQ(run.peek(VAR_LIVES), 3) << "no life lost on the way";
        }
        run.poke(VAR_FOOD_LEFT, 1);  // the next dot is the last
        run.poke(VAR_FOOD_LEFT + 1, 0);
        for (int f = 0; f < 3000 && !(run.peek(VAR_LEVEL) == 2 && ready_shown(run)); ++f) {
            if (variant == 1 && run.peek(VAR_MODE) == MODE_PLAY)
                hold_for_next_frame(run, key_of(autopilot(run)));
            ASSERT_TRUE(run.frame());
        }
        ASSERT_TRUE(run.peek(VAR_LEVEL) == 2 && ready_shown(run)) << "level 2 begins";
        for (int f = 0; f < FRAMES; ++f) {
            if (variant == 0) {
                const bool steer = run.peek(VAR_MODE) == MODE_PLAY || run.peek(READY_CELL) == 0x52;
                stick.push_back(steer ? autopilot(run) : 0);
            }
            if (stick[f]) hold_for_next_frame(run, key_of(stick[f]));
            std::vector<uint8_t> ram = run.ram();
            if (variant == 0) {
                first.push_back(ram);
            } else {
                const int at = first_difference(first[f], ram, level_state);
                ASSERT_EQ(at, -1) << "RAM at " << hex(at) << " differs " << f << " frames after READY";
            }
            ASSERT_TRUE(run.frame());
        }
    }
}
