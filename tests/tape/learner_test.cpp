// The learner's play, driven through the deck's fields and a fake game RAM.
#include <filesystem>

#include "learn_fixture.h"

namespace {

class Play : public LearnTest {
protected:
    void SetUp() override {
        LearnTest::SetUp();
        tape_deck.mode = DECK_LEARN;
        tape_random_seed(7);
    }
    // One drawn frame in `state`, as the deck runs it.
    void frame(int state) {
        tape_deck.previous_state = tape_deck.game_state;
        tape_deck.game_state = state;
        learner_penalties();
        learner_frame();
    }
    // A port-0 read with the human's joystick nibble (active low).
    int read_port0(int human = 15) { return learner_feed(0xf0 | human) & 15; }
    // The READY of a new level: the deck begins the learner on its first one.
    void level_ready(int level) {
        player_at(14, 24);  // where every life starts
        tape_deck.level = level;
        tape_deck.level_starting = 1;
        if (!learner.scratch) {
            learner_begin("pacman");
            tape_deck.previous_state = tape_deck.game_state;
            tape_deck.game_state = GS_READY;
            learner_frame();
        } else {
            frame(GS_READY);
        }
    }
    void play() {
        tape_deck.level_starting = 0;
        read_port0();
        frame(GS_PLAY);
    }
    // A life after a death: READY without a new level, then play.
    void next_life() {
        player_at(14, 24);
        frame(GS_READY);
        play();
    }
    static int dir_of(int nibble) { return ~nibble & 15; }
    static std::vector<int> moves_of(const LearnPath* p) {
        return std::vector<int>(p->moves, p->moves + path_length(p));
    }
};

TEST_F(Play, ANewTableFirstChoosesBetweenLeftAndRightUntilBothWereTried) {
    level_ready(1);
    ASSERT_NE(learner.table, nullptr);
    EXPECT_EQ(learner.table->count, 1);
    ASSERT_EQ(learner.table->dip_count, 1);
    EXPECT_EQ(learner.phase, 1);
    EXPECT_EQ(learner.offered, DIR_LEFT | DIR_RIGHT);
    const int first = dir_of(learner.joystick);
    ASSERT_TRUE(first == DIR_LEFT || first == DIR_RIGHT);
    EXPECT_EQ(read_port0(), learner.joystick);
    play();
    EXPECT_EQ(learner.phase, 2);
    EXPECT_EQ(learner.followed_path, learner.scratch);
    EXPECT_EQ(moves_of(learner.scratch), std::vector<int>{first});
    LearnPath* root = learner.table->head->link_path;
    EXPECT_EQ(root->untried, (DIR_LEFT | DIR_RIGHT) & ~first);

    frame(GS_DIE);  // exploring when the life ends: nothing is removed
    EXPECT_EQ(learner.table->count, 1);
    EXPECT_EQ(learner.followed_path, &opening_path);

    // The next game's first life takes the other direction, and the empty
    // route, with nothing left to try, leaves the table.
    frame(GS_DEMO);
    level_ready(1);
    EXPECT_EQ(dir_of(learner.joystick), (DIR_LEFT | DIR_RIGHT) & ~first);
    play();
    EXPECT_EQ(learner.table->count, 0);
    EXPECT_EQ(moves_of(learner.scratch), std::vector<int>{(DIR_LEFT | DIR_RIGHT) & ~first});
}

TEST_F(Play, DecisionsAreTakenOneTileBeforeAJunctionAndCommittedPastIt) {
    // A corridor along row 24 with a way up at column 10.
    for (int x = 3; x <= 20; x++) open(x, 24);
    for (int y = 18; y < 24; y++) open(10, y);
    open(3, 24, game_ram::FOOD_DOT);  // food far to the left
    level_ready(1);
    const int first = dir_of(learner.joystick);
    play();
    ASSERT_EQ(learner.phase, 2);
    player_at(13, 24);  // moving left, the tile ahead is 12: no junction
    frame(GS_PLAY);
    EXPECT_EQ(learner.decision_pending, 0);
    player_at(12, 24);
    frame(GS_PLAY);
    player_at(11, 24);  // the tile ahead, 10, has a way up
    frame(GS_PLAY);
    EXPECT_EQ(learner.ahead_x, 10);
    EXPECT_EQ(learner.decision_pending, 1);
    EXPECT_EQ(learner.scratch->untried, DIR_UP | DIR_LEFT);  // no turning back
    EXPECT_EQ(learner.offered, DIR_UP | DIR_LEFT);
    const int decided = dir_of(learner.joystick);
    EXPECT_EQ(decided, DIR_LEFT);  // towards the food
    read_port0();
    const int stored_before = learner.table->count;
    player_at(10, 24);
    frame(GS_PLAY);
    EXPECT_EQ(learner.decision_pending, 0);
    EXPECT_EQ(moves_of(learner.scratch), (std::vector<int>{first, DIR_LEFT}));
    // Up is left to try there: the route up to the junction is stored.
    ASSERT_EQ(learner.table->count, stored_before + 1);
    const LearnPath* branch = learner.table->cursor_link->link_path;
    EXPECT_EQ(moves_of(branch), std::vector<int>{first});
    EXPECT_EQ(branch->untried, DIR_UP);
    EXPECT_EQ(branch->score, 40000 / 10 - 1 + 1000);
}

TEST_F(Play, AHumanOverridesOnlyWithOneOpenDirection) {
    for (int x = 3; x <= 20; x++) open(x, 24);
    for (int y = 18; y < 24; y++) open(10, y);
    open(3, 24, game_ram::FOOD_DOT);
    struct Case {
        const char* what;
        int human;  // active low
        int committed;
    };
    const Case cases[] = {
        {"nothing pressed", 15, DIR_LEFT},
        {"an open direction", 15 & ~DIR_UP, DIR_UP},
        {"a closed direction", 15 & ~DIR_DOWN, DIR_LEFT},
        {"two directions", 15 & ~(DIR_UP | DIR_LEFT), DIR_LEFT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        learner_state_reset();
        tape_deck_state_reset();
        tape_deck.mode = DECK_LEARN;
        level_ready(1);
        play();
        player_at(13, 24);
        frame(GS_PLAY);
        player_at(12, 24);
        frame(GS_PLAY);
        player_at(11, 24);
        frame(GS_PLAY);
        ASSERT_EQ(learner.decision_pending, 1);
        const int given = read_port0(c.human);
        EXPECT_EQ(dir_of(given), c.committed);
        player_at(10, 24);
        frame(GS_PLAY);
        EXPECT_EQ(learner.scratch->moves[1], c.committed);
        EXPECT_EQ(dir_of(learner.joystick), c.committed);
        // The stored branch keeps the direction not taken.
        EXPECT_EQ(learner.table->cursor_link->link_path->untried, (DIR_UP | DIR_LEFT) & ~c.committed);
        // No decision is open now: a pushed direction changes nothing.
        EXPECT_EQ(dir_of(read_port0(15 & ~DIR_UP)), c.committed);
    }
}

TEST_F(Play, LaterLivesFollowTheOpeningRoute) {
    level_ready(1);
    play();
    frame(GS_DIE);
    frame(GS_READY);
    EXPECT_EQ(learner.followed_path, &opening_path);
    EXPECT_EQ(dir_of(learner.joystick), DIR_RIGHT);  // starts moving right
    EXPECT_EQ(learner_replaying(), 1);
    std::vector<int> taken;
    for (int i = 0; i < 17; i++) taken.push_back(learner_next_move(15));
    std::vector<int> expected = {DIR_RIGHT, DIR_UP, DIR_UP, DIR_UP, DIR_UP};
    expected.resize(17, DIR_LEFT);
    EXPECT_EQ(taken, expected);
    EXPECT_EQ(learner.offered, 0);  // stored moves are not offered to a human
    // Then it chooses for itself, and what it commits grows from the opening.
    const int choice = learner_next_move(DIR_UP | DIR_DOWN);
    EXPECT_EQ(learner.phase, 1);
    EXPECT_EQ(learner_replaying(), 0);
    EXPECT_EQ(learner.offered, DIR_UP | DIR_DOWN);
    learner_commit(choice);
    EXPECT_EQ(learner.phase, 2);
    EXPECT_EQ(path_length(learner.scratch), 19);
    EXPECT_EQ(opening_path.untried, 0);
    EXPECT_EQ(path_length(&opening_path), 18);
}

// The score the screen shows, in its six digit cells.
void show_score(std::vector<uint8_t>& ram, int value) {
    for (int a = game_ram::SCORE_BOTTOM; a <= game_ram::SCORE_TOP; a++, value /= 10)
        ram[a] = static_cast<uint8_t>(value % 10);
}

// A route is scored by what the life that walked it gained and lost: the
// first life of the next game replays it from a full maze, where nothing of
// the earlier lives' points is to be had.
TEST_F(Play, ALaterLifeScoresOnlyWhatItGained) {
    show_score(ram, 0);
    level_ready(1);
    play();
    show_score(ram, 1500);
    learner.penalty = 5000;  // an energizer period with too few ghosts
    EXPECT_EQ(learner_score(), 1500 + 40000 - 5000);
    frame(GS_DIE);
    next_life();
    EXPECT_EQ(learner_score(), 40000) << "nothing gained yet in this life";
    show_score(ram, 1800);
    EXPECT_EQ(learner_score(), 300 + 40000);
}

// Every life after the first begins with the same opening route: the
// junction it reaches with the same moves is stored once, not once a life.
TEST_F(Play, AJunctionReachedByTheSameMovesIsStoredOnce) {
    level_ready(1);
    play();
    frame(GS_DIE);
    const int stored = learner.table->count;
    for (int life = 0; life < 3; life++) {
        SCOPED_TRACE("life " + std::to_string(life + 2));
        next_life();
        for (int i = 0; i < 17; i++) learner_next_move(15);  // the opening route
        learner_commit(learner_next_move(DIR_UP));           // where it ends, one way on
        learner_next_move(DIR_LEFT | DIR_RIGHT);             // then a junction with a choice
        learner_commit(DIR_LEFT);
        EXPECT_EQ(learner.table->count, stored + 1);
        frame(GS_DIE);
    }
    ASSERT_EQ(path_length(learner.table->head->link_path), 19);
    EXPECT_EQ(learner.table->head->link_path->untried, DIR_RIGHT);
    // The next game replays it and dies on the way: it is dropped, and the
    // next life that gets there stores it anew.
    level_ready(1);
    play();
    frame(GS_DIE);
    EXPECT_EQ(learner.table->count, stored);
    next_life();
    for (int i = 0; i < 17; i++) learner_next_move(15);
    learner_commit(learner_next_move(DIR_UP));
    learner_next_move(DIR_LEFT | DIR_RIGHT);
    learner_commit(DIR_LEFT);
    EXPECT_EQ(learner.table->count, stored + 1);
}

// A level cleared in a later life was not won by that life's route alone:
// the winning table is left as it was.
TEST_F(Play, OnlyAClearInTheFirstLifeGoesToTheWinningTable) {
    level_ready(1);
    play();
    frame(GS_DIE);
    next_life();
    frame(GS_WIN);
    EXPECT_EQ(learner.table_wins, 0);
    EXPECT_EQ(learner.life, 2);
    learner_shutdown();
    EXPECT_FALSE(std::filesystem::exists("pacman.B01"));
    EXPECT_TRUE(std::filesystem::exists("pacman.E01"));
}

// A table of level 1 with the routes given, written as the learner's file.
void write_table(const char* name, const std::vector<LearnPath*>& paths, bool keep_root) {
    LearnTable* t = table_new();
    table_add_dip(t, port_read_value(2));
    LearnPath* root = t->head->link_path;
    for (LearnPath* p : paths) table_insert(t, p);
    if (!keep_root) {
        table_remove(t, root);
        path_free(root);
    }
    ASSERT_EQ(table_save(t, name), 1);
    table_free(t);
}

// Files of older runs can hold the same route more than once. A copy that
// is replayed into a death goes; its twin stays, and still keeps the same
// junction from being stored again, while another junction is stored.
TEST_F(Play, ATwinLeftByAnOlderFileStillCountsWhenItsCopyIsDropped) {
    write_table(
        "pacman.E01",
        {make_path({DIR_LEFT, DIR_UP}, 2000, DIR_DOWN), make_path({DIR_LEFT, DIR_UP}, 1990, DIR_DOWN)},
        false);
    level_ready(1);
    ASSERT_EQ(learner.table->count, 2);
    const LearnPath* twin = learner.table->tail->link_path;
    play();
    EXPECT_EQ(learner_next_move(15), DIR_UP);
    frame(GS_DIE);
    ASSERT_EQ(learner.table->count, 1);
    EXPECT_EQ(learner.table->head->link_path, twin);

    next_life();
    // A life that has walked Left, Up and passes a junction with Up and
    // Down open, and one that has walked Left, Down.
    for (int second : {DIR_UP, DIR_DOWN}) {
        SCOPED_TRACE(second == DIR_UP ? "Left, Up" : "Left, Down");
        learner.phase = 2;
        learner.followed_path = learner.scratch;
        learner.scratch->cursor = 0;
        learner.scratch->moves[0] = 0;
        path_append(learner.scratch, DIR_LEFT);
        path_append(learner.scratch, second);
        learner.scratch->untried = DIR_UP | DIR_DOWN;
        learner_commit(DIR_UP);
    }
    ASSERT_EQ(learner.table->count, 2);
    EXPECT_EQ(moves_of(learner.table->cursor_link->link_path), (std::vector<int>{DIR_LEFT, DIR_DOWN}));
}

TEST_F(Play, ADeathWhileReplayingDropsThatRoute) {
    write_table("pacman.E01", {make_path({DIR_LEFT, DIR_UP, DIR_UP}, 2000, DIR_DOWN)}, true);
    level_ready(1);
    ASSERT_EQ(learner.table->count, 2);
    EXPECT_EQ(dir_of(learner.joystick), DIR_LEFT);
    play();
    EXPECT_EQ(learner.phase, 0);
    EXPECT_EQ(learner_next_move(15), DIR_UP);  // one junction further
    frame(GS_DIE);
    EXPECT_EQ(learner.table->count, 1);
    EXPECT_EQ(learner.table->head->link_path->score, 0);
    learner_shutdown();
    LearnTable* back = table_load("pacman.E01");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->count, 1);
    table_free(back);
}

TEST_F(Play, StoppingWhileExploringStoresTheWalkedRouteWithNothingLeftToTry) {
    // The last decision committed, or chosen for the junction ahead and not
    // yet committed: either way the walked route is stored with nothing left
    // to try.
    for (bool committed : {true, false}) {
        SCOPED_TRACE(committed ? "committed" : "chosen only");
        learner_state_reset();
        tape_deck_state_reset();
        tape_deck.mode = DECK_LEARN;
        std::remove("pacman.E01");
        level_ready(1);
        const int first = dir_of(learner.joystick);
        play();
        if (committed) {
            EXPECT_EQ(learner_next_move(DIR_UP), DIR_UP);  // a junction without other choices
            learner_commit(DIR_UP);
        } else {
            learner_next_move(DIR_UP | DIR_DOWN);
        }
        learner_shutdown();
        EXPECT_EQ(learner.scratch, nullptr);
        EXPECT_EQ(learner.table, nullptr);
        EXPECT_NE(log_text().find("MAZEREC: SHUTDOWN\n"), std::string::npos);
        LearnTable* back = table_load("pacman.E01");
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->count, 2);
        const LearnPath* walked = back->head->link_path;  // it beats the root's 0
        const std::vector<int> moves = committed ? std::vector<int>{first, DIR_UP} : std::vector<int>{first};
        EXPECT_EQ(moves_of(walked), moves);
        EXPECT_EQ(walked->untried, 0);
        EXPECT_EQ(walked->score, 4000 - static_cast<int>(moves.size()) + 1000);
        table_free(back);
    }
}

TEST_F(Play, EveryGameOverWritesTheTableInUseAndKeepsIt) {
    level_ready(1);
    play();
    learner_next_move(DIR_UP | DIR_DOWN);  // a junction with two ways
    learner_commit(DIR_UP);                // Down is left there: a stored route
    ASSERT_EQ(learner.table->count, 2);
    frame(GS_DIE);
    EXPECT_TRUE(file_bytes("pacman.E01").empty()) << "a death alone writes nothing";
    frame(GS_DEMO);  // game over
    LearnTable* back = table_load("pacman.E01");
    ASSERT_NE(back, nullptr) << "a run killed now keeps this game";
    EXPECT_EQ(back->count, 2);
    EXPECT_EQ(scores_of(back), scores_of(learner.table));
    table_free(back);
    ASSERT_NE(learner.table, nullptr) << "the table stays in use";
    EXPECT_EQ(learner.table_level, 1);
}

TEST_F(Play, GhostAndFruitPenalties) {
    level_ready(1);
    frame(GS_READY);
    EXPECT_EQ(learner.penalty, 0);
    play();
    // Two or three ghosts in one energizer period cost 5000, four nothing.
    const int eaten_in_period[] = {2, 3, 4};
    const int penalty_after[] = {5000, 10000, 10000};
    for (int i = 0; i < 3; i++) {
        ram[game_ram::ENERGIZED] = 1;
        ram[game_ram::GHOSTS_EATEN] = 0;
        tape_deck.energized = 0;
        frame(GS_PLAY);
        tape_deck.energized = 1;
        for (int n = 1; n <= eaten_in_period[i]; n++) {
            ram[game_ram::GHOSTS_EATEN] = static_cast<uint8_t>(n);
            frame(GS_PLAY);
        }
        EXPECT_EQ(learner.ghost_count, eaten_in_period[i]);
        ram[game_ram::ENERGIZED] = 0;
        frame(GS_PLAY);  // the deck still saw the energizer
        tape_deck.energized = 0;
        frame(GS_PLAY);
        EXPECT_EQ(learner.ghost_count, -1);
        EXPECT_EQ(learner.penalty, penalty_after[i]);
    }
    EXPECT_EQ(learner_score(), 40000 - 10000);
    learner_store_branch();
    EXPECT_EQ(learner.table->cursor_link->link_path->score, 3000 - 1 + 1000);

    // A fruit that leaves uneaten costs 5000; an eaten one nothing.
    ram[game_ram::SPRITE_POSITIONS + game_ram::FRUIT_SLOT_OFFSET] = 100;
    ram[game_ram::SPRITE_POSITIONS + game_ram::FRUIT_SLOT_OFFSET + 1] = 100;
    frame(GS_PLAY);
    EXPECT_EQ(learner.fruit_showing, 1);
    ram[game_ram::SPRITE_POSITIONS + game_ram::FRUIT_SLOT_OFFSET] = game_ram::FRUIT_PARKED_X;
    ram[game_ram::SPRITE_POSITIONS + game_ram::FRUIT_SLOT_OFFSET + 1] = game_ram::FRUIT_PARKED_Y;
    frame(GS_PLAY);
    EXPECT_EQ(learner.penalty, 15000);
    EXPECT_EQ(learner.fruit_showing, 0);
    ram[game_ram::SPRITE_POSITIONS + game_ram::FRUIT_SLOT_OFFSET] = 100;
    frame(GS_PLAY);
    ram[game_ram::FRUIT_BONUS_CELL] = game_ram::FRUIT_BONUS_TILE;
    frame(GS_PLAY);
    EXPECT_EQ(learner.fruit_eaten, 1);
    ram[game_ram::FRUIT_BONUS_CELL] = 0x40;
    ram[game_ram::SPRITE_POSITIONS + game_ram::FRUIT_SLOT_OFFSET] = game_ram::FRUIT_PARKED_X;
    frame(GS_PLAY);
    EXPECT_EQ(learner.penalty, 15000);
    EXPECT_EQ(learner.fruit_eaten, 0);
    const std::string text = log_text();
    EXPECT_NE(text.find("MAZEREC: PENALTY-GHOSTS.\n"), std::string::npos);
    EXPECT_NE(text.find("MAZEREC: PENALTY-FRUIT.\n"), std::string::npos);
    EXPECT_NE(text.find("MAZEREC: FRUIT-EATEN.\n"), std::string::npos);

    tape_deck.level_starting = 1;  // a new level starts with no penalty
    learner_penalties();
    EXPECT_EQ(learner.penalty, 0);
}

// A ghost whose eyes are still going home when an energizer is eaten cannot
// be eaten in that period: the period is charged when it begins, so that a
// route stored on the way through it already carries the cost, and it is
// charged only once. A ghost eaten in the period going home as eyes, or a
// period that begins with all four ghosts there, costs nothing early.
TEST_F(Play, AnEnergizerPeriodThatCannotReachFourGhostsIsChargedWhenItBegins) {
    level_ready(1);
    play();
    auto eyes = [&](int ghost, bool home) { ram[game_ram::GHOST_EYES + ghost] = home ? 1 : 0; };
    auto energizer = [&] {  // eaten: the game resets its count, the deck sees it at the next call
        ram[game_ram::ENERGIZED] = 1;
        ram[game_ram::GHOSTS_EATEN] = 0;
        frame(GS_PLAY);
        tape_deck.energized = 1;
        frame(GS_PLAY);
    };
    auto eat = [&](int n) {
        ram[game_ram::GHOSTS_EATEN] = static_cast<uint8_t>(n);
        frame(GS_PLAY);
    };
    auto period_ends = [&] {
        ram[game_ram::ENERGIZED] = 0;
        frame(GS_PLAY);
        tape_deck.energized = 0;
        frame(GS_PLAY);
        EXPECT_EQ(learner.ghost_count, -1);
    };

    // All four there; one eaten goes home as eyes during the period; four.
    energizer();
    eat(1);
    eyes(3, true);
    EXPECT_EQ(learner.penalty, 0);
    eat(2), eat(3), eat(4);
    period_ends();
    EXPECT_EQ(learner.penalty, 0);

    // The next energizer while ghost 3's eyes are on their way home.
    energizer();
    EXPECT_EQ(learner.penalty, 5000);
    learner_store_branch();  // a junction passed in the period
    EXPECT_EQ(learner.table->cursor_link->link_path->score, (40000 - 5000) / 10 - 1 + 1000);
    eyes(3, false);  // back in the house, not edible again
    eat(1), eat(2), eat(3);
    period_ends();
    EXPECT_EQ(learner.penalty, 5000);

    // An energizer eaten while one works begins a new period at once: ghost
    // 1, eaten in the first, is still eyes.
    energizer();
    eat(1);
    eyes(1, true);
    EXPECT_EQ(learner.penalty, 5000);
    ram[game_ram::GHOSTS_EATEN] = 0;
    frame(GS_PLAY);
    EXPECT_EQ(learner.penalty, 15000) << "the first period with one ghost, the second short of ghost 1";
    eat(1), eat(2), eat(3);
    period_ends();
    EXPECT_EQ(learner.penalty, 15000);

    // A period first seen after a ghost was eaten in it: those eyes may be
    // its own, nothing is charged before it ends.
    eyes(1, true);
    ram[game_ram::ENERGIZED] = 1;
    ram[game_ram::GHOSTS_EATEN] = 1;
    tape_deck.energized = 1;
    frame(GS_PLAY);
    EXPECT_EQ(learner.ghost_count, 1);
    EXPECT_EQ(learner.penalty, 15000);
}

// A level cleared while a stored route is still being replayed: the route
// goes to the winning table, leaves the exploration table, and nothing is
// used after it was released (the sanitizer build watches this).
TEST_F(Play, ALevelClearedWhileReplayingMovesTheRouteToTheWinningTable) {
    write_table("pacman.E01", {make_path({DIR_LEFT, DIR_UP, DIR_UP, DIR_LEFT}, 3000, DIR_DOWN)}, false);
    for (int replayed : {0, 1}) {
        SCOPED_TRACE(replayed ? "end of the route reached" : "still replaying");
        level_ready(1);
        play();
        learner_next_move(15);
        if (replayed) {
            learner_next_move(15);
            learner_next_move(15);
            learner_next_move(DIR_DOWN | DIR_UP);
            EXPECT_EQ(learner.phase, 1);
        }
        score(1230);
        frame(GS_WIN);
        EXPECT_EQ(learner.table_wins, 1);
        EXPECT_EQ(learner.followed_path, &opening_path);
        EXPECT_EQ(learner.phase, 0);
        LearnTable* explored = table_load("pacman.E01");
        ASSERT_NE(explored, nullptr);
        // Replayed to the clear without reaching its end: dropped. Reached
        // its end: kept, with its untried direction.
        EXPECT_EQ(explored->count, replayed ? 1 : 0);
        table_free(explored);
        // A new winning table: the route, and below it the empty route every
        // new table begins with.
        ASSERT_EQ(learner.table->count, 2);
        const LearnPath* route = learner.table->cursor_link->link_path;
        EXPECT_EQ(learner.table->head->link_path, route);
        EXPECT_EQ(path_length(learner.table->tail->link_path), 0);
        EXPECT_EQ(learner.table->tail->link_path->untried, DIR_LEFT | DIR_RIGHT);
        const std::vector<int> walked = replayed ? std::vector<int>{DIR_LEFT, DIR_UP, DIR_UP, DIR_LEFT}
                                                 : std::vector<int>{DIR_LEFT, DIR_UP};
        EXPECT_EQ(moves_of(route), walked);
        EXPECT_EQ(route->score, (1230 + 40000) / 10 - static_cast<int>(walked.size()) + 1000);
        learner_shutdown();
        ASSERT_NE(file_bytes("pacman.B01").size(), 0u);
        std::remove("pacman.B01");
        learner_state_reset();
        tape_deck_state_reset();
        tape_deck.mode = DECK_LEARN;
        if (!replayed)
            write_table("pacman.E01", {make_path({DIR_LEFT, DIR_UP, DIR_UP, DIR_LEFT}, 3000, DIR_DOWN)},
                        false);
    }
}

TEST_F(Play, AnExhaustedTableStartsExploringAfresh) {
    write_table("pacman.E01", {}, false);  // no routes left at all
    level_ready(1);
    ASSERT_NE(learner.table, nullptr);
    EXPECT_EQ(learner.table->count, 1);
    EXPECT_EQ(learner.phase, 1);
    EXPECT_EQ(learner.offered, DIR_LEFT | DIR_RIGHT);
    EXPECT_EQ(tape_deck.stop_requested, 0);
    ASSERT_EQ(learner.table->dip_count, 1);
    EXPECT_EQ(log_text().find("NO RECENT"), std::string::npos);
}

TEST_F(Play, ModeBNeedsAWinningTable) {
    tape_deck.mode = DECK_LEARN_WINS;
    level_ready(1);
    EXPECT_EQ(tape_deck.stop_requested, 1);
    EXPECT_EQ(learner.table, nullptr);
    learner_shutdown();
    EXPECT_TRUE(file_bytes("pacman.B01").empty());
    EXPECT_TRUE(file_bytes("pacman.E01").empty());

    // An emptied winning table is no table either.
    write_table("pacman.B01", {}, false);
    learner_state_reset();
    tape_deck_state_reset();
    tape_deck.mode = DECK_LEARN_WINS;
    level_ready(1);
    EXPECT_EQ(tape_deck.stop_requested, 1);
}

TEST_F(Play, ModeBReplaysAndExtendsTheWinningRoute) {
    write_table("pacman.B01", {make_path({DIR_RIGHT, DIR_UP}, 5000, DIR_LEFT)}, false);
    tape_deck.mode = DECK_LEARN_WINS;
    level_ready(1);
    ASSERT_EQ(tape_deck.stop_requested, 0);
    EXPECT_EQ(learner.table_wins, 1);
    EXPECT_EQ(dir_of(learner.joystick), DIR_RIGHT);
    play();
    EXPECT_EQ(learner_next_move(15), DIR_UP);
    EXPECT_EQ(learner_next_move(DIR_DOWN | DIR_UP), DIR_LEFT);  // the untried one, not the mask
    learner_commit(DIR_LEFT);
    EXPECT_EQ(moves_of(learner.scratch), (std::vector<int>{DIR_RIGHT, DIR_UP, DIR_LEFT}));
    score(500);
    frame(GS_WIN);  // cleared again: stays in the winning table
    EXPECT_EQ(learner.table_wins, 1);
    learner_shutdown();
    EXPECT_TRUE(file_bytes("pacman.E01").empty());
}

}  // namespace

namespace {

// Thin walls: a single wall cell between two corridors. The tile beyond the
// corner is no junction, and a corner reached straight from the start is
// decided on the corner itself.
TEST_F(Play, ACornerNextToTheStartIsDecidedOnTheCornerNotBeyondTheWall) {
    for (int x = 12; x <= 15; x++) open(x, 24);  // the start row ends at 15: a wall at 16
    for (int x = 17; x <= 20; x++) open(x, 24);  // another corridor beyond the wall
    for (int x = 14; x <= 18; x++) open(x, 22);  // a corridor above both
    open(15, 23);
    open(16, 23);  // above the wall cell
    open(15, 25);
    // A stored route: Right from the start, and up or down at the corner.
    write_table("pacman.E01", {make_path({DIR_RIGHT}, 2000, DIR_UP | DIR_DOWN)}, true);
    level_ready(1);
    EXPECT_EQ(dir_of(learner.joystick), DIR_RIGHT);
    play();
    player_at(15, 24);  // the corner: right of it the wall
    frame(GS_PLAY);
    EXPECT_EQ(learner.decision_pending, 1);
    EXPECT_EQ(learner.ahead_x, 15);
    EXPECT_EQ(learner.offered, DIR_UP | DIR_DOWN);
    const int turn = dir_of(learner.joystick);
    EXPECT_TRUE(turn == DIR_UP || turn == DIR_DOWN);
    read_port0();
    player_at(15, 23);  // went up: committed, and the corner's other way stored
    frame(GS_PLAY);
    EXPECT_EQ(learner.decision_pending, 1);  // (15, 22) ahead: a junction
    EXPECT_EQ(learner.scratch->moves[1], turn);

    // Arriving at a corner that was decided one tile before: no decision
    // for the wall beyond it.
    learner_state_reset();
    tape_deck_state_reset();
    tape_deck.mode = DECK_LEARN;
    walls();
    for (int x = 10; x <= 15; x++) open(x, 24);
    for (int x = 17; x <= 20; x++) open(x, 24);
    open(15, 23);
    open(16, 23);
    level_ready(2);
    play();
    player_at(13, 24);
    frame(GS_PLAY);
    player_at(14, 24);  // moving right, the corner (15, 24) ahead
    frame(GS_PLAY);
    ASSERT_EQ(learner.decision_pending, 1);
    EXPECT_EQ(learner.offered, DIR_UP);
    read_port0();
    player_at(15, 24);
    frame(GS_PLAY);
    EXPECT_EQ(learner.decision_pending, 0);
    EXPECT_EQ(learner.ahead_x, 16);
}

// Moving down a corridor towards a side way: the junction offers Down and
// the side, never the way back up.
TEST_F(Play, MovingDownAJunctionOffersOnAndTheSideButNotBack) {
    for (int y = 10; y <= 20; y++) open(10, y);
    open(11, 15);
    open(12, 15);
    level_ready(1);
    play();
    ASSERT_EQ(learner.phase, 2);
    player_at(10, 13);  // a jump from the start: no junction decided
    frame(GS_PLAY);
    ASSERT_EQ(learner.decision_pending, 0);
    player_at(10, 14);  // moving down, (10, 15) ahead
    frame(GS_PLAY);
    EXPECT_EQ(learner.ahead_y, 15);
    ASSERT_EQ(learner.decision_pending, 1);
    EXPECT_EQ(learner.offered, DIR_DOWN | DIR_RIGHT);
    EXPECT_EQ(learner.scratch->untried, DIR_DOWN | DIR_RIGHT);
}

// At the end of a stored route whose untried set holds one direction, that
// direction is taken and offered whatever the open directions and the seed.
TEST_F(Play, TheEndOfAStoredRouteTakesItsOneUntriedDirectionOnEverySeed) {
    for (uint32_t seed = 1; seed <= 16; seed++) {
        SCOPED_TRACE(seed);
        learner_state_reset();
        tape_deck_state_reset();
        tape_deck.mode = DECK_LEARN;
        write_table("pacman.E01", {make_path({DIR_LEFT}, 2000, DIR_UP)}, false);
        level_ready(1);
        ASSERT_EQ(dir_of(learner.joystick), DIR_LEFT);
        play();
        tape_random_seed(seed);
        EXPECT_EQ(learner_next_move(DIR_UP | DIR_DOWN | DIR_RIGHT), DIR_UP);
        EXPECT_EQ(learner.offered, DIR_UP);
        learner_commit(DIR_UP);
        EXPECT_EQ(moves_of(learner.scratch), (std::vector<int>{DIR_LEFT, DIR_UP}));
        learner_shutdown();
    }
}

}  // namespace
