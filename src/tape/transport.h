// The tape transport: the player's joystick during one level, as 16-bit
// run-length entries (joystick nibble in bits 15-12, the number of further
// port-0 reads of play it held in bits 11-0; 0 ends the tape), recorded from
// and played back into the game's reads of input port 0. One tape file
// ("<game>.Tnn" in the current folder) holds one level.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int TAPE_ENTRIES = 2048;
constexpr int TAPE_RECORD_LIMIT = 2046;  // the recording stops when the cursor gets here
constexpr int TAPE_RUN_LIMIT = 4095;

struct TapeTransport {
    uint16_t tape_buffer[TAPE_ENTRIES] = {};
    int cursor = 0;
    int run_count = 0;
    int last_direction = 15;
    int advance_done = 0;
    int saved_level = 0;   // the level this recording has written already (0 none)
    int load_problem = 0;  // why the last tape_load failed (TAPE_LOAD_*)
};

// Why a tape could not be played.
enum : int {
    TAPE_LOAD_OK = 0,
    TAPE_LOAD_MISSING,
    TAPE_LOAD_UNREADABLE,
    TAPE_LOAD_FOREIGN,
    TAPE_LOAD_OTHER_DIP
};

extern TapeTransport tape_transport;
void tape_transport_state_reset();

void tape_start();
int tape_transport_read(int value);
int tape_load(int level);
// Writes the level's tape whole. A tape of that level that this recording
// did not write itself is kept first as "<name>.bak" (one generation), and
// the console and the log say so. 1 on success.
int tape_save(int level);
// The version of a tape file from its first `size` bytes: true when they
// begin with the 12-byte header ("MAZEREC", a number of at most two digits
// that is at most 2, then three more bytes). Versions up to 1 have no DIP
// byte; version 2 has it at offset 12.
constexpr int TAPE_HEADER_SIZE = 12;
bool tape_header_version(const uint8_t* bytes, size_t size, int* version);

// The file name of a level's tape for the current game ("pacman.T01").
void tape_file_name(char* out, int size, int level);
