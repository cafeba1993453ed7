// The tape deck's finer rules: a level start that never reaches play (the
// machine is reset during "READY!"), the difficulty guard's choice of switch
// entries, and the learner's phase letter.
#include "tape/deck_rig.h"

#include "platform/keys.h"
#include "tape/learner.h"

namespace {

using rig::Cell;
using rig::read_file;
using rig::tape_bytes;
using rig::write_file;

class DeckRules : public rig::DeckRig {
protected:
    // The key pressed once the program waits with no key held.
    void answer_with(int key) {
        fake::state.on_sleep = [key] {
            bool any = false;
            for (bool h : fake::state.held) any |= h;
            if (!any) fake::state.held[key] = true;
        };
    }
    void press(int key) {
        hold(key);
        frame();
        release_all();
    }
    // A reset: the blank screen of the first frames, then the test screen
    // and the attract mode.
    void reset_to_demo() {
        tile(game_ram::PHASE_LOST);
        frame();
        ASSERT_EQ(tape_deck.game_state, GS_UNKNOWN);
        to_demo();
    }
};

constexpr int LEFT = 0xd, NONE = 0xf;

// A reset during a level's "READY!" ends that level start: a mode armed in
// the attract mode that follows waits for the next game's first level.
TEST_F(DeckRules, AResetDuringReadyEndsTheLevelStart) {
    const std::vector<uint8_t> good = tape_bytes("02", rig::DIP_NORMAL, {0xD002, 0xE001});
    write_file("pacman.T01", good);
    for (int key : {int(DECK_KEY_R), int(DECK_KEY_A), int(DECK_KEY_L)}) {
        SCOPED_TRACE(key);
        tape_deck_state_reset();
        to_demo();
        to_start();
        to_ready();
        ASSERT_EQ(tape_deck.level_starting, 1);
        reset_to_demo();
        EXPECT_EQ(tape_deck.level_starting, 0);

        press(key);
        reads(3, LEFT);  // the attract mode reads the joystick
        frame();
        EXPECT_NE(tape_deck.mode, DECK_IDLE) << "still armed";
        EXPECT_EQ(tape_deck.tape_running, 0);
        EXPECT_EQ(tape_deck.learner_running, 0);
        EXPECT_EQ(read_file("pacman.T01"), good) << "no tape is written in the attract mode";
        tape_deck.mode = DECK_IDLE;
        learner_state_reset();
    }
}

// The road of a refused tape: Enter adopts the recorded difficulty and
// resets; A pressed again in the attract mode plays the tape at the next game.
TEST_F(DeckRules, AfterTheAlertsResetPlaybackArmedAgainStartsAtTheNextGame) {
    write_file("pacman.T01", tape_bytes("02", rig::DIP_HARD, {0xD002, 0xE001}));
    to_demo();
    press(DECK_KEY_A);
    to_start();
    answer_with(KEYCODE_ENTER);
    to_ready();
    fake::state.on_sleep = unanswered_wait;
    release_all();
    ASSERT_EQ(cpu_state.reset_requested, 1);
    ASSERT_EQ(tape_deck.mode, DECK_IDLE);
    set_ports(0xff, 0xff, rig::DIP_HARD);  // the adopted switch, after the reset
    reset_to_demo();

    press(DECK_KEY_A);
    reads(2, NONE);
    frame();
    EXPECT_EQ(tape_deck.mode, DECK_PLAYBACK);
    EXPECT_EQ(tape_deck.tape_running, 0) << "waits for the next level start";
    to_start();
    to_ready();
    EXPECT_EQ(tape_deck.tape_running, 1);
    EXPECT_EQ(indicator(), (Cell{'A', 5}));
    EXPECT_EQ(reads(1, NONE) & 0x0f, LEFT);
}

// Enter changes every live difficulty entry of port 2, to the recorded bits
// it owns, and nothing else.
TEST_F(DeckRules, EnterSetsEveryLiveDifficultyEntryOfPortTwoOnly) {
    struct Row {
        int port;
        uint8_t owned;
        bool inert;
        uint8_t after;  // base_value after Enter with recorded 0x2a (before: 0x55 & owned)
    };
    const Row rows[] = {
        {2, 0x40, false, 0x00}, {2, 0xc0, false, 0x00}, {2, 0x60, false, 0x20}, {2, 0x40, true, 0x40},
        {2, 0x03, false, 0x01}, {1, 0x40, false, 0x40}, {3, 0x40, false, 0x40},
    };
    std::vector<InputPort> table;
    std::vector<size_t> at;
    for (int port = 0; port < 4; ++port) {
        InputPort start{};
        start.kind = PORT_START;
        table.push_back(start);
        for (const Row& r : rows)
            if (r.port == port) {
                InputPort e{};
                e.kind = IPK_DIP_NAME | (r.inert ? IPF_INERT : 0);
                e.owned_bits = r.owned;
                e.base_value = static_cast<uint8_t>(0x55 & r.owned);
                at.push_back(table.size());
                table.push_back(e);
            }
    }
    InputPort end{};
    end.kind = PORT_LIST_END;
    table.push_back(end);
    machine.input_ports = table.data();

    set_ports(0xff, 0xff, 0x40);
    answer_with(KEYCODE_ENTER);
    EXPECT_EQ(tape_dip_check(0x2a), 0);
    // `at` follows the table's order: rows sorted by port.
    size_t i = 0;
    for (int port = 0; port < 4; ++port)
        for (const Row& r : rows)
            if (r.port == port) {
                EXPECT_EQ(table[at[i]].base_value, r.after)
                    << "port " << r.port << " owned " << int(r.owned) << (r.inert ? " inert" : "");
                ++i;
            }
    EXPECT_EQ(cpu_state.reset_requested, 1);
}

// The learner's phase letter at x 208: "P" (5) while it replays, "E" (9) while
// it chooses, only in DECK_LEARN and only during play.
TEST_F(DeckRules, ThePhaseLetterShowsOnlyWhileTheLearnerPlaysInModeL) {
    struct Case {
        int mode;
        int state_tile;
        int phase;
        Cell want;
    };
    const Case cases[] = {
        {DECK_LEARN, game_ram::PHASE_PLAY, 0, {'P', 5}},
        {DECK_LEARN, game_ram::PHASE_PLAY, 2, {'E', 9}},
        {DECK_LEARN_WINS, game_ram::PHASE_PLAY, 0, {-1, 0}},
        {DECK_LEARN, game_ram::PHASE_READY, 0, {-1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.state_tile << " " << c.phase);
        tape_deck_state_reset();
        learner_state_reset();
        tape_deck.mode = c.mode;
        tape_deck.learner_running = 1;
        tape_deck.game_state = tape_deck.previous_state =
            c.state_tile == game_ram::PHASE_PLAY ? GS_PLAY : GS_READY;
        tile(c.state_tile);
        learner.phase = c.phase;
        learner.begun = 0;
        // A player far to the right: the learner has no junction to decide.
        ram[game_ram::SPRITE_POSITIONS + 10] = 0;
        frame();
        clear_screen();
        for (int x = 0; x < 8; ++x) screen->rows[0][208 + x] = 0x55;
        frame();
        EXPECT_EQ(indicator(), (Cell{c.mode == DECK_LEARN ? 'L' : 'B', 5}));
        if (c.want.code < 0) {
            for (int x = 0; x < 8; ++x) EXPECT_EQ(screen->rows[0][208 + x], 0x55) << "not drawn";
        } else {
            EXPECT_EQ(cell(208), c.want);
        }
        tape_deck.learner_running = 0;
        tape_deck.mode = DECK_IDLE;
    }
}

}  // namespace
