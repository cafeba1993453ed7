// A run of a game driven from outside the program, a few frames at a time:
// how the Python environment plays the board. The session builds the
// machine headless, as "mazerec GAME -headless -nothrottle" does, in a
// private working folder that links to the ROM files (so no settings
// or high-score file of the user's changes a run), and runs its frames
// through the run loop (play_frames, the program's own frame loop), with the
// joystick held through the headless backend. The caller reads the picture,
// the game's RAM and the tape deck's view of the game between frames.
//
// There is one machine per process: one session at a time.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Bitmap;

// Joystick directions a session can hold (one at a time, or none).
enum : int {
    SESSION_STICK_NONE = 0,
    SESSION_STICK_UP = 1,
    SESSION_STICK_LEFT = 2,
    SESSION_STICK_RIGHT = 3,
    SESSION_STICK_DOWN = 4,
};

// Frames from power-on at which the session's start of a game presses the
// coin and the start button (each held two frames), as a player at the
// board would during the attract mode.
constexpr long SESSION_COIN_FRAME = 300;
constexpr long SESSION_START_FRAME = 320;
constexpr long SESSION_PRESS_FRAMES = 2;
// Frames a start may take before the session gives up on it.
constexpr long SESSION_START_BUDGET = 20000;

// Builds the machine for `game` from the ROM set in `rom_dir` (the folder
// that holds the game's ROM files). False with a reason in `why` (what the
// program reported, as it reported it) when that fails or a session is
// open already.
bool session_open(const std::string& game, const std::string& rom_dir, std::string& why);
// The working folder is SESSION_TMP/SESSION_FOLDER_MARK PID-XXXXXX. A
// process killed during a session leaves it behind: session_open first
// removes every such folder in SESSION_TMP whose process is gone (and that
// is ours); session_sweep does that in `folder` and says how many went.
constexpr const char* SESSION_TMP = "/tmp";
constexpr const char* SESSION_FOLDER_MARK = "mazerec-session-";
int session_sweep(const char* folder);
// Ends the session, puts every process-wide record back to the program's
// start and removes the working folder. Nothing happens without a session.
void session_close();
bool session_is_open();

// Powers the machine on again: the CPU reset (R from `seed`'s sequence when
// `seeded`), the deck's tracker from the start (its generator seeded with
// `seed`), the stick let go, the frame count 0. The first power-on after
// session_open is the one the build did: nothing is reset again unless a
// seed is given.
void session_power_on(bool seeded, uint64_t seed);
// From the power-on: coin and start, then frames until the deck's tracker
// says the game is in play (the first "READY!" is over), or with
// `until_ready` until it says READY (the first "READY!" has just come up, so
// the caller's stick is held through it; a game that goes to play without
// one stops there). False with a reason when the game did not get there
// within the budget.
bool session_start_game(std::string& why, bool until_ready = false);

// The stick held from the next frame on.
void session_hold_stick(int direction);
// Runs `frames` frames; false when the run ended (it should not).
bool session_frames(long frames);
// Whether frames are drawn. Off, the board does everything its refresh does
// but the drawing (the deck still follows the game); the picture is then
// painted only on demand (session_paint).
void session_set_pictures(bool on);
// Paints the picture of the current state of the machine (for a caller
// whose frames are not drawn), without the refresh's other work.
void session_paint();

// Frames run since the power-on.
long session_frame();
// The emulated screen (rows of pens) and the colour of each pen, 8 bits a
// component; null without a session.
const Bitmap* session_screen();
void session_pen_rgb(int pen, uint8_t rgb[3]);
// The Z80's data space (the game's RAM at its addresses); null without a
// session.
const uint8_t* session_memory();

// The game as the tape deck follows it.
struct SessionView {
    int phase;  // the deck's game state (GS_*)
    int level;  // levels begun in this game
    int score;  // the score on screen
    int lives;  // the lives on screen, with the one in play
};
SessionView session_view();

// The whole machine as a save state into `out` (no allocation once it is
// big enough), and back: restore checks the state before it replaces
// anything and puts the frame count since power-on to `frame`. False with a
// reason when the state is refused or the build has no save states.
bool session_has_states();
bool session_capture(std::vector<uint8_t>& out, std::string& why);
bool session_restore(const uint8_t* data, size_t size, long frame, std::string& why);
