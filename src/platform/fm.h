// The FM synthesiser of Sound Blaster-class cards. No emulated machine here
// has FM sound: the chip is only put into a known state when audio starts
// (OPL3 mode on, four-operator pairs connected) and silenced at exit. Its
// base port comes from the "BLASTER" environment variable ("A220 I5 D1 T4"
// gives 0x220). There is no port access on this system, so every port
// operation goes to a recorder that keeps them in order (FmState.ops).
//
// audio_open_from_options / audio_close (platform/audio.h) call fm_open and
// fm_shutdown at the right moments; nothing else needs to.
#pragma once
#include <cstdint>

constexpr int FM_DELAY_PORT = 0x61;  // read as an access delay
constexpr int FM_DELAYS_AFTER_INDEX = 4;
constexpr int FM_DELAYS_AFTER_DATA = 7;
constexpr int FM_MAX_OPS = 8192;  // enough for one start and one stop

struct FmPortOp {
    uint16_t port;
    uint8_t value;    // byte written; 0 for a read
    uint8_t is_read;  // 1 = a delay read
};

struct FmState {
    int base_port = 0;  // register select; data at +1, second bank at +2 / +3
    int in_use = 0;     // fm_init has run and fm_shutdown has not
    FmPortOp ops[FM_MAX_OPS] = {};
    int op_count = 0;
    int ops_dropped = 0;  // operations past FM_MAX_OPS (not recorded)
};
extern FmState fm_state;

// Back to the program start: no port, not in use, nothing recorded.
void fm_state_reset();

// The port a "BLASTER" value names: the first letter A (either case), then
// hexadecimal digits up to the next space or the end. Returns 1 and sets
// *port when there is an A, else 0 (the FM chip is then not used).
int fm_port_from_blaster(const char* text, int* port);

// Start-up: unless *fm_disabled, read "BLASTER"; when it is missing print
// "\nBLASTER variable not found, disabling fm sound!\n" and set
// *fm_disabled = 1; when it names a port, fm_init. Returns 1 when the chip
// is in use.
int fm_open(int* fm_disabled);
// fm_open with the variable's text given (null = not set).
int fm_open_with(const char* blaster, int* fm_disabled);

// Second bank: 05h <- 01h (OPL3 mode), 04h <- 3Fh (four-operator pairs).
void fm_init();
// Both banks: registers 00h, then FFh down to 01h, set to 0. Only when in use.
void fm_shutdown();

// One register write: out(base + 2*bank, r), 4 delay reads,
// out(base + 2*bank + 1, v), 7 delay reads.
void fm_write(int bank, int reg, int value);
