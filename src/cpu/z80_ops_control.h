// Jumps, calls, returns, restarts, HALT, DI/EI, the one-byte I/O
// instructions and the prefixes.
#pragma once
#include "cpu/z80_regs.h"

namespace z80ops {

// Condition by the opcode's 3-bit field: NZ Z NC C PO PE P M.
template <int CC, class L>
Z80_INLINE bool cond(L& l) {
    constexpr uint8_t masks[4] = {FZ, FC, FP, FS};
    constexpr uint8_t mask = masks[CC >> 1];
    if constexpr (CC & 1)
        return (F(l) & mask) != 0;
    else
        return (F(l) & mask) == 0;
}

template <class L>
Z80_INLINE void jp(L& l) {
    int target = fetch_arg16(l);
    int here = (l.pc - 3) & 0xffff;
    if (target == here) {
        // JP to itself: nothing more can happen in this slice
        l.limit(0);
    } else if (target == ((here - 3) & 0xffff) && l.opcodes[target] == 0x31) {
        // LD SP,nnnn / JP back to it: the program's idle loop
        l.limit(10);
    }
    l.pc = static_cast<uint16_t>(target);
}
template <int CC, class L>
Z80_INLINE void jp_cc(L& l) {
    int target = fetch_arg16(l);
    if (cond<CC>(l)) l.pc = static_cast<uint16_t>(target);
}
template <int X, class L>
Z80_INLINE void jp_hl(L& l) {
    l.pc = xpair<X>(l);
}

template <class L>
Z80_INLINE void jr(L& l) {
    int e = static_cast<int8_t>(fetch_arg(l));
    l.cycles -= 5;
    if (e == -2) {
        // JR to itself
        l.limit(0);
    } else if (e == -3 && l.opcodes[(l.pc - 3) & 0xffff] == 0xfb) {
        // EI / JR back to it: waiting for the interrupt
        l.limit(4);
    }
    l.pc = static_cast<uint16_t>(l.pc + e);
}
template <int CC, class L>
Z80_INLINE void jr_cc(L& l) {
    int e = static_cast<int8_t>(fetch_arg(l));
    if (cond<CC>(l)) {
        l.cycles -= 5;
        l.pc = static_cast<uint16_t>(l.pc + e);
    }
}
template <class L>
Z80_INLINE void djnz(L& l) {
    int e = static_cast<int8_t>(fetch_arg(l));
    const int b = (hi(l.bc) - 1) & 0xff;
    hi(l.bc) = b;
    if (b) {
        l.cycles -= 5;
        l.pc = static_cast<uint16_t>(l.pc + e);
    }
}

template <class L>
Z80_INLINE void call(L& l) {
    int target = fetch_arg16(l);
    l.cycles -= 7;
    push16(l, l.pc);
    l.pc = static_cast<uint16_t>(target);
}
template <int CC, class L>
Z80_INLINE void call_cc(L& l) {
    int target = fetch_arg16(l);
    if (cond<CC>(l)) {
        l.cycles -= 7;
        push16(l, l.pc);
        l.pc = static_cast<uint16_t>(target);
    }
}
template <class L>
Z80_INLINE void ret(L& l) {
    l.cycles -= 6;
    l.pc = static_cast<uint16_t>(pop16(l));
}
template <int CC, class L>
Z80_INLINE void ret_cc(L& l) {
    if (cond<CC>(l)) {
        l.cycles -= 6;
        l.pc = static_cast<uint16_t>(pop16(l));
    }
}
template <int P, class L>
Z80_INLINE void rst(L& l) {
    push16(l, l.pc);
    l.pc = P;
}

template <class L>
Z80_INLINE void halt(L& l) {
    l.pc = static_cast<uint16_t>(l.pc - 1);
    z80.halted = 1;
    l.limit(0);
}

Z80_INLINE void di() { z80.iff1 = z80.iff2 = 0; }
// The instruction after EI runs as part of it, through the dispatch table:
// no interrupt in between.
template <class L>
Z80_INLINE void ei(L& l) {
    if (z80.iff1) {
        z80.iff2 = 1;
        return;
    }
    z80.iff1 = z80.iff2 = 1;
    l.flush();
    GlobalLive g;
    uint8_t code = fetch_opcode(g);
    z80_cycles_left -= time_plain[code];
    exec_plain[code]();
    z80_check_interrupts();
    l.reload();
}

template <class L>
Z80_INLINE void out_n_a(L& l) {
    int port = fetch_arg(l);
    port_write(l, port, A(l));
}
template <class L>
Z80_INLINE void in_a_n(L& l) {
    int port = fetch_arg(l);
    A(l) = static_cast<uint8_t>(port_read(l, port));
}

// The prefixes of the dispatch tables (the run loop has its own).
Z80_INLINE void prefix_cb() {
    GlobalLive g;
    uint8_t code = fetch_opcode(g);
    z80_cycles_left -= time_cb[code];
    exec_cb[code]();
}
Z80_INLINE void prefix_ed() {
    GlobalLive g;
    uint8_t code = fetch_opcode(g);
    z80_cycles_left -= time_ed[code];
    exec_ed[code]();
}
template <int X>
Z80_INLINE void prefix_index() {
    GlobalLive g;
    uint8_t code = fetch_opcode(g);
    z80_cycles_left -= time_index[code];
    if constexpr (X == 1)
        exec_dd[code]();
    else
        exec_fd[code]();
}
// DD CB d op: op is read past the displacement, without an R count; the
// handler reads d, and PC is then moved past op.
template <int X>
Z80_INLINE void prefix_index_cb() {
    uint8_t code = data_space[(z80.pc.w + 1) & 0xffff];
    z80_cycles_left -= time_index_cb[code];
    if constexpr (X == 1)
        exec_ddcb[code]();
    else
        exec_fdcb[code]();
    z80.pc.w = static_cast<uint16_t>(z80.pc.w + 1);
}
// A byte an index prefix does not modify: fetch it again on its own.
template <class L>
Z80_INLINE void unprefixed(L& l) {
    l.pc = static_cast<uint16_t>(l.pc - 1);
}

}  // namespace z80ops
