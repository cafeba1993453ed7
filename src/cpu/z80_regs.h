// Register access for the instruction handlers. Registers are named by the
// 3-bit codes of the opcodes (B C D E H L (HL) A) and the index selector X
// (0 HL, 1 IX, 2 IY): with X set, H and L stand for the index halves.
#pragma once
#include <cstdint>

#include "cpu/memory.h"
#include "cpu/z80.h"

// The handlers are small and run in the core's dispatch loop: always inline
// them, whatever the compiler's size limits say.
#define Z80_INLINE [[gnu::always_inline]] inline

namespace z80ops {

enum Reg8 { RB = 0, RC = 1, RD = 2, RE = 3, RH = 4, RL = 5, RM = 6, RA = 7 };

constexpr uint8_t FS = 0x80, FZ = 0x40, F5 = 0x20, FH = 0x10, F3 = 0x08, FP = 0x04, FN = 0x02,
                  FC = 0x01;

Z80_INLINE uint8_t& A() { return z80.af.h; }
Z80_INLINE uint8_t& F() { return z80.af.l; }

template <int X>
Z80_INLINE Z80Pair& xpair() {
    if constexpr (X == 0)
        return z80.hl;
    else if constexpr (X == 1)
        return z80.ix;
    else
        return z80.iy;
}

template <int R, int X = 0>
Z80_INLINE uint8_t& r8() {
    static_assert(R != RM, "memory operand has no register");
    if constexpr (R == RB)
        return z80.bc.h;
    else if constexpr (R == RC)
        return z80.bc.l;
    else if constexpr (R == RD)
        return z80.de.h;
    else if constexpr (R == RE)
        return z80.de.l;
    else if constexpr (R == RH)
        return xpair<X>().h;
    else if constexpr (R == RL)
        return xpair<X>().l;
    else
        return z80.af.h;
}

// Register pairs by the opcode's 2-bit field: BC DE HL SP (rp) or
// BC DE HL AF (rp2, for PUSH and POP).
template <int P, int X = 0>
Z80_INLINE Z80Pair& rp() {
    if constexpr (P == 0)
        return z80.bc;
    else if constexpr (P == 1)
        return z80.de;
    else if constexpr (P == 2)
        return xpair<X>();
    else
        return z80.sp;
}
template <int P, int X = 0>
Z80_INLINE Z80Pair& rp2() {
    if constexpr (P == 3)
        return z80.af;
    else
        return rp<P, X>();
}

// Where the handlers find PC, the T-states left and R: the live register
// file itself (the dispatch tables, called one opcode at a time), or copies
// in the run loop's own variables, which the compiler keeps in registers.
// The copies are written back before every call out of the core (memory and
// port handlers, hooks, the interrupt check) and read again after it, so
// that whatever runs outside sees and may change the real values.
struct GlobalLive {
    uint16_t& pc = z80.pc.w;
    int& cycles = z80_cycles_left;
    uint32_t& r = z80.r;
    void flush() {}
    void reload() {}
};
struct LocalLive {
    uint16_t pc;
    int cycles;
    uint32_t r;
    Z80_INLINE void flush() {
        z80.pc.w = pc;
        z80_cycles_left = cycles;
        z80.r = r;
    }
    Z80_INLINE void reload() {
        pc = z80.pc.w;
        cycles = z80_cycles_left;
        r = z80.r;
    }
};

// Operand bytes come straight from the data space at PC.
template <class L>
Z80_INLINE uint8_t fetch_arg(L& l) {
    uint8_t v = data_space[l.pc];
    l.pc = static_cast<uint16_t>(l.pc + 1);
    return v;
}
template <class L>
Z80_INLINE uint16_t fetch_arg16(L& l) {
    unsigned lo = fetch_arg(l);
    unsigned hi = fetch_arg(l);
    return static_cast<uint16_t>(lo | (hi << 8));
}

// The address of the memory operand: (HL), or (IX+d) / (IY+d) with d read
// from the instruction.
template <int X, class L>
Z80_INLINE int mem_addr(L& l) {
    if constexpr (X == 0) {
        return z80.hl.w;
    } else {
        int8_t d = static_cast<int8_t>(fetch_arg(l));
        return (xpair<X>().w + d) & 0xffff;
    }
}

// Memory through the page tables: RAM and ROM pages directly, the rest
// through their handlers (with the live values written back around them).
template <class L>
Z80_INLINE int read8(L& l, int a) {
    const ReadPage& page = memory_read_page(a);
    if (page.handler) [[unlikely]] {
        l.flush();
        int v = page.handler(a - page.offset) & 0xff;
        l.reload();
        return v;
    }
    return data_space[a];
}
template <class L>
Z80_INLINE void write8(L& l, int a, int v) {
    const WritePage& page = memory_write_page(a);
    if (page.handler) [[unlikely]] {
        l.flush();
        page.handler(a - page.offset, v);
        l.reload();
        return;
    }
    data_space[a] = static_cast<uint8_t>(v);
}
template <class L>
Z80_INLINE int port_read(L& l, int port) {
    l.flush();
    int v = port_read_byte(port);
    l.reload();
    return v;
}
template <class L>
Z80_INLINE void port_write(L& l, int port, int v) {
    l.flush();
    port_write_byte(port, v);
    l.reload();
}

// The low byte is read first: the two reads are separate statements, since
// the operands of | may be evaluated in either order and a handler sees it.
template <class L>
Z80_INLINE int read16(L& l, int a) {
    int v = read8(l, a);
    return v | (read8(l, (a + 1) & 0xffff) << 8);
}
template <class L>
Z80_INLINE void write16(L& l, int a, int v) {
    write8(l, a, v & 0xff);
    write8(l, (a + 1) & 0xffff, (v >> 8) & 0xff);
}

template <class L>
Z80_INLINE void push16(L& l, int v) {
    z80.sp.w = static_cast<uint16_t>(z80.sp.w - 2);
    write8(l, z80.sp.w, v & 0xff);
    write8(l, (z80.sp.w + 1) & 0xffff, (v >> 8) & 0xff);
}
template <class L>
Z80_INLINE int pop16(L& l) {
    int v = read8(l, z80.sp.w);
    v |= read8(l, (z80.sp.w + 1) & 0xffff) << 8;
    z80.sp.w = static_cast<uint16_t>(z80.sp.w + 2);
    return v;
}

// One opcode fetch: R counts it, PC moves past it.
template <class L>
Z80_INLINE uint8_t fetch_opcode(L& l) {
    ++l.r;
    uint8_t op = opcode_space[l.pc];
    l.pc = static_cast<uint16_t>(l.pc + 1);
    return op;
}

}  // namespace z80ops
