// The tape deck: it watches the game from outside through its RAM, works out
// the game's phase, takes the deck keys (R record, A play back, L learn,
// B learn from winning routes), runs the tape transport or the learner, and
// draws its indicator letter. Its contacts with the emulation are the
// per-frame hook the board calls with every finished screen, the wrappers
// around the reads of input ports 0 and 1, and the difficulty-switch guard
// for tapes and learner files. It never writes into the emulated machine.
#pragma once

#include <cstdint>
#include <string>

struct Bitmap;

// Deck modes.
enum : int {
    DECK_IDLE = 1,
    DECK_LEARN = 2,
    DECK_LEARN_WINS = 3,
    DECK_RECORD = 4,
    DECK_PLAYBACK = 5,
};

// The game's phases as the deck tracks them; GS_UNKNOWN is shown as "???".
enum : int {
    GS_TEST = 0,
    GS_DEMO = 1,
    GS_START = 2,
    GS_READY = 3,
    GS_PLAY = 4,
    GS_DIE = 5,
    GS_WIN = 6,
    GS_UNKNOWN = 7,
};

// Key codes of the deck keys and of Enter (PC scan codes).
enum : int {
    DECK_KEY_L = 38,
    DECK_KEY_B = 48,
    DECK_KEY_R = 19,
    DECK_KEY_A = 30,
    DECK_KEY_ENTER = 28,
};

struct TapeDeck {
    int mode = DECK_IDLE;
    int game_state = GS_UNKNOWN;
    int previous_state = GS_UNKNOWN;
    int level = 0;              // levels begun in this game, 1 for the first
    int level_starting = 0;     // from a new level's READY until play begins
    int level_start_score = 0;  // screen_score when the level began
    int stop_requested = 0;     // end the running mode at the end of this hook call
    int key_latched = 0;        // a deck key is held since it was acted on
    int tape_running = 0;
    int learner_running = 0;
    int blink_counter = 0;  // 0-29
    int legacy_tape = 0;    // a version-1 tape is playing
    int player_slot = 10;   // byte offset of the player's sprite: 10 or 2
    int dying = 0;          // death indication for the state tracker
    int energized = 0;      // byte 0x4da6 at the end of the previous hook call
    int player_x = 0;
    int player_y = 0;
    int coin_pulse = 15;    // port reads left of the learner's automatic coin
    char notice[16] = {};   // why a mode could not start, shown where its letter was
    int notice_frames = 0;  // drawn frames it still shows
};

extern TapeDeck tape_deck;

// How the deck seeds the learner's generator at every game start: from a
// high-resolution clock, or with `seed` when `fixed_seed` is set (-seed N).
struct TapeOptions {
    bool fixed_seed = false;
    uint32_t seed = 0;
};
extern TapeOptions tape_options;

// Process-wide reset: a fresh deck, transport, options and generator.
void tape_deck_state_reset();

// At the end of the program (Esc, -frames, a signal, the window's close): a
// recording in progress is saved as far as it got, a learner still running
// stores its tables, and the deck goes idle.
void tape_deck_program_end();

// A deck mode (its letter) could not start or go on: one line on standard
// output and in the log, "<letter>: <text>", and `shown` with the suffix of
// `file` ("no B01") for a moment at the right end of the top row, where the
// letter was.
void tape_deck_refused(char letter, const char* file, const char* text, const char* shown);

// The name of a game state ("TEST" ... "WIN", "???").
const char* tape_state_name(int state);

// Per drawn frame, after the board has drawn the whole screen.
void tape_deck_frame(Bitmap* screen);
// Memory read handlers for IN0 and IN1 (offset ignored).
int tape_port0_read(int offset);
int tape_port1_read(int offset);
// 1 when the difficulty bit of the current DIP switches (port 2, bit 6)
// equals that of `recorded`; otherwise shows the alert, and on Enter adopts
// the recorded setting and resets the machine; returns 0.
int tape_dip_check(int recorded);
// The difficulty bit of the DIP switches (port 2, bit 6) is that of
// `recorded`.
bool tape_dip_matches(int recorded);
// Shows the DIP switch alert, with the switch that differs from `recorded`
// and both its settings, and waits for a key: true for Enter (take the
// recorded settings), false for any other (keep the current ones).
bool tape_dip_alert(int recorded);
// Stops whatever the deck does now, as a deck key's stop does: a recording
// is saved as far as it got (a state is about to be loaded).
void tape_deck_stop();
// Writes "MAZEREC: <text>" to the error log when it is open.
void tape_log(const char* text);
// The six score digits on screen as a number.
int screen_score();
// The lives as the screen shows them: the reserve icons along the bottom,
// and the life in play while a level is under way (READY to DIE, WIN);
// 0 outside a game.
int screen_lives();

// The generator the learner's choices draw from; the deck seeds it at every
// game start (from the clock, or from the -seed option when given).
uint32_t tape_random_next();
void tape_random_seed(uint32_t seed);

// Save-state section "DECK": the game-state tracker (phase, level, the
// scores and positions it has seen); not the mode.
class StateWriter;
class StateReader;
void tape_tracker_save(StateWriter& w);
bool tape_tracker_load(StateReader& r, int version, bool apply, std::string& why);
