// The headless backend: the emulated screen exists but nothing is shown,
// there is no audio device (sound written to it is counted and dropped), and
// the keys come from a script.
//
// Options (read by headless_parse_options, which platform_init calls once
// with the whole command line):
//   -headless      use this backend
//   -frames N      end the run as Esc would once N emulated frames have run
//                  (with any backend; the run loop reads frame_limit)
//   -keys FILE     key script, one press per line: "FRAME KEY [HOLD]"
//   -nothrottle    start with the speed limit off (the run loop reads it)
//
// Key script: FRAME is the emulated frame (0 = the first) at which the key
// goes down, KEY a key name ("3", "1", "UP", "ENTER", "F12", "MINUS PAD", any
// letter case), HOLD the number of frames it stays down (default 1). Blank
// lines and lines starting with '#' are skipped. Presses are taken in frame
// order. While the program waits for a key (start screens, alerts, menus,
// the pause) no frames pass: the next press of the script is taken at once,
// whatever its frame, and it lasts until the program has seen it. When the
// script has run out, a wait is answered with ENTER, and with ESC from the
// fourth answer in a row without an emulated frame in between, so that a
// scripted run never hangs.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/backend.h"

// The largest "-frames N" (about 500 years of emulated time).
constexpr long long FRAME_LIMIT_MAX = 1000000000000LL;

struct HeadlessOptions {
    bool headless = false;     // -headless
    long frame_limit = 0;      // -frames N; 0 = no limit
    bool no_throttle = false;  // -nothrottle
    std::string keys_path;     // -keys FILE; empty = none
};
extern HeadlessOptions headless_options;
// Back to no options.
void headless_options_state_reset();

// One scripted press.
struct KeyPress {
    long frame;
    int code;  // PC set-1 scan code
    long hold;
};

// Result of reading a key script: presses sorted by frame (stable), or the
// first bad line.
struct KeyScript {
    std::vector<KeyPress> presses;
    int error_line;     // 0 = no error
    std::string error;  // message for error_line (outside text in it escaped and cut)
    int read_errno;     // the file could not be read: the system's reason; 0 = none
};

// What a script may hold: longer lines and more presses are refused, so an
// endless or huge stream ("-keys /dev/zero") is an error, not a crash.
constexpr size_t KEY_SCRIPT_MAX_LINE = 1024;  // bytes per line
constexpr size_t KEY_SCRIPT_MAX_PRESSES = 1000000;

// Parses script text. A bad line stops the parse with error_line set.
KeyScript key_script_parse(const std::string& text);
// Reads a script line by line from a file, within the limits above.
KeyScript key_script_read(FILE* file);

// The writer beside the reader: one line "FRAME KEY [HOLD]" per press (the
// hold left out when it is 1), after a comment that says how to play it,
// so that key_script_parse gives the same presses back. Keys without a name
// cannot be written and are left out.
std::string key_script_format(const std::vector<KeyPress>& presses, const std::string& comment);
// The same written whole to `path`. 0 on success, else nonzero with errno set.
int key_script_write(const char* path, const std::vector<KeyPress>& presses, const std::string& comment);

// Reads the options above from the command line (every argument after the
// program name, compared exactly). With -keys the script is read and checked
// here; a missing file or a malformed line is reported on standard output
// ("FILE:LINE: message") and the result is 1: the run must not start.
// Otherwise 0. Resets the options and the headless state first.
int headless_parse_options(int argc, char** argv);

// The backend's function table.
extern const PlatformBackend headless_backend;

// Working state of the backend, for tests and tools.
// A release_at value: the key is not held by the script.
constexpr long HEADLESS_NOT_HELD = -2;
constexpr std::array<long, 128> headless_none_held() {
    std::array<long, 128> a{};
    for (long& r : a) r = HEADLESS_NOT_HELD;
    return a;
}

struct HeadlessState {
    std::vector<KeyPress> script;
    size_t next_press = 0;  // first press not yet taken
    long frame = -1;        // frame announced by the last frame_tick, -1 before the first
    bool held[128] = {};    // keys down now
    bool seen[128] = {};    // a held key has been looked at since it went down
    // Frame at which a scripted key goes up (-1: at the next wait).
    std::array<long, 128> release_at = headless_none_held();
    bool queried[128] = {};     // asked about since the last wait step
    std::vector<int> buffer;    // key presses not yet read (key_read)
    int fallback_answers = 0;   // waits answered after the script ran out, since the last frame
    long polls_since_step = 0;  // key_down/key_read calls since the last frame or wait step
    bool waiting = false;       // a wait step has happened since the last frame
    int display_width = 0, display_height = 0;
    long frames_shown = 0;         // display_blit calls
    uint8_t palette[256][3] = {};  // 6-bit components, as set
    int leds = 0;
    int mouse_x = 0, mouse_y = 0;
    long audio_frames = 0;  // stereo frames written and dropped
    // With keep_taken, every press taken (from the script or as the answer
    // to a wait) as a script would hold it: a press taken at a frame at
    // that frame, one taken during a wait at the next frame with hold 1.
    bool keep_taken = false;
    std::vector<KeyPress> taken;
    uint64_t clock_base_ns = 0;  // monotonic clock at the last reset
};
extern HeadlessState headless_state;

// Clears the state (keeps the options).
void headless_state_reset();
// Replaces the key script (tests).
void headless_set_script(const std::vector<KeyPress>& presses);
// A key held or let go by a caller that drives the run itself, frame by
// frame (the Python environment's joystick): down until let go, whatever
// the script does.
void headless_hold(int code, bool down);
// The script goes on at `frame` (a run that starts from a saved state):
// presses before it are passed over, but for those still held then, which
// stay down for the rest of their time; the next frame_tick takes the
// presses of `frame` itself.
void headless_start_at_frame(long frame);
// One wait step, as when the program sleeps while waiting for a key: keys
// the program is waiting on are released, or else the next press is taken.
void headless_wait_step();
