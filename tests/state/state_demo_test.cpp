// Save states on the demo game in this process: going on from a restored
// state is exactly going on from where it was captured (RAM, video RAM, the
// picture, the sound), at ordinary moments and in the middle of the game's
// special phases.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "demo/demo_autopilot.h"
#include "demo/demo_run.h"
#include "base/descriptors.h"
#include "cpu/cpu.h"
#include "frontend/run_loop.h"
#include "input/input_ports.h"
#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "state/rewind.h"
#include "state/slots.h"
#include "state/state.h"
#include "tape/deck.h"
#include "support/full_disk.h"
#include "support/process.h"

namespace fs = std::filesystem;
using DemoRun = demo::Run;

namespace {

// The scripted game as the in-process run plays it.
std::string game_script() {
    return demo::game_part(proc::slurp((fs::path(MAZEREC_SOURCE_DIR) / "demo" / "demo-keys.txt").string()));
}

std::vector<uint8_t> picture() {
    const Bitmap* s = machine.screen;
    return std::vector<uint8_t>(s->pixels, s->pixels + static_cast<size_t>(s->width) * s->height);
}

struct Outcome {
    long frame = 0;
    std::vector<uint8_t> ram, picture;
};

// Runs until the run loop's frame count is `last`.
Outcome run_to(DemoRun& run, long last) {
    while (run_state.frames_run < last)
        if (!run.frame()) break;
    return {run_state.frames_run, run.ram(), picture()};
}

// The sound samples of a WAV file, past the 44-byte header.
std::string samples(const fs::path& wav) {
    const std::string all = proc::slurp(wav.string());
    return all.size() > 44 ? all.substr(44) : std::string();
}

// As the program does after loading a state at start-up: the script goes
// on at the state's frame.
void continue_script_at(long frame) {
    headless_start_at_frame(frame);
    const PlatformBackend* b = platform_backend();
    if (b && b->frame_tick) b->frame_tick(frame);
}

class StateDemo : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/mazerec-state-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

// A moment of the scripted game (or of a set-up on top of it) to save at.
struct Moment {
    const char* name;
    std::function<bool(DemoRun&)> reach;  // runs the game to the moment; false when it never came
    long after;                           // frames to go on from there
};

bool ordinary(DemoRun& r) {
    return r.until([](const DemoRun&) { return run_state.frames_run >= 1000; }, 1100);
}
bool energized(DemoRun& r) {
    return r.until(
               [](const DemoRun& x) {
                   return x.peek(demo::ENERGIZED) != 0 && x.peek(demo::VAR_MODE) == demo::MODE_PLAY;
               },
               3600) &&
           r.until([](const DemoRun&) { return true; }, 20);
}
bool dying(DemoRun& r) {
    if (!r.until([](const DemoRun& x) { return x.peek(demo::VAR_MODE) == demo::MODE_PLAY; }, 1000))
        return false;
    for (int i = 0; i < 30; ++i) r.frame();
    // a ghost on the player
    r.poke(demo::ghost_actor(1) + 15, 0);
    r.poke(demo::ghost_actor(1), r.peek(demo::PLAYER));
    r.poke(demo::ghost_actor(1) + 1, r.peek(demo::PLAYER + 1));
    return r.until([](const DemoRun& x) { return x.peek(demo::DYING) != 0; }, 30) &&
           r.until([](const DemoRun&) { return true; }, 10);
}
bool level_flash(DemoRun& r) {
    if (!r.until([](const DemoRun& x) { return x.peek(demo::VAR_MODE) == demo::MODE_PLAY; }, 1000))
        return false;
    r.poke(demo::VAR_FOOD_LEFT, 1);  // the next dot is the last
    r.poke(demo::VAR_FOOD_LEFT + 1, 0);
    return r.until([](const DemoRun& x) { return x.peek(demo::FLASH_CELL) == 0x1f; }, 600);
}

}  // namespace

TEST_F(StateDemo, GoingOnFromARestoredStateInAFreshMachineIsGoingOnFromWhereItWasSaved) {
    const Moment moments[] = {
        {"frame 1000", ordinary, 1000},
        {"energizer", energized, 400},
        {"death", dying, 400},
        {"level-clear flash", level_flash, 400},
    };
    const std::string script = game_script();
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.name);
        const fs::path wav_a = dir_ / "a.wav", wav_b = dir_ / "b.wav";
        std::vector<uint8_t> state;
        Outcome first;
        long saved_at = 0;
        {
            DemoRun a(script, {"-wav", wav_a.string()});
            ASSERT_TRUE(a.ok());
            ASSERT_TRUE(m.reach(a)) << "the moment never came";
            saved_at = run_state.frames_run;
            ASSERT_GT(state_capture(state), 0u);
            EXPECT_NE(cpu_state.context[0].regs.pending_irq, INT_NONE)
                << "between two frames the frame's interrupt is pending: the state carries it";
            first = run_to(a, saved_at + m.after);
        }
        Outcome second;
        {
            DemoRun b(script, {"-wav", wav_b.string()});
            ASSERT_TRUE(b.ok());
            std::string why;
            ASSERT_TRUE(state_restore(state.data(), state.size(), why)) << why;
            EXPECT_EQ(run_state.frames_run, saved_at) << "the frame number goes on from the state's";
            continue_script_at(saved_at);
            second = run_to(b, saved_at + m.after);
        }
        EXPECT_EQ(second.frame, first.frame);
        EXPECT_TRUE(second.ram == first.ram) << "RAM and video RAM";
        EXPECT_TRUE(second.picture == first.picture) << "the picture";
        const std::string sa = samples(wav_a), sb = samples(wav_b);
        ASSERT_FALSE(sb.empty());
        ASSERT_LE(sb.size(), sa.size());
        EXPECT_EQ(sb.size(), static_cast<size_t>(m.after) * 735 * 4) << "one frame of sound per frame";
        const std::string tail = sa.substr(sa.size() - sb.size());
        size_t differ = 0;
        while (differ < sb.size() && tail[differ] == sb[differ]) ++differ;
        EXPECT_EQ(differ, sb.size()) << "the sound, sample for sample (first difference at byte " << differ
                                     << ")";
    }
}

namespace {

// Where a section's header lies in a state: its tag, then u16 version and
// u32 length, then its body.
size_t section_at(const std::vector<uint8_t>& s, const char* tag) {
    for (size_t i = 0; i + 10 <= s.size(); ++i)
        if (std::memcmp(s.data() + i, tag, 4) == 0) return i;
    return std::string::npos;
}

// The picture as a caller that does not draw frames sees it: painted on
// demand from the machine as it is.
std::vector<uint8_t> painted() {
    machine.board->video_paint(machine.screen);
    return picture();
}

}  // namespace

// The frames where an energizer begins or ends are the ones whose picture
// moves a sprite by a pixel against the next frame's: the drawing path's
// values of the frame drawn must come back with the state.
TEST_F(StateDemo, ARestoredStatePaintsExactlyThePictureOfItsMoment) {
    struct Moment {
        long frame;
        std::vector<uint8_t> state, picture;
    };
    std::vector<Moment> moments;
    const std::string script = game_script();
    {
        DemoRun a(script);
        ASSERT_TRUE(a.ok());
        bool was = false;
        while (moments.size() < 4 && run_state.frames_run < 8000 && a.frame()) {
            const bool now = a.peek(demo::ENERGIZED) != 0;
            if (now != was || run_state.frames_run == 1000) {
                Moment m{run_state.frames_run, {}, picture()};
                state_capture(m.state);
                moments.push_back(std::move(m));
            }
            was = now;
        }
    }
    ASSERT_GE(moments.size(), 3u) << "the scripted game eats an energizer and outlives it";
    for (const Moment& m : moments) {
        SCOPED_TRACE("frame " + std::to_string(m.frame));
        DemoRun b(script);
        ASSERT_TRUE(b.ok());
        std::string why;
        ASSERT_TRUE(state_restore(m.state.data(), m.state.size(), why)) << why;
        EXPECT_TRUE(painted() == m.picture);
    }

    // A state of the board section's first layout is still read (its drawn
    // slots taken from the next frame's); one of an unknown layout is refused.
    std::vector<uint8_t> old = moments.front().state;
    const size_t bord = section_at(old, "BORD");
    ASSERT_NE(bord, std::string::npos);
    ASSERT_EQ(old[bord + 4], 2);
    old[bord + 4] = 1;
    old[bord + 6] = 3;
    old.erase(old.begin() + static_cast<long>(bord) + 10 + 3, old.begin() + static_cast<long>(bord) + 10 + 5);
    DemoRun c(script);
    ASSERT_TRUE(c.ok());
    std::string why;
    EXPECT_TRUE(state_restore(old.data(), old.size(), why)) << why;
    std::vector<uint8_t> later = moments.front().state;
    later[bord + 4] = 3;
    EXPECT_FALSE(state_restore(later.data(), later.size(), why));
    EXPECT_EQ(why, "its board section is of version 3");
}

TEST_F(StateDemo, AThousandCapturesAndRestoresInARowChangeNothing) {
    const std::string script = game_script();
    Outcome plain, restored;
    {
        DemoRun a(script);
        ASSERT_TRUE(a.ok());
        plain = run_to(a, 1500);
    }
    {
        DemoRun b(script);
        ASSERT_TRUE(b.ok());
        ASSERT_TRUE(b.until([](const DemoRun&) { return run_state.frames_run >= 500; }, 600));
        std::vector<uint8_t> state;
        std::string why;
        for (int i = 0; i < 1000; ++i) {
            state_capture(state);
            ASSERT_TRUE(state_restore(state.data(), state.size(), why)) << why;
            ASSERT_TRUE(b.frame());
        }
        restored = run_to(b, 1500);
    }
    EXPECT_EQ(restored.frame, plain.frame);
    EXPECT_TRUE(restored.ram == plain.ram);
    EXPECT_TRUE(restored.picture == plain.picture);
}

TEST_F(StateDemo, RestoringAnEarlierStateTakesTheGameBack) {
    DemoRun run(game_script());
    ASSERT_TRUE(run.ok());
    ASSERT_TRUE(run.until([](const DemoRun& x) { return x.peek(demo::VAR_MODE) == demo::MODE_PLAY; }, 1000));
    std::vector<uint8_t> early;
    state_capture(early);
    const std::vector<uint8_t> ram = run.ram();
    const long frame = run_state.frames_run;
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(run.frame());
    ASSERT_FALSE(run.ram() == ram);
    std::string why;
    ASSERT_TRUE(state_restore(early.data(), early.size(), why)) << why;
    EXPECT_TRUE(run.ram() == ram);
    EXPECT_EQ(run_state.frames_run, frame);
}

TEST_F(StateDemo, AStateThatIsNotWholeOrNotOursIsRefusedWithItsReasonAndTheGameGoesOn) {
    DemoRun run(game_script());
    ASSERT_TRUE(run.ok());
    ASSERT_TRUE(run.until([](const DemoRun&) { return run_state.frames_run >= 600; }, 700));
    std::vector<uint8_t> good;
    state_capture(good);
    // where the header's fields lie: magic, version, name length + "pacman", ROM count, first ROM name
    const size_t name_at = 9 + 2 + 1, roms_at = name_at + 6,
                 first_crc_at = roms_at + 1 + 1 + good[roms_at + 1];
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> spoil;
        const char* reason;  // a part of the one-line reason
    };
    const Case cases[] = {
        {"empty", [](auto& s) { s.clear(); }, "not a save state"},
        {"foreign", [](auto& s) { std::memcpy(s.data(), "PCX-FILE!", 9); }, "not a save state"},
        {"truncated in the header", [](auto& s) { s.resize(20); }, "truncated"},
        {"truncated in a section", [](auto& s) { s.resize(s.size() - 100); }, "truncated"},
        {"over-long", [](auto& s) { s.resize(STATE_MAX_BYTES + 1, 0); }, "too long"},
        {"bytes after the last section", [](auto& s) { s.push_back(0); }, "after its last section"},
        {"another game", [&](auto& s) { s[name_at + 1] = 'X'; }, "another game (pXcman)"},
        {"other ROM files", [&](auto& s) { s[first_crc_at] ^= 1; }, "other ROM files"},
        {"a later version", [](auto& s) { s[9] = 2; }, "version 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bad = good;
        c.spoil(bad);
        const std::vector<uint8_t> ram = run.ram();
        std::string why;
        EXPECT_FALSE(state_restore(bad.data(), bad.size(), why));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        EXPECT_EQ(why.find('\n'), std::string::npos);
        EXPECT_TRUE(run.ram() == ram) << "untouched";
        ASSERT_TRUE(run.frame()) << "the game goes on";
    }
    // Every single-byte cut of a good state is refused, never taken half-way.
    for (size_t n = 0; n < good.size(); n += 97) {
        std::string why;
        EXPECT_FALSE(state_check(good.data(), n, why)) << n;
    }
}

namespace {

// A coin and the start button, nothing else: the stick is the autopilot's
// or the tape's.
const char COIN_AND_START[] = "300 3 2\n320 1 2\n";
constexpr int LEVEL_1_FRAMES = 700;  // recorded of level 1 (it is not cleared by then)

bool starting(const DemoRun&) { return tape_deck.game_state == GS_START; }

}  // namespace

TEST_F(StateDemo, ATapeRecordedFromALoadedStatePlaysBackFromThatState) {
    DemoRun run(COIN_AND_START);
    ASSERT_TRUE(run.ok());
    ASSERT_TRUE(run.until(starting, 1000)) << "the game starts";
    std::vector<uint8_t> start;
    state_capture(start);
    std::string why;
    ASSERT_TRUE(state_restore(start.data(), start.size(), why)) << why;

    // Recorded from the loaded state, the autopilot at the stick.
    tape_deck.mode = DECK_RECORD;
    for (int i = 0; i < LEVEL_1_FRAMES; ++i) {
        demo::hold_for_next_frame(run, demo::key_of(demo::autopilot(run)));
        ASSERT_TRUE(run.frame());
    }
    ASSERT_TRUE(tape_deck.tape_running) << "the level's recording began";
    const std::vector<uint8_t> recorded = run.ram();
    tape_deck_stop();
    ASSERT_TRUE(fs::exists(run.folder() / "pacman.T01")) << "the level as far as it got";

    // Played back from the same state, nobody at the stick.
    ASSERT_TRUE(state_restore(start.data(), start.size(), why)) << why;
    headless_start_at_frame(run_state.frames_run);
    tape_deck.mode = DECK_PLAYBACK;
    for (int i = 0; i < LEVEL_1_FRAMES; ++i) ASSERT_TRUE(run.frame());
    EXPECT_TRUE(tape_deck.tape_running);
    EXPECT_TRUE(run.ram() == recorded) << "the game came out the same";
}

TEST_F(StateDemo, LoadingAStateOrRewindingDuringARecordingSavesTheLevelAsFarAsItGot) {
    DemoRun run(COIN_AND_START);
    ASSERT_TRUE(run.ok());
    ASSERT_TRUE(run.until(starting, 1000));
    std::string why;
    ASSERT_TRUE(state_save_file("before.state", why)) << why;
    tape_deck.mode = DECK_RECORD;
    ASSERT_TRUE(run.until([](const DemoRun&) { return tape_deck.tape_running != 0; }, 600));
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(run.frame());
    ASSERT_FALSE(fs::exists(run.folder() / "pacman.T01"));

    ASSERT_TRUE(state_load_file("before.state", why)) << why;
    EXPECT_TRUE(fs::exists(run.folder() / "pacman.T01")) << "saved as a stop saves it";
    EXPECT_EQ(tape_deck.mode, DECK_IDLE);
    EXPECT_EQ(tape_deck.game_state, GS_START) << "the tracker is the state's";

    // A rewind stops the deck the same way.
    tape_deck.mode = DECK_RECORD;
    // (the state is from before the start button, which the script has pressed already)
    for (int i = 0; i < 3; ++i) {
        demo::hold_for_next_frame(run, 2);  // 1, the start button
        ASSERT_TRUE(run.frame());
    }
    ASSERT_TRUE(run.until([](const DemoRun&) { return tape_deck.tape_running != 0; }, 600));
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(run.frame());
    fs::remove(run.folder() / "pacman.T01");
    demo::hold_for_next_frame(run, 14);  // Backspace
    headless_state.release_at[14] = run_state.frames_run + 2;
    ASSERT_TRUE(run.frame());
    EXPECT_TRUE(rewind_state.rewinding);
    EXPECT_TRUE(fs::exists(run.folder() / "pacman.T01"));
    EXPECT_EQ(tape_deck.mode, DECK_IDLE);
}

TEST_F(StateDemo, HoldingBackspaceStepsTheGameBackAsFastAsItWentOnAndReleasingGoesOnFromThere) {
    DemoRun run(COIN_AND_START);  // nobody at the stick: the game goes the same way again
    ASSERT_TRUE(run.ok());
    // The game as it was at every frame of the last few seconds.
    std::vector<std::pair<long, std::vector<uint8_t>>> seen;
    ASSERT_TRUE(run.until(
        [&](const DemoRun& r) {
            seen.emplace_back(run_state.frames_run, r.ram());
            return run_state.frames_run >= 1400;
        },
        1500));
    const long pressed_at = run_state.frames_run;
    constexpr int HELD = 120;  // two seconds
    constexpr int BACKSPACE = 14;
    for (int i = 0; i < HELD; ++i) {
        // Down at the end of the next frame, where the run loop looks.
        demo::hold_for_next_frame(run, BACKSPACE);
        headless_state.release_at[BACKSPACE] = run_state.frames_run + 2;
        ASSERT_TRUE(run.frame());
        ASSERT_TRUE(rewind_state.rewinding);
    }
    EXPECT_GT(run_state.frames_run, pressed_at) << "the frame count goes on";
    // The game is where it was about two seconds before the press.
    const std::vector<uint8_t> now = run.ram();
    long back_to = -1;
    for (const auto& [frame, ram] : seen)
        if (ram == now) back_to = frame;
    ASSERT_NE(back_to, -1) << "an earlier moment of the game";
    EXPECT_NEAR(pressed_at - back_to, HELD, 2 * REWIND_EVERY);
    // Released: the game goes on from there as it went on then (with the
    // same input: none).
    ASSERT_TRUE(run.frame());
    EXPECT_FALSE(rewind_state.rewinding);
    std::vector<uint8_t> later;
    for (const auto& [frame, ram] : seen)
        if (frame == back_to + 1) later = ram;
    EXPECT_TRUE(run.ram() == later);
}

TEST_F(StateDemo, AStateFileThatCannotBeWrittenWholeNeverReplacesAGoodOne) {
    DemoRun run(game_script());
    ASSERT_TRUE(run.ok());
    ASSERT_TRUE(run.until([](const DemoRun&) { return run_state.frames_run >= 600; }, 700));
    std::string why;
    ASSERT_TRUE(state_save_file("pacman.S00", why)) << why;
    const std::string good = proc::slurp("pacman.S00");
    ASSERT_TRUE(run.frame());
    {
        FileSizeLimit full(1000);  // a state is a few KB
        EXPECT_FALSE(state_save_file("pacman.S00", why));
        EXPECT_FALSE(why.empty());
    }
    EXPECT_EQ(proc::slurp("pacman.S00"), good);
    // F5's message says why.
    {
        FileSizeLimit full(1000);
        state_slot_save();
    }
    EXPECT_EQ(std::string(state_slots.message).rfind("state not saved to pacman.S00: ", 0), 0u)
        << state_slots.message;
    EXPECT_EQ(proc::slurp("pacman.S00"), good);
}

TEST_F(StateDemo, AStateWithAnotherDifficultyAsksAsATapeDoesEnterTakesItsSettingsAnotherKeyKeepsOurs) {
    constexpr int DIFFICULTY = 0x40;  // port 2: set Normal, clear Hard
    struct Case {
        const char* name;
        const char* script;  // the press that answers the alert
        int difficulty_after;
    } cases[] = {
        {"Enter (the script has run out)", COIN_AND_START, DIFFICULTY},
        {"another key", "300 3 2\n320 1 2\n100000 SPACE\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DemoRun run(c.script);
        ASSERT_TRUE(run.ok());
        ASSERT_TRUE(run.until(starting, 1000));
        ASSERT_EQ(port_read_value(2) & DIFFICULTY, DIFFICULTY) << "saved with Normal";
        std::string why;
        ASSERT_TRUE(state_save_file("normal.state", why)) << why;
        const std::vector<uint8_t> ram = run.ram();
        run.set_dip(DIFFICULTY, 0);
        for (int i = 0; i < 20; ++i) ASSERT_TRUE(run.frame());
        const long shown = headless_state.frames_shown;
        ASSERT_TRUE(state_load_file("normal.state", why)) << why;
        EXPECT_GT(headless_state.frames_shown, shown) << "the alert was shown";
        EXPECT_TRUE(run.ram() == ram) << "the state is loaded either way";
        ports_rebuild();
        EXPECT_EQ(port_read_value(2) & DIFFICULTY, c.difficulty_after);
    }
}
