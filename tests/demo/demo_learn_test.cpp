// The learner on our demo game, in this process: it learns to clear the
// first level by itself, and mode B replays the winning route it made.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "demo_run.h"
#include "tape/deck.h"
#include "tape/learner.h"

namespace fs = std::filesystem;

namespace {

bool level_cleared(const demo::Run& r) { return r.peek(demo::FLASH_CELL) == 0x1f; }
// Level 1 cleared in its first life: the route of one life ate it.
bool cleared_in_first_life(const demo::Run& r) {
    return level_cleared(r) && learner.life == 1 && r.peek(demo::VAR_LEVEL) == 1;
}

}  // namespace

TEST(DemoLearn, ClearsTheFirstLevelAndModeBReplaysItsWinningRoute) {
    const fs::path kept = fs::temp_directory_path() / ("mazerec-learn-b01-" + std::to_string(::getpid()));
    {
        // L in the attract mode: the learner plays game after game from
        // empty tables until it clears level 1 in the first life of a game
        // (with this seed within some sixty games)
        demo::Run run("200 L 2\n");
        ASSERT_TRUE(run.ok());
        tape_options.fixed_seed = true;  // the learner's coin flips, as -seed 5 gives them
        tape_options.seed = 5;
        ASSERT_TRUE(run.until(cleared_in_first_life, 3000000))
            << "no level cleared in " << run.frames() << " frames";
        EXPECT_EQ(tape_deck.mode, DECK_LEARN);
        // the winning table is written when the learner moves on to level 2
        ASSERT_TRUE(run.until(
            [](const demo::Run& r) {
                return r.peek(demo::VAR_LEVEL) == 2 && tape_deck.game_state == GS_PLAY;
            },
            2000));
        ASSERT_TRUE(fs::exists(run.folder() / "pacman.B01"));
        fs::copy_file(run.folder() / "pacman.B01", kept, fs::copy_options::overwrite_existing);
    }
    {
        // A coin, B and start: the learner replays the winning route of
        // level 1 from its table and clears the level.
        demo::Run run("300 3 2\n320 B 2\n340 1 2\n");
        ASSERT_TRUE(run.ok());
        tape_options.fixed_seed = true;
        tape_options.seed = 1;
        fs::copy_file(kept, run.folder() / "pacman.B01");
        ASSERT_TRUE(run.until([](const demo::Run&) { return tape_deck.learner_running != 0; }, 1000));
        EXPECT_EQ(tape_deck.mode, DECK_LEARN_WINS);
        EXPECT_TRUE(run.until(level_cleared, 12000)) << "level 1 not cleared";
        EXPECT_EQ(learner.life, 1) << "in the first life";
    }
    if (!HasFailure()) fs::remove(kept);
}
