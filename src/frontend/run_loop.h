// The run of one game: opening the video side, the start screens, the CPU
// frame loop, and the work between two emulated frames (control keys, frame
// skipping, drawing, overlays, the speed limit, presentation, speed).
#pragma once
#include <cstdint>
#include <string>

// Ticks per second of the run loop's clock.
constexpr uint64_t CLOCK_RATE = 1193180;

// Frames skipped between drawn frames, 0-3: set from "-frameskip" when the
// machine is built, changed by F8 while the game runs; a new run keeps it.
extern int skip_frames;
// "-state FILE": the run starts from this saved state, without the start
// screens (empty: none). Set when the machine is built.
extern std::string start_state_path;

// Run-time values of the frame loop.
struct RunLoopState {
    int skip_counter = 0;           // frames since the last drawn frame
    bool speed_limit = true;        // hold the emulation to the frame rate
    bool show_speed = false;        // speed line on every drawn frame (F11)
    int speed_display_timer = 0;    // drawn frames left to show the speed line
    int volume_display_timer = 0;   // drawn frames left to show the volume bar
    int master_volume = 100;        // percent, 0..100
    int volume_step = 0;            // 0..4, position of the F9 cycle
    int speed_percent = 0;          // last measured speed, percent of real time
    uint64_t frame_times[10] = {};  // clock at the last ten drawn frames
    int frame_ring = 0;             // ring index into frame_times
    bool f10_was_down = false;      // F10 / F11 on the previous drawn frame
    bool f11_was_down = false;
    long frames_run = 0;       // frame_update calls in this run (for -frames)
    long frames_drawn = 0;     // frames drawn in this run
    long snapshots_seen = 0;   // snapshot_state.written when last looked at
    bool f5_was_down = false;  // the state keys at the end of the previous frame
    bool f6_was_down = false;
    bool f7_was_down = false;
    long state_messages_seen = 0;      // state_slots.messages when last looked at
    int state_notice_timer = 0;        // drawn frames left to show the state message
    bool rewind_notice_shown = false;  // "<< REWIND" was drawn on the last drawn frame
    int snapshot_notice_timer = 0;     // drawn frames left to show the snapshot's name (window only)
    uint64_t throttle_late = 0;        // how late the throttle's sleeps wake, on average (x16)
    bool pictures = true;  // frames are drawn; off, the board's watch runs in place of the refresh
};
extern RunLoopState run_state;

// High scores: loaded flag and path "<game>/<game>.hi" (also used by the
// CPU reset request and the high-score code).
extern bool scores_loaded;
extern char scores_path[256];

// The clock and the sleeps the throttle uses. By default the active
// backend's clock, a plain sleep and an absolute sleep until a clock
// reading; tests put a fake clock here (without sleep_until the throttle
// sleeps for the time left).
struct RunClock {
    uint64_t (*ticks)();
    void (*sleep_us)(int64_t microseconds);
    void (*sleep_until)(uint64_t ticks) = nullptr;
};
extern RunClock run_clock;

// Back to the initial values (speed limit on, volume 100, scores not
// loaded, ...), with the speed limit off when -nothrottle was given. The
// default clock is restored; skip_frames is kept (the run's setting).
void run_loop_state_reset();

// Decodes the graphics sets, builds palette and lookup, opens the display
// and the UI font, frees the graphics ROM region. 0 or 1.
int screen_open();
// Frees the graphics sets and the UI font and closes the display.
void screen_close();

// Runs the game `game` (the machine is built). 0 when the run ended normally
// (also when the player declined at the first screen), 1 when the display or
// the board's video or sound could not be started, 2 when the state of
// "-state" was refused (its reason printed).
int play_game(const char* game);

// The run of play_game in steps, for a caller that runs the frames itself
// (the Python environment): play_begin does everything up to the first
// frame (display, board video and sound, the start screens, the settings
// file, the run loop's hooks, the machine's reset) and returns 0, 1 when
// something could not be started, 2 when the player declined at the first
// screen (nothing is left open then), 3 when the state of "-state" was
// refused (its reason printed; nothing is left open). With "-state" the
// start screens are not shown and the run starts at the state's frame. The
// game's settings and high-score files are "<folder>/<game>.cfg" and ".hi", folder null for the game's own
// folder. play_frames runs that many frames through the run loop: 0 when
// they all ran, nonzero when the run ended (Esc, -frames, a stop request).
// play_end closes what play_begin opened; with `save` the high score and
// the settings are written as at the end of the program's run.
int play_begin(const char* game, const char* folder);
int play_frames(long frames);
void play_end(bool save);

// Once per emulated frame, from the CPU frame loop: 0 to go on, nonzero to
// end the run.
int frame_update();

// Puts the run loop into the CPU frame loop (play_game does it for its run):
// ports_rebuild before each frame, frame_update after it, and the high
// scores saved before a reset request resets the machine.
void run_loop_hook_cpu();
// Saves the high scores when they were loaded, and marks them not loaded
// (they are read again after the reset).
void scores_save_loaded();

// Throttle arithmetic, shared with the tests.
// Ticks that (skip + 1) frames take at `frame_rate`.
uint64_t frame_period_ticks(int skip, int frame_rate);
// Speed in percent from the ticks ten drawn frames took; -1 when r is 0.
int speed_from_ticks(uint64_t elapsed, int skip, int frame_rate);
// Waits until `deadline` on run_clock: asleep, but for the last moment,
// which it spins. Returns the clock reading at the end.
uint64_t throttle_wait_until(uint64_t deadline);

// The start screen's disclaimer.
extern const char run_disclaimer_text[];
