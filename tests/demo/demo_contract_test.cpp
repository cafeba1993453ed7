// The demo game's RAM contract in the situations a short script does not
// reach by itself: energizers and edible ghosts, the fruit, a cleared level,
// the DIP switches, the high score file and the sound. The set-ups move the
// player or change a counter in the game's RAM between two frames.
#include <gtest/gtest.h>

#include <cstdlib>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

#include "demo_run.h"

namespace fs = std::filesystem;
using DemoRun = demo::Run;
using namespace demo;

namespace {

// Each script line gives a frame, a key and how many frames it is held: key 3 inserts the coin at
// frame 300, key 1 presses start at frame 320.
const char* const COIN_AND_START = "300 3 2\n320 1 2\n";

bool in_play(const DemoRun& r) { return r.peek(VAR_MODE) == MODE_PLAY; }
bool ready_shown(const DemoRun& r) { return r.peek(READY_CELL) == 0x52; }
// The start button has begun a game (the start flag goes up earlier, as
// soon as a game can be started).
bool game_started(const DemoRun& r) { return r.peek(VAR_MODE) == 2; }

// Puts the player on the centre of cell (x, y), heading `dir`.
void place_player(DemoRun& r, int x, int y, int dir) {
    // Cells are 8 pixels wide with the centre at offset 4, so cell 2 becomes position 20.
    r.poke(PLAYER + 0, 8 * x + 4);
    r.poke(PLAYER + 1, 8 * y + 4);
    r.poke(PLAYER + 2, dir);
}

// Sprite slot s shows an actor whose maze position is (x, y).
bool slot_at(const DemoRun& r, int slot, int x, int y) {
    // The sprite registers count from the opposite edge and hold one byte, so the expected value
    // is wrapped too: y = 8 gives 256, which reads back as 0.
    return r.peek(0x5060 + 2 * slot) == ((247 - x) & 0xff) && r.peek(0x5061 + 2 * slot) == ((264 - y) & 0xff);
}

}  // namespace

TEST(DemoContract, AnEnergizerMakesTheGhostsEdibleAndMovesThePlayersSprite) {
    DemoRun run(COIN_AND_START);
    ASSERT_TRUE(run.ok());
    ASSERT_TRUE(run.until(in_play, 1000));
    // one cell right of the energizer at column 1, row 21, heading for it
    place_player(run, 2, 21, 2);
    ASSERT_TRUE(run.until([](const DemoRun& r) { return r.peek(ENERGIZED) != 0; }, 30));
    EXPECT_EQ(run.peek(maze_cell(1, 21)), 0x40) << "eaten";
    EXPECT_EQ(run.peek(GHOSTS_EATEN), 0);
    // the slots follow the energizer byte as it was when the frame began,
    // which is how the deck reads them: the player stays in slot 5 for the
    // frame that ate the energizer
    EXPECT_TRUE(slot_at(run, 5, run.peek(PLAYER), run.peek(PLAYER + 1)));
    ASSERT_TRUE(run.frame());
    // the player's sprite is in slot 1 now, ghost 1 in slot 5
    EXPECT_TRUE(slot_at(run, 1, run.peek(PLAYER), run.peek(PLAYER + 1)));
    EXPECT_TRUE(slot_at(run, 5, run.peek(ghost_actor(1)), run.peek(ghost_actor(1) + 1)));
    for (int g = 1; g <= 4; ++g) {
        EXPECT_NE(run.peek(ghost_edible(g)), 0) << "ghost " << g;
        EXPECT_EQ(run.peek(ghost_home(g)), 0) << "ghost " << g;
    }
    ASSERT_EQ(run.peek(ghost_out(1)), 1);

    // ghost 1 caught: counted, worth 200, and its eyes go home
    long score = run.bcd(VAR_SCORE, 4);
    run.poke(ghost_actor(1), run.peek(PLAYER));
    run.poke(ghost_actor(1) + 1, run.peek(PLAYER + 1));
    ASSERT_TRUE(run.frame());
    EXPECT_EQ(run.peek(GHOSTS_EATEN), 1);
    EXPECT_EQ(run.bcd(VAR_SCORE, 4), score + 200);
    EXPECT_NE(run.peek(ENERGIZED), 0);
    ASSERT_TRUE(run.until([](const DemoRun& r) { return r.peek(ghost_home(1)) != 0; }, 60));
    EXPECT_EQ(run.peek(ghost_edible(1)), 0);
    EXPECT_NE(run.peek(ghost_edible(2)), 0) << "the others stay edible";
    ASSERT_TRUE(run.until([](const DemoRun& r) { return r.peek(ghost_home(1)) == 0; }, 600))
        << "the eyes got home";
    EXPECT_EQ(run.peek(ghost_edible(1)), 0) << "back in the house, not edible";

    // the energizer wears off: nothing edible, the player back in slot 5
    ASSERT_TRUE(run.until([](const DemoRun& r) { return r.peek(ENERGIZED) == 0; }, 700));
    const bool worn_off = in_play(run);
    if (worn_off) {
        EXPECT_TRUE(slot_at(run, 1, run.peek(PLAYER), run.peek(PLAYER + 1))) << "slot 1 to the frame's end";
    }
    ASSERT_TRUE(run.frame());
    for (int g = 1; g <= 4; ++g) EXPECT_EQ(run.peek(ghost_edible(g)), 0) << "ghost " << g;
    if (worn_off && in_play(run)) {
        EXPECT_TRUE(slot_at(run, 5, run.peek(PLAYER), run.peek(PLAYER + 1)));
    }
}

// An energizer eaten while a ghost's eyes go home does not scare the eyes,
// and the ghost they bring back stays unscared while it works: that period
// cannot reach four ghosts, which the learner counts on when it charges such
// a period as soon as it begins.
TEST(DemoContract, AnEnergizerLeavesEyesGoingHomeAlone) {
    DemoRun run(COIN_AND_START);
    ASSERT_TRUE(run.ok());
    ASSERT_TRUE(run.until(in_play, 1000));
    place_player(run, 2, 21, 2);
    ASSERT_TRUE(run.until([](const DemoRun& r) { return r.peek(ENERGIZED) != 0; }, 30));
    run.poke(ghost_actor(1), run.peek(PLAYER));
    run.poke(ghost_actor(1) + 1, run.peek(PLAYER + 1));
    ASSERT_TRUE(run.until([](const DemoRun& r) { return r.peek(ghost_home(1)) != 0; }, 60));
    // the next energizer, on the other side, while ghost 1's eyes go home
    place_player(run, 25, 21, 4);
    ASSERT_TRUE(run.until([](const DemoRun& r) { return r.peek(maze_cell(26, 21)) != 0x12; }, 30));
    ASSERT_TRUE(run.until([](const DemoRun& r) { return r.peek(GHOSTS_EATEN) == 0; }, 2)) << "a new period";
    EXPECT_NE(run.peek(ENERGIZED), 0);
    EXPECT_EQ(run.peek(ghost_edible(1)), 0) << "the eyes";
    EXPECT_NE(run.peek(ghost_home(1)), 0);
    for (int g = 2; g <= 4; ++g) EXPECT_NE(run.peek(ghost_edible(g)), 0) << "ghost " << g;
    ASSERT_TRUE(run.until([](const DemoRun& r) { return r.peek(ghost_home(1)) == 0; }, 400))
        << "the eyes got home";
    while (run.peek(ENERGIZED) != 0 && run.frames() < 20000) {
        ASSERT_EQ(run.peek(ghost_edible(1)), 0) << "ghost 1 scared again at frame " << run.frames();
        ASSERT_TRUE(run.frame());
    }
}

// An energizer scares the ghosts for a time and at a speed of the level's:
// long and slow at first, shorter later, from level 8 on not at all.
TEST(DemoContract, TheFrightenedTimeAndSpeedGoByTheLevel) {
    constexpr int VAR_FRIGHT = 0x4c17;  // 2 bytes: frames of the energizer left
    const struct {
        int level, frames, speed;  // speed: pixels in 64 frames
    } cases[] = {{1, 600, 32}, {2, 480, 36}, {5, 240, 46}, {8, 0, 0}, {20, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        DemoRun run(COIN_AND_START);
        ASSERT_TRUE(run.ok());
        ASSERT_TRUE(run.until(in_play, 1000));
        run.poke(VAR_LEVEL, c.level);
        place_player(run, 2, 21, 2);
        ASSERT_TRUE(run.until([](const DemoRun& r) { return r.peek(maze_cell(1, 21)) != 0x12; }, 30));
        const int left = run.peek(VAR_FRIGHT) | run.peek(VAR_FRIGHT + 1) << 8;
        if (c.frames == 0) {
            EXPECT_EQ(run.peek(ENERGIZED), 0);
            for (int g = 1; g <= 4; ++g) EXPECT_EQ(run.peek(ghost_edible(g)), 0) << "ghost " << g;
            continue;
        }
        EXPECT_NE(run.peek(ENERGIZED), 0);
        EXPECT_EQ(left, c.frames - 1) << "counted down once in the frame that ate it";
        // ghost 1 roams scared: it covers the level's scared distance
        const int x = run.peek(ghost_actor(1)), y = run.peek(ghost_actor(1) + 1);
        for (int f = 0; f < 64; ++f) ASSERT_TRUE(run.frame());
        ASSERT_NE(run.peek(ghost_edible(1)), 0) << "still scared";
        const int moved = std::abs(static_cast<int8_t>(run.peek(ghost_actor(1)) - x)) +
                          std::abs(static_cast<int8_t>(run.peek(ghost_actor(1) + 1) - y));
        EXPECT_NEAR(moved, c.speed, 1);
    }
}

TEST(DemoContract, TheFruitComesOutAndItsPointsShowAtTheCellTheLearnerWatches) {
    DemoRun run(COIN_AND_START);
    ASSERT_TRUE(run.ok());
    ASSERT_TRUE(run.until(ready_shown, 1000));
    run.poke(VAR_FOOD_EATEN, 69);  // the next dot is the 70th
    ASSERT_TRUE(run.until(in_play, 200));
    // 0x506c and 0x506d are the register pair of slot 6, and 7 and 8 are their values while no
    // fruit is out. The waits below use them to see it appear and go.
    EXPECT_EQ(run.peek(0x506c), 7);
    EXPECT_EQ(run.peek(0x506d), 8);
    ASSERT_TRUE(run.until([](const DemoRun& r) { return r.peek(0x506c) != 7; }, 30)) << "the fruit came out";
    // Position (112, 148) should read back as 135 and 116 after the mirroring in slot_at.
    EXPECT_TRUE(slot_at(run, 6, 112, 148));
    EXPECT_NE(run.peek(0x4ffc), 0) << "a fruit sprite";

    long score = run.bcd(VAR_SCORE, 4);
    // The centre of cell (13, 18) is (108, 148), four pixels left of the fruit, and direction 4
    // heads right, straight onto it.
    place_player(run, 13, 18, 4);
    ASSERT_TRUE(run.until([](const DemoRun& r) { return r.peek(FRUIT_POINTS_CELL) == 0x85; }, 30));
    EXPECT_EQ(run.peek(0x506c), 7) << "parked again";
    EXPECT_EQ(run.peek(0x506d), 8);
    // At least 100, not exactly, so that a dot eaten on the way doesn't fail the test.
    EXPECT_GE(run.bcd(VAR_SCORE, 4), score + 100);
    // the points go after a while and the row is clear again
    ASSERT_TRUE(run.until([](const DemoRun& r) { return r.peek(FRUIT_POINTS_CELL) != 0x85; }, 200));
    EXPECT_EQ(run.peek(FRUIT_POINTS_CELL), 0x40);
}

TEST(DemoContract, AClearedLevelFlashesTheMazeAndTheNextStartsAtItsReadyMessage) {
    DemoRun run(COIN_AND_START);
    ASSERT_TRUE(run.ok());
    ASSERT_TRUE(run.until(ready_shown, 1000));
    run.poke(VAR_FOOD_LEFT, 1);  // the dot under the player is the last
    // The count takes two bytes, low byte first. The high one has to be cleared too, or at least
    // 256 dots would still be left.
    run.poke(VAR_FOOD_LEFT + 1, 0);
    ASSERT_TRUE(run.until(in_play, 200));
    ASSERT_TRUE(run.until([](const DemoRun& r) { return r.peek(FLASH_CELL) == 0x1f; }, 200));
    // A cleared level must not be mistaken for a lost life or a new start: the dying flag stays
    // down and the ready message is gone while the maze flashes.
    EXPECT_EQ(run.peek(DYING), 0);
    EXPECT_EQ(run.peek(READY_CELL), 0x40);
    // the flash goes on and off, then level 2 begins at its ready message
    ASSERT_TRUE(run.until([](const DemoRun& r) { return r.peek(FLASH_CELL) != 0x1f; }, 30));
    ASSERT_TRUE(run.until(ready_shown, 300));
    // The start flag stays down here, which tells the next level apart from a new game.
    EXPECT_EQ(run.peek(STARTING), 0);
    EXPECT_NE(run.peek(FLASH_CELL), 0x1f);
    EXPECT_EQ(run.peek(VAR_LEVEL), 2);
    EXPECT_EQ(run.peek(maze_cell(1, 21)), 0x12) << "the maze is full again";
    // Cells of the bottom row are numbered backwards, so column 24 is at offset 29 - 24 = 5; the
    // lives icons are found the same way.
    EXPECT_EQ(run.peek(0x4000 + 29 - 24), 0xa4) << "level 2's fruit along the bottom";
    ASSERT_TRUE(run.until(in_play, 200));
    EXPECT_EQ(run.peek(READY_CELL), 0x40);
    EXPECT_EQ(run.peek(VAR_OVERRUNS), 0) << "every frame's work fits in its frame";
}

struct LivesCase {
    int switch_bits, lives;
};
class DemoLives : public ::testing::TestWithParam<LivesCase> {};

TEST_P(DemoLives, TheLivesSwitchSetsTheLivesAndTheirIcons) {
    DemoRun run(COIN_AND_START);
    ASSERT_TRUE(run.ok());
    // The switches are set before the test runs its first frame, so the game can't start with the
    // old setting.
    run.set_dip(0x0c, GetParam().switch_bits);
    ASSERT_TRUE(run.until(ready_shown, 1000));
    EXPECT_EQ(run.peek(VAR_LIVES), GetParam().lives);
    int icons = 0;
    // Icons are two columns apart. Six places are looked at, though five lives need only four, so
    // surplus icons are counted as well.
    for (int col = 2; col < 14; col += 2)
        if (run.peek(0x4000 + 29 - col) == 0x90) ++icons;
    EXPECT_EQ(icons, GetParam().lives - 1) << "reserve lives along the bottom";
}
INSTANTIATE_TEST_SUITE_P(Switch, DemoLives,
                         ::testing::Values(LivesCase{0x00, 1}, LivesCase{0x04, 2}, LivesCase{0x08, 3},
                                           LivesCase{0x0c, 5}),
                         [](const auto& info) { return "Lives" + std::to_string(info.param.lives); });

struct CoinCase {
    const char* name;
    int coinage;
    const char* script;
    bool starts;
    int credits_left;
};
class DemoCoinage : public ::testing::TestWithParam<CoinCase> {};

TEST_P(DemoCoinage, TheCoinageSwitchDecidesWhenStartWorks) {
    const CoinCase& c = GetParam();
    DemoRun run(c.script);
    ASSERT_TRUE(run.ok());
    run.set_dip(0x03, c.coinage);
    // Cases that must not start run through all 600 frames, well past the start press at frame
    // 320.
    bool started = run.until(game_started, 600);
    EXPECT_EQ(started, c.starts) << c.name;
    EXPECT_EQ(run.peek(VAR_CREDITS), c.credits_left) << c.name;
}
// Starting uses up one credit, so a coin worth two leaves 1. With two coins needed for a credit, a
// single coin must still show 0.
INSTANTIATE_TEST_SUITE_P(
    Switch, DemoCoinage,
    ::testing::Values(CoinCase{"one coin, one credit", 0x01, "300 3 2\n320 1 2\n", true, 0},
                      CoinCase{"no coin", 0x01, "320 1 2\n", false, 0},
                      CoinCase{"two coins needed, one given", 0x03, "300 3 2\n320 1 2\n", false, 0},
                      CoinCase{"two coins given", 0x03, "280 3 2\n300 3 2\n320 1 2\n", true, 0},
                      CoinCase{"one coin, two credits", 0x02, "300 3 2\n320 1 2\n", true, 1},
                      CoinCase{"free play", 0x00, "320 1 2\n", true, 0},
                      CoinCase{"a held coin counts once", 0x01, "300 3 30\n340 1 2\n", true, 0}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "no coin"
        // becomes "no_coin". The cast matters because isalnum is undefined for negative char
        // values.
        std::string n;
        for (const char* c = info.param.name; *c; ++c)
            n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return n;
    });

TEST(DemoContract, HardDifficultyMakesTheGhostsFaster) {
    // Each call plays a fresh run, so the two settings start from the same point. EXPECT is used
    // in here because ASSERT needs a function that returns void.
    auto travel = [](int difficulty) {
        DemoRun run(COIN_AND_START);
        EXPECT_TRUE(run.ok());
        run.set_dip(0x40, difficulty);
        EXPECT_TRUE(run.until(in_play, 1000));
        long moved = 0;
        int x = run.peek(ghost_actor(1)), y = run.peek(ghost_actor(1) + 1);
        // Stops early if the ghost catches the player, so movement outside play isn't counted.
        for (int f = 0; f < 120 && in_play(run); ++f) {
            EXPECT_TRUE(run.frame());
            int nx = run.peek(ghost_actor(1)), ny = run.peek(ghost_actor(1) + 1);
            moved += std::abs(nx - x) + std::abs(ny - y);
            x = nx, y = ny;
        }
        return moved;
    };
    long normal = travel(0x40), hard = travel(0x00);
    // The first check makes sure the ghost moved at all; the margin of 10 keeps a chance
    // difference of a few pixels from passing as faster.
    EXPECT_GT(normal, 100);
    EXPECT_GT(hard, normal + 10);
}

struct BonusCase {
    int bonus_bits;
    // Both score bytes are BCD. With 01h here, 49h in the middle and 90h in the low byte the score
    // reads 14990.
    int score_bcd_hi;  // score byte 2 (ten thousands) before the last dot
    int score_bcd_mid;
    bool extra;
};
class DemoBonus : public ::testing::TestWithParam<BonusCase> {};

TEST_P(DemoBonus, OneBonusLifeAtTheSwitchesScore) {
    const BonusCase& c = GetParam();
    DemoRun run(COIN_AND_START);
    ASSERT_TRUE(run.ok());
    run.set_dip(0x30, c.bonus_bits);
    ASSERT_TRUE(run.until(ready_shown, 1000));
    // 10 points short of the score given: the dot under the player makes it
    run.poke(VAR_SCORE, 0x90);
    run.poke(VAR_SCORE + 1, c.score_bcd_mid);
    run.poke(VAR_SCORE + 2, c.score_bcd_hi);
    int lives = run.peek(VAR_LIVES);
    ASSERT_TRUE(run.until(in_play, 200));
    // The dot's 10 points carry the low byte from 90h to 00h, which shows that it was eaten and
    // the score given has been reached.
    ASSERT_TRUE(run.until([](const DemoRun& r) { return r.peek(VAR_SCORE) == 0x00; }, 30));
    // One more frame, in case the extra life is added after the score changes.
    ASSERT_TRUE(run.frame());
    EXPECT_EQ(run.peek(VAR_LIVES), lives + (c.extra ? 1 : 0));
}
INSTANTIATE_TEST_SUITE_P(Switch, DemoBonus,
                         ::testing::Values(BonusCase{0x00, 0x00, 0x99, true},    // 9990 -> 10000
                                           BonusCase{0x10, 0x00, 0x99, false},   // 15000 not reached
                                           BonusCase{0x10, 0x01, 0x49, true},    // 14990 -> 15000
                                           BonusCase{0x20, 0x01, 0x99, true},    // 19990 -> 20000
                                           BonusCase{0x30, 0x01, 0x99, false}),  // none
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(DemoContract, TheHighScoreFileIsShownAndKept) {
    DemoRun run(COIN_AND_START);
    ASSERT_TRUE(run.ok());
    {
        // The inner block closes the stream, so the bytes are written out before the first frame
        // runs.
        std::ofstream hi(run.folder() / "pacman" / "pacman.hi", std::ios::binary);
        // The score is BCD with the low byte first: 50 34 01 00 reads as 00013450. The length is
        // given because the last byte is zero and would end a C string early.
        hi.write("\x50\x34\x01\x00", 4);
    }
    ASSERT_TRUE(run.until(ready_shown, 1000));
    EXPECT_EQ(run.bcd(HISCORE, 4), 13450);
    // Digit tiles have the digit's own value, and the leading zero is shown as the blank tile
    // 0x40.
    const int digits[6] = {0x40, 1, 3, 4, 5, 0};  // 0x43f2 down to 0x43ed
    for (int i = 0; i < 6; ++i) EXPECT_EQ(run.peek(0x43f2 - i), digits[i]) << i;
}

TEST(DemoContract, TheStartTuneAndTheDotsSound) {
    DemoRun run(COIN_AND_START);
    ASSERT_TRUE(run.ok());
    ASSERT_TRUE(run.until(game_started, 1000));
    // A few frames into the game, so that the tune has had time to begin.
    for (int f = 0; f < 10; ++f) ASSERT_TRUE(run.frame());
    // Only the low four bits of these sound registers are compared, here and below.
    EXPECT_NE(run.peek(0x5055) & 15, 0) << "voice 0 plays the tune";
    EXPECT_NE(run.peek(0x505a) & 15, 0) << "voice 1 plays its bass";
    // The frequency is put together from three four-bit registers, with the highest digit at the
    // highest address: 1, 2 and 3 in 0x5052, 0x5051 and 0x5050 would give 0x123.
    int f0 = (run.peek(0x5052) & 15) << 8 | (run.peek(0x5051) & 15) << 4 | (run.peek(0x5050) & 15);
    EXPECT_NE(f0, 0);
    ASSERT_TRUE(run.until(in_play, 400));
    ASSERT_TRUE(run.until([](const DemoRun& r) { return (r.peek(0x505f) & 15) != 0; }, 30)) << "a dot eaten";
}

TEST(DemoContract, TheRackTestSwitchEndsTheLevel) {
    // with -cheat, F1 holds the "Rack Test" switch on
    DemoRun run("300 3 2\n320 1 2\n700 F1 2\n", {"-cheat"});
    ASSERT_TRUE(run.ok());
    ASSERT_TRUE(run.until([](const DemoRun& r) { return r.peek(FLASH_CELL) == 0x1f; }, 900));
    // The flash must not come before the key press at frame 700, or something other than the
    // switch ended the level.
    EXPECT_GE(run.frames(), 700);
    ASSERT_TRUE(run.until(ready_shown, 300));
    EXPECT_EQ(run.peek(VAR_LEVEL), 2);
}

TEST(DemoContract, WithoutCheatsF1LeavesTheLevelAlone) {
    DemoRun run("300 3 2\n320 1 2\n700 F1 2\n");
    ASSERT_TRUE(run.ok());
    // Same script as above without the option. The 900 frames run well past the press at 700, so a
    // late reaction would still be caught.
    EXPECT_FALSE(run.until([](const DemoRun& r) { return r.peek(FLASH_CELL) == 0x1f; }, 900));
    EXPECT_EQ(run.peek(VAR_LEVEL), 1);
}

namespace {
int food_on_screen(const DemoRun& r) {
    int n = 0;
    for (int x = 1; x <= 26; ++x)
        for (int y = 1; y <= 30; ++y) n += r.peek(maze_cell(x, y)) == 0x10 || r.peek(maze_cell(x, y)) == 0x12;
    return n;
}
}  // namespace

TEST(DemoContract, TheAttractModePlaysByItselfWithoutLookingLikeAGame) {
    DemoRun run("");
    ASSERT_TRUE(run.ok());
    // The cell may hold something else in the first frames, and the loop below fails on anything
    // but a blank, so it starts once the cell has cleared.
    ASSERT_TRUE(run.until([](const DemoRun& r) { return r.peek(READY_CELL) == 0x40; }, 200));
    bool played = false, ghosts_out = false;
    // Starts above the 336 of a full maze, so the check at the end fails if the demo never plays.
    int least_food = 1000;
    for (int f = 0; f < 3000; ++f) {
        ASSERT_TRUE(run.frame());
        int c = run.peek(READY_CELL);
        ASSERT_TRUE(c == 0x40) << "the tracked cell stays blank in the attract mode, frame " << run.frames();
        ASSERT_EQ(run.peek(STARTING), 0);
        if (in_play(run)) {
            played = true;
            // The minimum is kept because the maze may be filled again within the 3000 frames,
            // which would hide what was eaten earlier.
            least_food = std::min(least_food, food_on_screen(run));
            for (int g = 1; g <= 4; ++g) ghosts_out = ghosts_out || run.peek(ghost_out(g)) == 1;
        }
    }
    EXPECT_TRUE(played);
    EXPECT_TRUE(ghosts_out);
    EXPECT_LT(least_food, 336) << "the demo player eats";
    EXPECT_EQ(run.bcd(VAR_SCORE, 4), 0) << "but scores nothing";
    EXPECT_EQ(run.bcd(HISCORE, 4), 0);
    EXPECT_EQ(run.peek(VAR_OVERRUNS), 0);
}

TEST(DemoContract, TheStartFlagIsUpWhileAGameCanBeStarted) {
    DemoRun run("300 3 2\n");
    ASSERT_TRUE(run.ok());
    // Stops ten frames short of the coin at frame 300.
    for (int f = 0; f < 290; ++f) ASSERT_TRUE(run.frame());
    EXPECT_EQ(run.peek(STARTING), 0) << "no credit yet";
    ASSERT_TRUE(run.until([](const DemoRun& r) { return r.peek(STARTING) != 0; }, 40)) << "a credit";
    for (int f = 0; f < 100; ++f) ASSERT_TRUE(run.frame());
    EXPECT_NE(run.peek(STARTING), 0);
    EXPECT_EQ(run.peek(VAR_CREDITS), 1) << "but nothing starts without the button";
}

TEST(DemoContract, ACoinAndStartDuringTheDemoBeginAFreshGame) {
    DemoRun run("1000 3 2\n1020 1 2\n");
    ASSERT_TRUE(run.ok());
    ASSERT_TRUE(run.until(game_started, 1100));
    EXPECT_GE(run.frames(), 1000);
    ASSERT_TRUE(run.until(ready_shown, 300));
    EXPECT_EQ(run.peek(STARTING), 0);
    EXPECT_EQ(food_on_screen(run), 308) << "a full maze";
    EXPECT_EQ(run.bcd(VAR_SCORE, 4), 0);
    EXPECT_EQ(run.peek(VAR_LIVES), 3);
    ASSERT_TRUE(run.until(in_play, 200));
    ASSERT_TRUE(run.until([](const DemoRun& r) { return r.peek(VAR_SCORE) != 0; }, 30)) << "this game scores";
}

TEST(DemoContract, ALifeLostWhileEnergizedStartsTheNextWithNothingEdible) {
    DemoRun run(COIN_AND_START);
    ASSERT_TRUE(run.ok());
    ASSERT_TRUE(run.until(in_play, 1000));
    place_player(run, 2, 21, 2);
    ASSERT_TRUE(run.until([](const DemoRun& r) { return r.peek(ENERGIZED) != 0; }, 30));
    ASSERT_TRUE(run.frame());
    // ghost 1, back from the house and not edible, catches the player
    run.poke(ghost_actor(1) + 15, 0);
    // Moving the ghost onto the player is the same step that counted as a catch in the first test;
    // with byte 15 of its record cleared first, it costs the player a life instead.
    run.poke(ghost_actor(1), run.peek(PLAYER));
    run.poke(ghost_actor(1) + 1, run.peek(PLAYER + 1));
    ASSERT_TRUE(run.until([](const DemoRun& r) { return r.peek(DYING) != 0; }, 5));
    EXPECT_EQ(run.peek(ENERGIZED), 0) << "the energizer ends with the player";
    ASSERT_TRUE(run.until(ready_shown, 400));
    // Looks again a frame after the ready message, so a leftover energizer timer that starts the
    // effect again would show.
    ASSERT_TRUE(run.frame());
    EXPECT_EQ(run.peek(ENERGIZED), 0);
    for (int g = 1; g <= 4; ++g) EXPECT_EQ(run.peek(ghost_edible(g)), 0) << "ghost " << g;
    ASSERT_TRUE(run.until(in_play, 200));
    // A second of play at 60 frames a second, in case the ghosts turn edible only once they move
    // again.
    for (int f = 0; f < 60; ++f) ASSERT_TRUE(run.frame());
    for (int g = 1; g <= 4; ++g) EXPECT_EQ(run.peek(ghost_edible(g)), 0) << "ghost " << g;
}
