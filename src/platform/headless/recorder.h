// The session recorder: "-record FILE" writes what the player pressed during
// the run as a key script (key_script_format), from power-on on: the start
// screens, the game, the pause, the menus and the deck keys, so that
// "mazerec GAME -headless -keys FILE" plays the same session again.
//
// The script is written whole when the run ends (also at Ctrl-C and the
// window's close button, which end the run the same way).
//
// How a session becomes a script the headless backend replays exactly:
// - While frames run, the recorder stands between the program and the
//   window's keyboard and shows the program the keys as they were at the
//   start of the frame (the headless backend changes its keys only between
//   frames too). A key that goes down at frame F is a press at F; it is held
//   until the frame at which it is found up.
// - While the program waits for the player (start screens, pause, menus,
//   a key's release), keys are live, and every key that goes down is a press
//   of one frame at the next frame: the headless backend hands such presses
//   to a waiting program one after the other, in order.
// - The end of the run: an Esc press at the last frame (and one during a
//   wait, when the run ended in one), so that the replay ends there too.
// A headless run (keys from a script) records the presses its backend took.
#pragma once
#include <string>
#include <vector>

#include "platform/headless/headless.h"

struct PlatformBackend;

struct RecorderState {
    std::string path;  // "-record FILE"; empty = not recording
    bool active = false;
    bool headless = false;  // the presses come from the headless backend
    std::vector<KeyPress> presses;
};
extern RecorderState recorder_state;

// Forgets the options and what was recorded (nothing is written).
void recorder_state_reset();

// Reads "-record FILE" (the last one counts). 0, or 1 after saying why not.
int recorder_parse_options(int argc, char** argv);

// With -record: the backend to use in place of `backend`, which records
// what its keys do (the same backend for the headless one, which records
// itself). Without -record: `backend`.
const PlatformBackend* recorder_wrap(const PlatformBackend* backend);

// The presses so far, with the end of the run added, as the script holds them.
std::vector<KeyPress> recorder_session();

// Writes the script. 0 when written (or not recording), 1 after saying why not.
int recorder_close();
