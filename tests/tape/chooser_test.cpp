// The learner's direction chooser: fruit, ghost and food goals, and ties.
#include <map>

#include "learn_fixture.h"

namespace {

constexpr int ALL = DIR_UP | DIR_LEFT | DIR_RIGHT | DIR_DOWN;

class Choose : public LearnTest {
protected:
    void ahead(int x, int y) {
        learner.ahead_x = x;
        learner.ahead_y = y;
    }
    // How often each direction wins over many seeds.
    std::map<int, int> spread(int mask) {
        std::map<int, int> wins;
        for (uint32_t seed = 1; seed <= 400; seed++) {
            tape_random_seed(seed);
            wins[learner_choose(mask)]++;
        }
        return wins;
    }
    // Ghost g in sprite slot `slot` at a screen position, chasable or not.
    void ghost(int slot, int g, int x, int y, bool counts = true) {
        ram[game_ram::SPRITE_POSITIONS + 2 * slot] = static_cast<uint8_t>(239 - x);
        ram[game_ram::SPRITE_POSITIONS + 2 * slot + 1] = static_cast<uint8_t>(272 - y);
        ram[game_ram::GHOST_EDIBLE + g] = counts ? 1 : 0;
        ram[game_ram::GHOST_ROAMING + g] = 1;
        ram[game_ram::GHOST_EYES + g] = 0;
    }
};

TEST_F(Choose, TheFruitDrawsTowardsTheMiddle) {
    learner.fruit_showing = 1;
    ahead(5, 25);
    open(5, 24, game_ram::FOOD_DOT);            // food does not count while the fruit is out
    tape_deck.energized = 1;                    // nor do ghosts
    EXPECT_EQ(learner_choose(ALL), DIR_RIGHT);  // Right 59, Up 57, Down 43, Left 41
    EXPECT_EQ(learner_choose(DIR_UP | DIR_DOWN | DIR_LEFT), DIR_UP);
    EXPECT_EQ(learner_choose(DIR_DOWN | DIR_LEFT), DIR_DOWN);
    learner.fruit_eaten = 1;  // an eaten fruit is no goal
    tape_deck.energized = 0;
    EXPECT_EQ(learner_choose(ALL), DIR_UP);
}

TEST_F(Choose, AnEnergizerWithoutACountingGhostIsACoinFlip) {
    tape_deck.energized = 1;
    ahead(10, 10);
    ghost(3, 3, 100, 100, false);  // not edible
    std::map<int, int> wins = spread(DIR_LEFT | DIR_RIGHT | DIR_DOWN);
    EXPECT_EQ(wins.count(DIR_UP), 0u);
    EXPECT_EQ(wins.count(0), 0u);
    // The last of three equal scores wins half the time, the others a quarter.
    EXPECT_GT(wins[DIR_DOWN], 150);
    EXPECT_GT(wins[DIR_LEFT], 60);
    EXPECT_GT(wins[DIR_RIGHT], 60);
}

TEST_F(Choose, TheNearestCountingGhostIsChased) {
    tape_deck.energized = 1;
    ahead(10, 10);               // centre 76, 92
    ghost(2, 2, 76, 150);        // 58 below
    ghost(4, 4, 40, 92);         // 36 to the left: nearest
    ghost(5, 1, 76, 80, false);  // nearer, but not edible
    EXPECT_EQ(learner_choose(ALL), DIR_LEFT);
    EXPECT_EQ(learner_choose(DIR_UP | DIR_RIGHT), DIR_UP);  // Up 300, Right 264
    // The slot selector swaps which ghost number slot 2 stands for.
    ram[game_ram::GHOST_EDIBLE + 4] = 0;
    ram[game_ram::GHOST_SLOT_SELECT] = 3;  // slot 2 is ghost 3 now, slot 3 ghost 2
    ram[game_ram::GHOST_EDIBLE + 2] = 0;
    ram[game_ram::GHOST_EDIBLE + 3] = 1;
    ram[game_ram::GHOST_ROAMING + 3] = 1;
    EXPECT_EQ(learner_choose(ALL), DIR_DOWN);  // the ghost in slot 2, 58 below
}

// With the selector at 0 every slot stands for its own ghost, slot 5 for
// ghost 1; a single counting ghost decides on every seed.
TEST_F(Choose, WithTheSelectorAtZeroEachSlotIsItsOwnGhost) {
    struct Case {
        int slot, ghost, dy;  // dy: the ghost below (+) or above (-) the centre of the tile ahead
        int want;
    };
    const Case cases[] = {
        {2, 2, 40, DIR_DOWN},
        {5, 1, 40, DIR_DOWN},
        {3, 3, -10, DIR_UP},
    };
    tape_deck.energized = 1;
    ahead(10, 10);  // centre 76, 92
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot << " ghost " << c.ghost << " dy " << c.dy);
        for (int g = 0; g <= 5; g++) ram[game_ram::GHOST_EDIBLE + g] = 0;
        ram[game_ram::GHOST_SLOT_SELECT] = 0;
        ghost(c.slot, c.ghost, 76, 92 + c.dy);
        for (uint32_t seed = 1; seed <= 16; seed++) {
            tape_random_seed(seed);
            EXPECT_EQ(learner_choose(ALL), c.want) << "seed " << seed;
        }
    }
}

TEST_F(Choose, FoodOfTheNearestRingDecides) {
    ahead(10, 10);
    open(10, 11, game_ram::FOOD_DOT);       // directly below
    open(10, 7, game_ram::FOOD_ENERGIZER);  // ring 3: not looked at
    EXPECT_EQ(learner_choose(ALL), DIR_DOWN);
    // Without Down every score is 0: a coin-flip walk in the order Up, Left,
    // Right, Down.
    std::map<int, int> wins = spread(DIR_UP | DIR_RIGHT);
    EXPECT_GT(wins[DIR_UP], 120);
    EXPECT_GT(wins[DIR_RIGHT], 120);
    // Weighted by the distance along each axis.
    open(10, 11, 0x40);
    open(8, 12, game_ram::FOOD_DOT);  // ring 2: Left 2, Down 2
    open(12, 8, game_ram::FOOD_DOT);  // Right 2, Up 2
    open(11, 8, game_ram::FOOD_DOT);  // Right 1, Up 2
    EXPECT_EQ(learner_choose(DIR_LEFT | DIR_RIGHT | DIR_DOWN), DIR_RIGHT);
    EXPECT_EQ(learner_choose(DIR_UP | DIR_LEFT | DIR_DOWN), DIR_UP);
}

TEST_F(Choose, AnEmptyBoardEndsAtTheEdgeOfTheMaze) {
    ahead(1, 1);
    std::map<int, int> wins = spread(DIR_DOWN | DIR_RIGHT);
    EXPECT_EQ(wins.size(), 2u);  // all scores 0: both are taken
    ahead(40, 60);               // outside the maze altogether
    EXPECT_NE(learner_choose(DIR_LEFT), 0);
    EXPECT_EQ(learner_choose(0), 0);
    // Food outside columns 1-26 and rows 1-30 is not looked at.
    ahead(2, 2);
    open(0, 2, game_ram::FOOD_DOT);
    open(3, 2, game_ram::FOOD_DOT);
    EXPECT_EQ(learner_choose(DIR_LEFT | DIR_RIGHT), DIR_RIGHT);
    ahead(5, 30);
    open(5, 31, game_ram::FOOD_DOT);  // below the last row looked at
    open(5, 27, game_ram::FOOD_DOT);
    EXPECT_EQ(learner_choose(DIR_UP | DIR_DOWN), DIR_UP);
}

}  // namespace
