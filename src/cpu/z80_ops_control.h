// Jumps, calls, returns, restarts, HALT, DI/EI, the one-byte I/O
// instructions and the prefixes.
#pragma once
#include "cpu/z80_regs.h"

namespace z80ops {

// Condition by the opcode's 3-bit field: NZ Z NC C PO PE P M.
template <int CC>
inline bool cond() {
    constexpr uint8_t masks[4] = {FZ, FC, FP, FS};
    constexpr uint8_t mask = masks[CC >> 1];
    if constexpr (CC & 1)
        return (F() & mask) != 0;
    else
        return (F() & mask) == 0;
}

inline void jp() {
    int target = fetch_arg16();
    int here = (z80.pc.w - 3) & 0xffff;
    if (target == here) {
        // JP to itself: nothing more can happen in this slice
        if (z80_cycles_left > 0)
            z80_cycles_left = 0;
    } else if (target == ((here - 3) & 0xffff) && opcode_space[target] == 0x31) {
        // LD SP,nnnn / JP back to it: the program's idle loop
        if (z80_cycles_left > 10)
            z80_cycles_left = 10;
    }
    z80.pc.w = static_cast<uint16_t>(target);
}
template <int CC>
inline void jp_cc() {
    int target = fetch_arg16();
    if (cond<CC>())
        z80.pc.w = static_cast<uint16_t>(target);
}
template <int X>
inline void jp_hl() { z80.pc.w = xpair<X>().w; }

inline void jr() {
    int e = static_cast<int8_t>(fetch_arg());
    z80_cycles_left -= 5;
    if (e == -2) {
        // JR to itself
        if (z80_cycles_left > 0)
            z80_cycles_left = 0;
    } else if (e == -3 && opcode_space[(z80.pc.w - 3) & 0xffff] == 0xfb) {
        // EI / JR back to it: waiting for the interrupt
        if (z80_cycles_left > 4)
            z80_cycles_left = 4;
    }
    z80.pc.w = static_cast<uint16_t>(z80.pc.w + e);
}
template <int CC>
inline void jr_cc() {
    int e = static_cast<int8_t>(fetch_arg());
    if (cond<CC>()) {
        z80_cycles_left -= 5;
        z80.pc.w = static_cast<uint16_t>(z80.pc.w + e);
    }
}
inline void djnz() {
    int e = static_cast<int8_t>(fetch_arg());
    if (--z80.bc.h) {
        z80_cycles_left -= 5;
        z80.pc.w = static_cast<uint16_t>(z80.pc.w + e);
    }
}

inline void call() {
    int target = fetch_arg16();
    z80_cycles_left -= 7;
    push16(z80.pc.w);
    z80.pc.w = static_cast<uint16_t>(target);
}
template <int CC>
inline void call_cc() {
    int target = fetch_arg16();
    if (cond<CC>()) {
        z80_cycles_left -= 7;
        push16(z80.pc.w);
        z80.pc.w = static_cast<uint16_t>(target);
    }
}
inline void ret() {
    z80_cycles_left -= 6;
    z80.pc.w = static_cast<uint16_t>(pop16());
}
template <int CC>
inline void ret_cc() {
    if (cond<CC>()) {
        z80_cycles_left -= 6;
        z80.pc.w = static_cast<uint16_t>(pop16());
    }
}
template <int P>
inline void rst() {
    push16(z80.pc.w);
    z80.pc.w = P;
}

inline void halt() {
    z80.pc.w = static_cast<uint16_t>(z80.pc.w - 1);
    z80.halted = 1;
    if (z80_cycles_left > 0)
        z80_cycles_left = 0;
}

inline void di() { z80.iff1 = z80.iff2 = 0; }
inline void ei() {
    if (z80.iff1) {
        z80.iff2 = 1;
        return;
    }
    z80.iff1 = z80.iff2 = 1;
    // The instruction after EI runs as part of it: no interrupt in between.
    uint8_t code = fetch_opcode();
    z80_cycles_left -= time_plain[code];
    exec_plain[code]();
    z80_check_interrupts();
}

inline void out_n_a() { port_write_byte(fetch_arg(), A()); }
inline void in_a_n() { A() = static_cast<uint8_t>(port_read_byte(fetch_arg())); }

inline void prefix_cb() {
    uint8_t code = fetch_opcode();
    z80_cycles_left -= time_cb[code];
    exec_cb[code]();
}
inline void prefix_ed() {
    uint8_t code = fetch_opcode();
    z80_cycles_left -= time_ed[code];
    exec_ed[code]();
}
template <int X>
inline void prefix_index() {
    uint8_t code = fetch_opcode();
    z80_cycles_left -= time_index[code];
    if constexpr (X == 1)
        exec_dd[code]();
    else
        exec_fd[code]();
}
// DD CB d op: op is read past the displacement, without an R count; the
// handler reads d, and PC is then moved past op.
template <int X>
inline void prefix_index_cb() {
    uint8_t code = data_space[(z80.pc.w + 1) & 0xffff];
    z80_cycles_left -= time_index_cb[code];
    if constexpr (X == 1)
        exec_ddcb[code]();
    else
        exec_fdcb[code]();
    z80.pc.w = static_cast<uint16_t>(z80.pc.w + 1);
}
// A byte an index prefix does not modify: fetch it again on its own.
inline void unprefixed() { z80.pc.w = static_cast<uint16_t>(z80.pc.w - 1); }

}  // namespace z80ops
