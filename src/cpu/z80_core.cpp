// The Z80 run loop, reset, interrupt acceptance and the register-file
// operations of the CPU interface.
#include <cstring>

#include "base/state_io.h"
#include "cpu/cpu.h"
#include "cpu/z80.h"
#include "cpu/z80_regs.h"

using namespace z80ops;

Z80State z80;
int z80_cycles_left = 0;
Z80CoreState z80_core_state;

void z80_core_state_reset() { z80_core_state = Z80CoreState{}; }

// The seed lives outside z80, so it survives the memset and each machine reset gives R the next
// value of the sequence.
void z80_core_machine_reset() {
    std::memset(&z80, 0, sizeof z80);
    z80.sp.w = 0xf000;
    // R starts from a fixed 48-bit linear congruential sequence.
    z80_core_state.reset_seed = z80_core_state.reset_seed * 25214903917ull + 11;
    z80.r = static_cast<uint32_t>((z80_core_state.reset_seed >> 16) & 0x7fffffff);
    z80.pending_irq = INT_NONE;
    z80.pending_nmi = 0;
}

void z80_core_save(Z80State* destination) { *destination = z80; }
void z80_core_load(const Z80State* source) { z80 = *source; }
int z80_core_pc() { return z80.pc.w; }

void z80_core_raise(int value) {
    // The NMI has a flag of its own and can wait beside a maskable request; a second maskable
    // request replaces the first.
    if (value == INT_NMI)
        z80.pending_nmi = 1;
    else if (value != INT_NONE)
        z80.pending_irq = value;
}

void z80_core_clear() {
    z80.pending_irq = INT_NONE;
    z80.pending_nmi = 0;
}

// Works on the global z80, so the run loop flushes its local registers before calling this and
// reloads them after.
void z80_check_interrupts() {
    if (!z80.pending_nmi && z80.pending_irq == INT_NONE) return;
    if (!z80.pending_nmi && !z80.iff1) return;  // the maskable request stays latched
    GlobalLive l;
    z80.iff1 = 0;
    // PC rests on the HALT opcode while halted; stepping over it makes the pushed return address
    // the next instruction.
    if (z80.halted) {
        z80.pc.w = static_cast<uint16_t>(z80.pc.w + 1);
        z80.halted = 0;
    }
    // The NMI wins; a maskable request stays latched, held back by the cleared iff1.
    if (z80.pending_nmi) {
        z80.pending_nmi = 0;
        push16(l, z80.pc.w);
        z80.pc.w = 0x0066;
        return;
    }
    int v = z80.pending_irq;
    z80.pending_irq = INT_NONE;
    switch (z80.im) {
    case 2:
        push16(l, z80.pc.w);
        // With i = 0x12 and v = 0x34 the handler address is read from 0x1234.
        z80.pc.w = static_cast<uint16_t>(read16(l, ((z80.i & 0xff) << 8) | (v & 0xff)));
        break;
    case 1:
        z80_cycles_left -= time_plain[0xff];
        exec_plain[0xff]();
        break;
    default:
        // Bits 16 to 23 hold a jump or call opcode and the low word its target: 0xcd1234 calls
        // 0x1234.
        if (((v >> 16) & 0xff) == 0xc3) {
            z80.pc.w = static_cast<uint16_t>(v);
        } else if (((v >> 16) & 0xff) == 0xcd) {
            push16(l, z80.pc.w);
            z80.pc.w = static_cast<uint16_t>(v);
        } else {
            z80_cycles_left -= time_plain[v & 0xff];
            exec_plain[v & 0xff]();
        }
        break;
    }
}

// z80_core_run, the loop, is generated with the dispatch tables.

// ---------------------------------------------------------------- save states

// Every field of the register file, in a fixed order; a new field must be
// added here (the size check below stops the build until it is).
static_assert(sizeof(Z80State) == 12 * sizeof(Z80Pair) + 9 * sizeof(int32_t),
              "a new Z80State field needs its place in z80_state_write / z80_state_read");

void z80_state_write(StateWriter& w, const Z80State& s) {
    for (const Z80Pair* p :
         {&s.af, &s.bc, &s.de, &s.hl, &s.ix, &s.iy, &s.pc, &s.sp, &s.af2, &s.bc2, &s.de2, &s.hl2})
        w.u16(p->w);
    w.i32(s.iff1);
    w.i32(s.iff2);
    w.i32(s.halted);
    w.i32(s.im);
    w.i32(s.i);
    w.u32(s.r);
    w.i32(s.r_written);
    w.i32(s.pending_irq);
    w.i32(s.pending_nmi);
}

void z80_state_read(StateReader& r, Z80State& s) {
    s = Z80State{};
    for (Z80Pair* p :
         {&s.af, &s.bc, &s.de, &s.hl, &s.ix, &s.iy, &s.pc, &s.sp, &s.af2, &s.bc2, &s.de2, &s.hl2})
        p->w = static_cast<uint16_t>(r.u16());
    s.iff1 = r.i32() != 0;
    s.iff2 = r.i32() != 0;
    s.halted = r.i32() != 0;
    s.im = r.i32();
    s.i = r.i32() & 0xff;
    s.r = r.u32();
    s.r_written = r.i32();
    s.pending_irq = r.i32();
    s.pending_nmi = r.i32() != 0;
    if (s.im < 0 || s.im > 2) r.fail();
}
