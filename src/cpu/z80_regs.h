// Register access for the instruction handlers. Registers are named by the
// 3-bit codes of the opcodes (B C D E H L (HL) A) and the index selector X
// (0 HL, 1 IX, 2 IY): with X set, H and L stand for the index halves.
#pragma once
#include <cstdint>

#include "cpu/memory.h"
#include "cpu/z80.h"

namespace z80ops {

enum Reg8 { RB = 0, RC = 1, RD = 2, RE = 3, RH = 4, RL = 5, RM = 6, RA = 7 };

constexpr uint8_t FS = 0x80, FZ = 0x40, F5 = 0x20, FH = 0x10, F3 = 0x08, FP = 0x04, FN = 0x02,
                  FC = 0x01;

inline uint8_t& A() { return z80.af.h; }
inline uint8_t& F() { return z80.af.l; }

template <int X>
inline Z80Pair& xpair() {
    if constexpr (X == 0)
        return z80.hl;
    else if constexpr (X == 1)
        return z80.ix;
    else
        return z80.iy;
}

template <int R, int X = 0>
inline uint8_t& r8() {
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
inline Z80Pair& rp() {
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
inline Z80Pair& rp2() {
    if constexpr (P == 3)
        return z80.af;
    else
        return rp<P, X>();
}

// Operand bytes come straight from the data space at PC.
inline uint8_t fetch_arg() {
    uint8_t v = data_space[z80.pc.w];
    z80.pc.w = static_cast<uint16_t>(z80.pc.w + 1);
    return v;
}
inline uint16_t fetch_arg16() {
    unsigned lo = fetch_arg();
    unsigned hi = fetch_arg();
    return static_cast<uint16_t>(lo | (hi << 8));
}

// The address of the memory operand: (HL), or (IX+d) / (IY+d) with d read
// from the instruction.
template <int X>
inline int mem_addr() {
    if constexpr (X == 0) {
        return z80.hl.w;
    } else {
        int8_t d = static_cast<int8_t>(fetch_arg());
        return (xpair<X>().w + d) & 0xffff;
    }
}

inline int read8(int a) { return memory_read_byte(a); }
inline void write8(int a, int v) { memory_write_byte(a, v); }
// The low byte is read first: the two reads are separate statements, since
// the operands of | may be evaluated in either order and a handler sees it.
[[gnu::always_inline]] inline int read16(int a) {
    int v = read8(a);
    return v | (read8((a + 1) & 0xffff) << 8);
}
[[gnu::always_inline]] inline void write16(int a, int v) {
    write8(a, v & 0xff);
    write8((a + 1) & 0xffff, (v >> 8) & 0xff);
}

[[gnu::always_inline]] inline void push16(int v) {
    z80.sp.w = static_cast<uint16_t>(z80.sp.w - 2);
    write8(z80.sp.w, v & 0xff);
    write8((z80.sp.w + 1) & 0xffff, (v >> 8) & 0xff);
}
[[gnu::always_inline]] inline int pop16() {
    int v = read8(z80.sp.w);
    v |= read8((z80.sp.w + 1) & 0xffff) << 8;
    z80.sp.w = static_cast<uint16_t>(z80.sp.w + 2);
    return v;
}

// One opcode fetch: R counts it, PC moves past it.
inline uint8_t fetch_opcode() {
    ++z80.r;
    uint8_t op = opcode_space[z80.pc.w];
    z80.pc.w = static_cast<uint16_t>(z80.pc.w + 1);
    return op;
}

}  // namespace z80ops
