// The Z80 core: the live register file of the active CPU, the operations the
// CPU interface calls, and the dispatch and timing tables.
#pragma once
#include <array>
#include <cstdint>

// A register pair: the 16-bit value in `w` (upper half of `d` zero), the
// first-named register in `h`, the second in `l`.
union Z80Pair {
    uint32_t d;
    struct {
        uint16_t w;
        uint16_t unused_w;
    };
    struct {
        uint8_t l;
        uint8_t h;
        uint8_t unused_b2;
        uint8_t unused_b3;
    };
};
static_assert(sizeof(Z80Pair) == 4);

struct Z80State {
    Z80Pair af, bc, de, hl;
    Z80Pair ix, iy;
    Z80Pair pc, sp;
    Z80Pair af2, bc2, de2, hl2;  // the alternate set
    int32_t iff1, iff2;
    int32_t halted;
    int32_t im;
    int32_t i;
    uint32_t r;           // counts every opcode fetch (wrapping); low 7 bits visible
    int32_t r_written;    // last LD R,A value; its bit 7 is R's bit 7
    int32_t pending_irq;  // data-bus value, or INT_NONE
    int32_t pending_nmi;
};

// The live register file and the T-states left in the current slice.
extern Z80State z80;
extern int z80_cycles_left;

// Process-wide values of the core besides the register file.
struct Z80CoreState {
    uint64_t reset_seed = 0;    // the generator behind R at reset
    bool tables_built = false;  // flag tables filled (refilled when cleared)
    uint64_t instructions = 0;  // instructions started by the run loop, ever
};
extern Z80CoreState z80_core_state;
// Back to the state at program start (seed 0, counter 0).
void z80_core_state_reset();

// The emulated reset of the CPU: registers to their reset values, R from
// the next value of the seed's sequence, no interrupt pending.
void z80_core_machine_reset();
int z80_core_run(int cycles);
void z80_core_save(Z80State* destination);
void z80_core_load(const Z80State* source);
int z80_core_pc();
void z80_core_raise(int value);
void z80_core_clear();

// The register file in a save state's CPU section. The read fails the
// reader on values the core never holds (an interrupt mode beyond 2).
class StateWriter;
class StateReader;
void z80_state_write(StateWriter& w, const Z80State& s);
void z80_state_read(StateReader& r, Z80State& s);

// Accepts a pending interrupt when it can be taken.
void z80_check_interrupts();

// Fills the flag and DAA tables (z80_core_run does this on first use).
void z80_build_tables();

// Notification hooks of RETI, RETN and ED FE; they do nothing here.
void z80_hook_reti();
void z80_hook_retn();
void z80_hook_patch(Z80State* regs);

using Z80Handler = void (*)();
extern const std::array<Z80Handler, 256> exec_plain, exec_cb, exec_dd, exec_fd, exec_ed, exec_ddcb, exec_fdcb;
extern const std::array<int, 256> time_plain, time_cb, time_ed, time_index, time_index_cb;

// Flag tables: entries 256-511 repeat 0-255 with C set.
extern uint8_t flags_sz[512];
extern uint8_t flags_szp[512];
extern uint8_t flags_p[512];
// New AF, indexed by A + 256 C + 512 H + 1024 N.
extern uint16_t daa_results[2048];
