// The run loop under scripted headless keys: control keys, frame skipping,
// the throttle on a fake clock, the overlays, the pause, the start screen and
// the high-score and settings calls; and the real program run headless.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/stop.h"
#include "cpu/cpu.h"
#include "frontend/frontend_helpers.h"
#include "base/descriptors.h"
#include "base/gfx.h"
#include "frontend/machine.h"
#include "frontend/run_loop.h"
#include "platform/audio.h"
#include "platform/headless/headless.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/snapshot.h"
#include "support/process.h"
#include "support/screen_text.h"
#include "support/state.h"
#include "support/testrom.h"
#include "tape/deck.h"
#include "tape/learner.h"
#include "ui/text.h"

namespace {

constexpr int K_ESC = 1, K_TAB = 15, K_P = 25, K_F12 = 88, K_DOWN = 80, K_F3 = 61, K_ENTER = 28, K_F8 = 66,
              K_F9 = 67, K_F10 = 68, K_F11 = 87, K_MINUS_PAD = 74, K_PLUS_PAD = 78;

// A board without CPUs whose drawing and sound steps are counted.
int draws, sound_steps, scores_loads, scores_saves, loads_until_ready;
std::string saved_scores_path;
void count_draw(Bitmap*) { ++draws; }
void count_sound() { ++sound_steps; }
int fake_scores_load(const char*) { return ++scores_loads >= loads_until_ready ? 1 : 0; }
void fake_scores_save(const char* path) {
    ++scores_saves;
    saved_scores_path = path;
}

// The fake clock: every reading moves it on a little, a sleep moves it on by
// the time slept.
uint64_t fake_now;
uint64_t fake_slept;
uint64_t fake_ticks() { return fake_now += 10; }
void fake_sleep(int64_t us) {
    const uint64_t t = static_cast<uint64_t>(us) * CLOCK_RATE / 1000000;
    fake_now += t;
    fake_slept += t;
}

const uint8_t fixed_palette[6 * 3] = {0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 255, 255, 0, 30, 60, 90};

class RunLoop : public ::testing::Test {
protected:
    MachineSpec board_desc{};
    GameEntry game{};
    char arg0[8] = "mazerec";

    void SetUp() override {
        board_desc.frame_rate = 60;
        board_desc.display_width = 224;
        board_desc.display_height = 288;
        board_desc.palette_size = 6;
        board_desc.video_draw = count_draw;
        board_desc.sound_step = count_sound;
        game.board = &board_desc;
        game.fixed_palette = fixed_palette;
        draws = sound_steps = scores_loads = scores_saves = 0;
        loads_until_ready = 1000000;
        saved_scores_path.clear();

        support::reset_all_state();
        char* argv[] = {arg0, nullptr};
        platform_parse_options(1, argv);
        platform_set_backend(&headless_backend);
        headless_backend.install();
        machine.board = &board_desc;
        machine.game = &game;
        audio_set_master_volume(100);
        use_fake_clock();
    }
    void TearDown() override {
        if (machine.screen) screen_close();
        support::reset_all_state();
    }
    void use_fake_clock() {
        fake_now = 1000000;
        fake_slept = 0;
        run_clock = RunClock{fake_ticks, fake_sleep};
    }
    void open_screen() { ASSERT_EQ(screen_open(), 0); }
    // Runs frames from the first; returns the index of the frame whose
    // update ended the run, or -1.
    long run(long frames) {
        headless_backend.frame_tick(0);
        for (long f = 0; f < frames; ++f)
            if (frame_update()) return f;
        return -1;
    }
    // Runs until frame `last` (inclusive) and returns a value read after
    // each frame in `at`.
    template <typename F>
    std::vector<int> sample(const std::vector<long>& at, long last, F read) {
        std::vector<int> out;
        headless_backend.frame_tick(0);
        size_t next = 0;
        for (long f = 0; f <= last; ++f) {
            EXPECT_EQ(frame_update(), 0) << "frame " << f;
            if (next < at.size() && at[next] == f) {
                out.push_back(read());
                ++next;
            }
        }
        return out;
    }
};

TEST_F(RunLoop, EscOrTheFrameLimitEndsTheRun) {
    open_screen();
    headless_set_script({{5, K_ESC, 1}});
    EXPECT_EQ(run(100), 5);

    run_loop_state_reset();
    use_fake_clock();
    headless_state_reset();
    headless_options.frame_limit = 10;
    EXPECT_EQ(run(100), 9);  // frames 0..9 are emulated, the tenth update ends it
}

TEST_F(RunLoop, F9StepsTheVolumeDown) {
    open_screen();
    headless_set_script({{1, K_F9, 1}, {3, K_F9, 1}, {5, K_F9, 1}, {7, K_F9, 1}, {9, K_F9, 1}});
    const auto volumes = sample({1, 3, 5, 7, 9}, 9, [] { return run_state.master_volume; });
    EXPECT_EQ(volumes, (std::vector<int>{75, 50, 25, 0, 100}));
    EXPECT_EQ(audio_state.master_volume, 100);
    EXPECT_EQ(run_state.volume_display_timer, 49);  // set to 50, one drawn frame since
}

TEST_F(RunLoop, F8CyclesFrameSkipping) {
    open_screen();
    headless_set_script({{1, K_F8, 1}, {3, K_F8, 1}, {5, K_F8, 1}, {7, K_F8, 1}});
    const auto skips = sample({1, 3, 5, 7}, 7, [] { return skip_frames; });
    EXPECT_EQ(skips, (std::vector<int>{1, 2, 3, 0}));
    EXPECT_GT(run_state.speed_display_timer, 0);
    EXPECT_LE(run_state.speed_display_timer, 50);
}

TEST_F(RunLoop, KeypadVolumeStaysWithinLimits) {
    open_screen();
    headless_set_script({{0, K_PLUS_PAD, 5}, {10, K_MINUS_PAD, 3}});
    const auto v = sample({4, 12}, 12, [] { return run_state.master_volume; });
    EXPECT_EQ(v, (std::vector<int>{100, 97}));

    run_state.master_volume = 1;
    headless_state_reset();
    headless_set_script({{0, K_MINUS_PAD, 3}});
    EXPECT_EQ(sample({2}, 2, [] { return run_state.master_volume; }), (std::vector<int>{0}));
}

TEST_F(RunLoop, SkippedFramesAreNotDrawnButSoundRuns) {
    open_screen();
    skip_frames = 3;
    const long shown_before = display_state.frames_presented;
    EXPECT_EQ(run(40), -1);
    EXPECT_EQ(draws, 10);
    EXPECT_EQ(display_state.frames_presented - shown_before, 10);
    EXPECT_EQ(sound_steps, 40);
}

TEST_F(RunLoop, ThrottleHoldsTheFrameRateMostlyAsleep) {
    struct Case {
        int skip;
        long frames;
    } cases[] = {{0, 30}, {3, 80}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skip);
        open_screen();
        skip_frames = c.skip;
        run_state = RunLoopState{};
        run_state.speed_limit = true;
        run_state.master_volume = 100;
        use_fake_clock();
        EXPECT_EQ(run(c.frames), -1);
        const long drawn = c.frames / (c.skip + 1);
        const uint64_t period = frame_period_ticks(c.skip, 60);
        const uint64_t elapsed = fake_now - 1000000;
        // The first drawn frame has nothing to wait for.
        EXPECT_GE(elapsed, (drawn - 1) * period);
        EXPECT_LT(elapsed, (drawn + 1) * period);
        EXPECT_GT(fake_slept, elapsed * 9 / 10) << "the throttle should sleep, not spin";
        EXPECT_EQ(run_state.speed_percent, 100);
        screen_close();
    }
}

// An absolute sleep that wakes 30 ticks late, as a real one does.
uint64_t sleeps_until;
void fake_sleep_until(uint64_t ticks) {
    ++sleeps_until;
    if (fake_now < ticks + 30) {
        fake_slept += ticks + 30 - fake_now;
        fake_now = ticks + 30;
    }
}

TEST_F(RunLoop, TheThrottleSleepsToTheDeadlineAndLearnsHowLateItWakes) {
    run_clock = RunClock{fake_ticks, fake_sleep, fake_sleep_until};
    sleeps_until = 0;
    const uint64_t period = frame_period_ticks(0, 60);
    uint64_t deadline = fake_now, late_total = 0, spun = 0;
    for (int frame = 0; frame < 100; ++frame) {
        deadline += period;
        const uint64_t slept_before = fake_slept, start = fake_now;
        const uint64_t t = throttle_wait_until(deadline);
        ASSERT_GE(t, deadline);  // never early
        if (frame >= 50) {
            late_total += t - deadline;
            spun += (t - start) - (fake_slept - slept_before);
        }
    }
    EXPECT_EQ(sleeps_until, 100u);  // one sleep a frame
    // Once it has learnt the 30 ticks, it wakes early and spins the rest:
    // on time within a few clock readings, spinning little.
    EXPECT_LT(late_total / 50, 15u);
    EXPECT_LT(spun / 50, 100u);
}

// One wake-up far too late (the system busy elsewhere) counts for little:
// the next frame spins no more than the bounded lateness allows.
TEST_F(RunLoop, OneLongOversleepDoesNotMakeTheNextFrameSpin) {
    run_clock = RunClock{fake_ticks, fake_sleep, fake_sleep_until};
    const uint64_t period = frame_period_ticks(0, 60);
    uint64_t deadline = fake_now;
    for (int frame = 0; frame < 50; ++frame) throttle_wait_until(deadline += period);
    run_clock.sleep_until = [](uint64_t wake) { fake_now = wake + 20000; };  // 17 ms late
    throttle_wait_until(deadline += period);
    run_clock.sleep_until = fake_sleep_until;
    deadline = fake_now + period;
    const uint64_t start = fake_now, slept_before = fake_slept;
    const uint64_t t = throttle_wait_until(deadline);
    const uint64_t spun = (t - start) - (fake_slept - slept_before);
    EXPECT_LE(spun, CLOCK_RATE / 10000 + 30)
        << "at most the cap on lateness (0.1 ms) and a few clock readings";
}

TEST_F(RunLoop, WithoutTheLimitTheSpeedGoesAboveAHundred) {
    headless_options.no_throttle = true;
    run_loop_state_reset();
    EXPECT_FALSE(run_state.speed_limit);
    use_fake_clock();
    open_screen();
    EXPECT_EQ(run(30), -1);
    EXPECT_GT(run_state.speed_percent, 100);
    EXPECT_EQ(fake_slept, 0u);

    headless_set_script({{31, K_F10, 2}});  // F10 held two frames toggles once
    headless_backend.frame_tick(30);
    for (int f = 30; f < 40; ++f) ASSERT_EQ(frame_update(), 0);
    EXPECT_TRUE(run_state.speed_limit);
}

TEST(RunLoopArithmetic, SpeedAndFrameTimes) {
    EXPECT_EQ(frame_period_ticks(0, 60), 19886u);
    EXPECT_EQ(frame_period_ticks(3, 60), 79545u);
    EXPECT_EQ(speed_from_ticks(10 * frame_period_ticks(0, 60), 0, 60), 100);
    EXPECT_EQ(speed_from_ticks(10 * frame_period_ticks(3, 60), 3, 60), 100);
    EXPECT_EQ(speed_from_ticks(5 * frame_period_ticks(0, 60), 0, 60), 200);
    EXPECT_EQ(speed_from_ticks(20 * frame_period_ticks(0, 60), 0, 60), 50);
    EXPECT_EQ(speed_from_ticks(10, 0, 60), -1);  // r rounds to 0
}

// The overlay text of n characters `row_up` rows above the bottom row,
// centred: clear of the scores, HIGH SCORE and the deck's letters at the top.
std::string bottom_line(int n, int row_up = 0) {
    return frame_of(machine.screen).read((224 - n * 8) / 2, 288 - 8 * (1 + row_up), n);
}

TEST_F(RunLoop, SpeedLineIsCentredOnTheBottomRowWithTheLearnersGameAbove) {
    open_screen();
    struct Case {
        int percent;
        bool learner;
        const char* text;
    } cases[] = {{99, false, "99% 59fps"}, {100, false, "100% 60fps"}, {250, true, "250% 150fps"}};
    for (const Case& c : cases) {
        run_state.show_speed = true;
        run_state.speed_percent = c.percent;
        tape_deck.learner_running = c.learner;
        learner_report.games = 12;
        headless_backend.frame_tick(0);
        ASSERT_EQ(frame_update(), 0);
        const int n = static_cast<int>(std::string(c.text).size());
        EXPECT_EQ(bottom_line(n), c.text);
        EXPECT_EQ(bottom_line(7, 1), c.learner ? "game 13" : "       ");
        EXPECT_EQ(frame_of(machine.screen).read(0, 0, 28), std::string(28, ' '))
            << "the top row is left alone";
    }
    tape_deck.learner_running = 0;
}

TEST_F(RunLoop, F11TogglesTheSpeedLineOncePerPress) {
    open_screen();
    // Held for two frames (an even count, so toggling on every frame would
    // end off), then pressed again.
    headless_set_script({{1, K_F11, 2}, {6, K_F11, 1}});
    const auto on = sample({0, 1, 2, 5, 6}, 6, [] { return run_state.show_speed ? 1 : 0; });
    EXPECT_EQ(on, (std::vector<int>{0, 1, 1, 1, 0}));
}

TEST_F(RunLoop, VolumeBarShowsAfterAChange) {
    open_screen();
    const int x0 = (224 - 24 * 8) / 2, y = 288 / 2;
    const GfxSet* font = machine.ui_font;
    auto glyph_at = [&](int code, int x) {
        for (int r = 0; r < 8; ++r)
            for (int i = 0; i < 8; ++i) {
                const int v = font->pixels->rows[code * 8 + r][i];
                const int colour = code == UI_GLYPH_BAR_CELL || code == ' ' ? 0 : 2;
                if (machine.screen->rows[y + r][x + i] != ui_colour_table[colour * 4 + v]) return false;
            }
        return true;
    };
    // Between the end glyphs lie 22 cells; cells 1 to volume / 5 are filled,
    // so a space stays at each end even at full volume.
    struct Case {
        int presses;  // of F9 from 100 %
        int filled;   // last filled cell
    } cases[] = {{1, 15}, {3, 5}, {4, 0}, {5, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.presses);
        run_loop_state_reset();
        use_fake_clock();
        headless_state_reset();
        std::vector<KeyPress> script;
        for (int i = 0; i < c.presses; ++i) script.push_back({1 + 2 * i, K_F9, 1});
        headless_set_script(script);
        sample({}, 2 * c.presses, [] { return 0; });
        EXPECT_EQ(run_state.master_volume / 5, c.filled);
        EXPECT_TRUE(glyph_at(UI_GLYPH_BAR_LEFT, x0));
        EXPECT_TRUE(glyph_at(UI_GLYPH_BAR_RIGHT, x0 + 23 * 8));
        for (int k = 0; k < 22; ++k) {
            const bool filled = k >= 1 && k <= c.filled;
            EXPECT_TRUE(glyph_at(filled ? UI_GLYPH_BAR_CELL : ' ', x0 + (k + 1) * 8)) << "cell " << k;
        }
    }
}

TEST_F(RunLoop, EscDuringThePauseResumesTheGame) {
    open_screen();
    headless_set_script({{2, K_P, 1}, {50, K_ESC, 1}});
    FrameRecorder recorder;
    EXPECT_EQ(run(3), -1);  // the whole pause happens inside frame 2's update
    EXPECT_GT(draws, 2) << "the pause keeps drawing the frozen picture";
    bool paused_shown = false;
    for (const ShownFrame& f : recorder.frames)
        paused_shown |= f.read((224 - 48) / 2, (288 - 8) / 2, 6) == "PAUSED";
    EXPECT_TRUE(paused_shown);
    EXPECT_EQ(audio_state.master_volume, 100);
    headless_backend.frame_tick(2);
    for (int f = 2; f < 10; ++f) EXPECT_EQ(frame_update(), 0);  // the run goes on
}

TEST_F(RunLoop, TabOpensTheMenuMutedAndTheGameGoesOn) {
    open_screen();
    headless_set_script({{2, K_TAB, 1}, {3, K_ESC, 1}});
    FrameRecorder recorder;
    EXPECT_EQ(run(10), -1) << "Esc in the menu only leaves the menu";
    bool menu_shown = false;
    for (const ShownFrame& f : recorder.frames)
        for (int y = 0; y + 8 <= f.height && !menu_shown; ++y)
            menu_shown = f.line(0, y).find("RETURN TO GAME") != std::string::npos;
    EXPECT_TRUE(menu_shown);
    EXPECT_EQ(audio_state.master_volume, 100);
}

TEST_F(RunLoop, F3AsksForAMachineReset) {
    open_screen();
    cpu_state.reset_requested = 0;
    headless_set_script({{3, K_F3, 1}});
    headless_backend.frame_tick(0);
    for (int f = 0; f < 3; ++f) ASSERT_EQ(frame_update(), 0);
    EXPECT_EQ(cpu_state.reset_requested, 0);
    ASSERT_EQ(frame_update(), 0);
    EXPECT_EQ(cpu_state.reset_requested, 1);
    cpu_state.reset_requested = 0;
}

TEST_F(RunLoop, ASnapshotsNameShowsForAMomentInAWindowAndGoesToTheLog) {
    fe_test::ScratchDir dir;
    snapshot_state_reset();
    run_loop_state_reset();
    use_fake_clock();
    open_screen();
    log_file = std::fopen("error.log", "w");
    ASSERT_NE(log_file, nullptr);
    headless_set_script({{3, K_F12, 1}});
    const std::string name = "snap0000.pcx";
    const int n = static_cast<int>(name.size());
    auto shown_line = [&] { return bottom_line(n); };
    const auto shown = sample({3, 4, 53, 54}, 54, [&] { return shown_line() == name ? 1 : 0; });
    // Written at the end of frame 3, shown from frame 4 for 50 drawn frames.
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 1, 0}));
    std::fclose(log_file);
    log_file = nullptr;
    std::ifstream log("error.log");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(log), {}), "snapshot snap0000.pcx written\n");

    // A second picture taken while the name shows does not hold the name
    // (the screen after a frame's update is the one its F12 saved).
    run_loop_state_reset();
    use_fake_clock();
    headless_state_reset();
    headless_set_script({{3, K_F12, 1}, {10, K_F12, 1}});
    std::vector<std::string> seen;
    sample({9, 10, 11}, 11, [&] {
        seen.push_back(shown_line());
        return 0;
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"snap0001.pcx", std::string(n, ' '), "snap0002.pcx"}));

    // Headless, nothing shows: later pictures stay clean.
    platform_options.headless = 1;
    run_loop_state_reset();
    use_fake_clock();
    headless_state_reset();
    headless_set_script({{3, K_F12, 1}});
    const auto headless = sample({4, 10}, 10, [&] {
        return frame_of(machine.screen).read(224 - 8 * n, 0, n) == " snap0003.pcx" ? 1 : 0;
    });
    EXPECT_EQ(headless, (std::vector<int>{0, 0}));
    EXPECT_EQ(snapshot_state.written, 4);
    platform_options.headless = 0;
}

// A request to end the program (Ctrl-C, SIGTERM, the window's close button)
// ends the run wherever it comes: in play, in the pause, in the menus.
int presents_until_stop, presents_after_stop;
void flush_then_stop() {
    if (stop_requested()) ++presents_after_stop;
    if (presents_until_stop > 0 && --presents_until_stop == 0) stop_request();
}

TEST_F(RunLoop, AStopRequestEndsTheRunFromPlayThePauseAndTheMenus) {
    open_screen();
    PlatformBackend backend = headless_backend;
    backend.display_flush = flush_then_stop;
    platform_set_backend(&backend);
    struct Case {
        const char* where;
        std::vector<KeyPress> script;  // from frame 2 on, the player is there
    } cases[] = {
        {"play", {}},
        {"pause", {{2, K_P, 1}}},
        {"main menu", {{2, K_TAB, 1}}},
        {"key setup", {{2, K_TAB, 1}, {2, K_DOWN, 1}, {2, K_ENTER, 1}}},
        {"assigning a key", {{2, K_TAB, 1}, {2, K_DOWN, 1}, {2, K_ENTER, 1}, {2, K_ENTER, 1}}},
        {"pause menu", {{2, K_P, 1}, {2, K_TAB, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        stop_state_reset();
        run_loop_state_reset();
        use_fake_clock();
        headless_state_reset();
        headless_set_script(c.script);
        presents_until_stop = presents_after_stop = 0;
        headless_backend.frame_tick(0);
        long ended = -1;
        for (long f = 0; f < 200 && ended < 0; ++f) {
            // From frame 2 on, a few presents later, the request comes.
            if (f == 2) presents_until_stop = 3;
            if (frame_update()) ended = f;
        }
        EXPECT_TRUE(stop_requested());
        EXPECT_GE(ended, 2);
        EXPECT_LE(ended, c.script.empty() ? 6 : 2) << "the stop ends the run at once";
        // Not one more screen, but for the main menu on the way out of a
        // setup screen (and nothing is answered for the player).
        EXPECT_LE(presents_after_stop, 1);
        EXPECT_EQ(headless_state.script.size(), headless_state.next_press) << "the script was played";
    }
    stop_state_reset();
    platform_set_backend(&headless_backend);
}

// play_game in a scratch directory holding the game's folder.
class PlayGame : public RunLoop {
protected:
    fe_test::ScratchDir dir;
    void SetUp() override {
        RunLoop::SetUp();
        game.scores_load = fake_scores_load;
        game.scores_save = fake_scores_save;
        fe_test::make_dir("game");
        headless_options.frame_limit = 600;  // a run that nothing else ends stops here
    }
    bool exists(const char* path) {
        struct stat st;
        return stat(path, &st) == 0;
    }
};

TEST_F(PlayGame, EscAtTheStartScreenRunsNothing) {
    headless_set_script({{0, K_ESC, 1}});
    FrameRecorder recorder;
    EXPECT_EQ(play_game("game"), 0);
    EXPECT_EQ(draws, 0);
    EXPECT_FALSE(exists("game/game.cfg"));
    ASSERT_FALSE(recorder.frames.empty());
    bool asked = false;
    const ShownFrame& first = recorder.frames.front();
    machine.ui_font = ui_font_build();  // to read the text back
    for (int y = 0; y + 8 <= first.height; y += 9)
        asked |= first.line(0, y).find("PRESS ESC NOW.") != std::string::npos;
    gfx_release_set(machine.ui_font);
    machine.ui_font = nullptr;
    EXPECT_TRUE(asked) << "the disclaimer ends with its question";
    EXPECT_EQ(machine.screen, nullptr) << "the display is closed";
}

TEST_F(PlayGame, ScoresAreAskedForEveryFrameUntilLoaded) {
    headless_set_script({{0, K_ENTER, 1}});
    headless_options.frame_limit = 20;
    EXPECT_EQ(play_game("game"), 0);
    EXPECT_EQ(scores_loads, 20);
    EXPECT_EQ(scores_saves, 0);
    EXPECT_TRUE(exists("game/game.cfg"));

    headless_state_reset();
    headless_set_script({{0, K_ENTER, 1}});
    scores_loads = 0;
    loads_until_ready = 5;
    EXPECT_EQ(play_game("game"), 0);
    EXPECT_EQ(scores_loads, 5);
    EXPECT_EQ(scores_saves, 1);
    EXPECT_EQ(saved_scores_path, "game/game.hi");
}

TEST_F(PlayGame, AResetSavesTheScoresFirstAndTheRunPutsTheFrameHooksBack) {
    headless_set_script({{0, K_ENTER, 1}, {0, K_ENTER, 1}, {5, K_F3, 1}});  // notice, credits, reset
    headless_options.frame_limit = 20;
    loads_until_ready = 1;  // every load finds the game ready
    EXPECT_EQ(play_game("game"), 0);
    EXPECT_EQ(scores_saves, 2) << "once before the reset, once at the end";
    EXPECT_GE(scores_loads, 2) << "loaded again after the reset";
    EXPECT_EQ(cpu_state.frame_begin, nullptr);
    EXPECT_EQ(cpu_state.frame_end, nullptr);
    EXPECT_EQ(cpu_state.before_reset, nullptr);
}

TEST_F(PlayGame, ADisplayThatCannotOpenFailsTheRun) {
    platform_set_backend(nullptr);
    testing::internal::CaptureStdout();
    EXPECT_EQ(play_game("game"), 1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Unable to initialize display\n"),
              std::string::npos);
}

// The real program, headless, on the tests' ROM set.
using proc::program;

int run_program(const std::string& args, std::string* out) {
    const std::string cmd = "'" + program() + "' " + args + " </dev/null >out.txt 2>&1";
    const int status = std::system(cmd.c_str());
    std::ifstream f("out.txt");
    std::stringstream text;
    text << f.rdbuf();
    *out = text.str();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(HeadlessProgram, RunsTheTestSetAndTakesASnapshot) {
    fe_test::ScratchDir dir;
    ASSERT_TRUE(testrom::write_set("pacman"));
    // One press for the notice and one for the credits, then coin and start.
    std::ofstream("keys.txt") << "0 ENTER\n0 ENTER\n# coin and start\n60 5 3\n90 1\n300 F12\n";
    std::string out;
    EXPECT_EQ(run_program("pacman -headless -nothrottle -frames 600 -keys keys.txt -soundcard 0", &out), 0)
        << out;
    struct stat st;
    ASSERT_EQ(stat("snap0000.pcx", &st), 0) << out;
    EXPECT_NE(stat("snap0001.pcx", &st), 0) << "one press, one picture";
    if (!proc::have("convert")) GTEST_SKIP() << "no convert";
    ASSERT_EQ(std::system("convert snap0000.pcx out.png && convert out.png -depth 8 rgb:out.rgb"), 0);
    std::ifstream rgb("out.rgb", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(rgb)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 224u * 288u * 3u);
    std::set<int> colours;
    for (size_t i = 0; i < bytes.size(); i += 3)
        colours.insert((uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]));
    EXPECT_GT(colours.size(), 3u) << "the picture shows the test program's tiles";
}

TEST(HeadlessProgram, AMalformedScriptStopsTheRun) {
    fe_test::ScratchDir dir;
    ASSERT_TRUE(testrom::write_set("pacman"));
    std::ofstream("keys.txt") << "0 ENTER\n10 JUMP\n";
    std::string out;
    EXPECT_EQ(run_program("pacman -headless -frames 60 -keys keys.txt -soundcard 0", &out), 1);
    EXPECT_NE(out.find("keys.txt:2: unknown key \"JUMP\""), std::string::npos) << out;
    EXPECT_NE(out.find("Unable to initialize system"), std::string::npos) << out;
}

}  // namespace
