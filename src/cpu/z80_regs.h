// Register access for the instruction handlers. Registers are named by the
// 3-bit codes of the opcodes (B C D E H L (HL) A) and the index selector X
// (0 HL, 1 IX, 2 IY): with X set, H and L stand for the index halves.
#pragma once
#include <cstdint>

#include "cpu/cpu.h"
#include "cpu/memory.h"
#include "cpu/z80.h"

// The handlers are small and run in the core's dispatch loop: always inline
// them, whatever the compiler's size limits say.
#define Z80_INLINE [[gnu::always_inline]] inline

namespace z80ops {

enum Reg8 { RB = 0, RC = 1, RD = 2, RE = 3, RH = 4, RL = 5, RM = 6, RA = 7 };

constexpr uint8_t FS = 0x80, FZ = 0x40, F5 = 0x20, FH = 0x10, F3 = 0x08, FP = 0x04, FN = 0x02, FC = 0x01;

// One byte of a register pair: the high (Shift 8) or the low (Shift 0) half
// of the 16-bit value, read and written as an int 0-255.
template <int Shift>
struct ByteOf {
    uint16_t& w;
    Z80_INLINE operator int() const { return (w >> Shift) & 0xff; }
    Z80_INLINE const ByteOf& operator=(int v) const {
        w = static_cast<uint16_t>((w & ~(0xff << Shift)) | ((v & 0xff) << Shift));
        return *this;
    }
    Z80_INLINE const ByteOf& operator=(const ByteOf& other) const { return *this = static_cast<int>(other); }
};
Z80_INLINE ByteOf<8> hi(uint16_t& w) { return ByteOf<8>{w}; }
Z80_INLINE ByteOf<0> lo(uint16_t& w) { return ByteOf<0>{w}; }

// Where the handlers find the registers, PC, the T-states left and R: the
// live register file itself (the dispatch tables, called one opcode at a
// time), or copies in the run loop's own variables, which the compiler keeps
// in registers. The copies are written back before every call out of the
// core (memory and port handlers, hooks, the interrupt check) and read again
// after it, so that whatever runs outside sees and may change the real
// values. The alternate set, IX, IY, I, the interrupt state and the latches
// are always the live register file's: the loop keeps its host registers for
// the main set, SP, PC, the T-states left and its instruction count.
//
// The loop does not count R by itself: every instruction it starts is an
// opcode fetch, so R is the instruction count plus `r_rest`, which counts
// the other fetches (prefixed opcodes, repeated block steps) and takes
// LD R,A.
struct GlobalLive {
    uint16_t& af = z80.af.w;
    uint16_t& bc = z80.bc.w;
    uint16_t& de = z80.de.w;
    uint16_t& hl = z80.hl.w;
    uint16_t& ix = z80.ix.w;
    uint16_t& iy = z80.iy.w;
    uint16_t& sp = z80.sp.w;
    uint16_t& pc = z80.pc.w;
    int& cycles = z80_cycles_left;
    uint8_t*& data = data_space;
    uint8_t*& opcodes = opcode_space;
    int& page_shift = memory_state.page_shift;
    void flush() {}
    void reload() {}
    // R: every opcode fetch counts.
    uint32_t r_value() const { return z80.r; }
    void set_r(uint32_t v) { z80.r = v; }
    void add_r(uint32_t n) { z80.r += n; }
    // The T-states left, and a cap on them (the idle loops and HALT).
    int left() const { return cycles; }
    void limit(int most) {
        if (cycles > most) cycles = most;
    }
};
//
// The run loop tests for the end of the slice and for an interrupt to take
// with one test: while an interrupt can be taken, the T-states left are
// banked and `cycles` counts from 0, so that the instruction under way ends
// the loop; the loop then adds the bank back and takes the interrupt if the
// slice has T-states left. The pending requests and IFF1 only change in
// calls out of the core (handlers, hooks, the interrupt check itself), and
// EI takes its own interrupt, so the reload after each such call is the one
// place that banks.
struct LocalLive {
    uint16_t af, bc, de, hl, sp, pc;
    uint16_t& ix = z80.ix.w;
    uint16_t& iy = z80.iy.w;
    int cycles;
    int bank;                             // T-states left = cycles + bank
    uint64_t count = 0;                   // instructions started
    uint32_t r_rest;                      // R less the instructions' fetches
    uint8_t*& data = data_space;          // read where it is, like IX and IY
    uint8_t* opcodes;                     // only read back
    static constexpr int page_shift = 8;  // the loop runs with 256-byte pages only
    Z80_INLINE uint32_t r_value() const { return r_rest + static_cast<uint32_t>(count); }
    Z80_INLINE void set_r(uint32_t v) { r_rest = v - static_cast<uint32_t>(count); }
    Z80_INLINE void add_r(uint32_t n) { r_rest += n; }
    Z80_INLINE int left() const { return cycles + bank; }
    Z80_INLINE void limit(int most) {
        if (cycles + bank > most) cycles = most - bank;
    }
    // Folds the bank back into `cycles` (the loop does it at its end).
    Z80_INLINE void unbank() {
        cycles += bank;
        bank = 0;
    }
    Z80_INLINE void flush() {
        z80.af.w = af;
        z80.bc.w = bc;
        z80.de.w = de;
        z80.hl.w = hl;
        z80.sp.w = sp;
        z80.pc.w = pc;
        z80_cycles_left = cycles + bank;
        z80.r = r_value();
    }
    Z80_INLINE void reload() {
        af = z80.af.w;
        bc = z80.bc.w;
        de = z80.de.w;
        hl = z80.hl.w;
        sp = z80.sp.w;
        pc = z80.pc.w;
        cycles = z80_cycles_left;
        bank = 0;
        set_r(z80.r);
        opcodes = opcode_space;
        if (z80.pending_nmi | ((z80.pending_irq != INT_NONE) & (z80.iff1 != 0))) [[unlikely]] {
            bank = cycles;
            cycles = 0;
        }
    }
};

template <class L>
Z80_INLINE ByteOf<8> A(L& l) {
    return hi(l.af);
}
template <class L>
Z80_INLINE ByteOf<0> F(L& l) {
    return lo(l.af);
}

template <int X, class L>
Z80_INLINE uint16_t& xpair(L& l) {
    if constexpr (X == 0)
        return l.hl;
    else if constexpr (X == 1)
        return l.ix;
    else
        return l.iy;
}

template <int R, int X = 0, class L>
Z80_INLINE auto r8(L& l) {
    static_assert(R != RM, "memory operand has no register");
    if constexpr (R == RB)
        return hi(l.bc);
    else if constexpr (R == RC)
        return lo(l.bc);
    else if constexpr (R == RD)
        return hi(l.de);
    else if constexpr (R == RE)
        return lo(l.de);
    else if constexpr (R == RH)
        return hi(xpair<X>(l));
    else if constexpr (R == RL)
        return lo(xpair<X>(l));
    else
        return hi(l.af);
}

// Register pairs by the opcode's 2-bit field: BC DE HL SP (rp) or
// BC DE HL AF (rp2, for PUSH and POP).
template <int P, int X = 0, class L>
Z80_INLINE uint16_t& rp(L& l) {
    if constexpr (P == 0)
        return l.bc;
    else if constexpr (P == 1)
        return l.de;
    else if constexpr (P == 2)
        return xpair<X>(l);
    else
        return l.sp;
}
template <int P, int X = 0, class L>
Z80_INLINE uint16_t& rp2(L& l) {
    if constexpr (P == 3)
        return l.af;
    else
        return rp<P, X>(l);
}

// Operand bytes come straight from the data space at PC.
template <class L>
Z80_INLINE uint8_t fetch_arg(L& l) {
    uint8_t v = l.data[l.pc];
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
        return l.hl;
    } else {
        int8_t d = static_cast<int8_t>(fetch_arg(l));
        return (xpair<X>(l) + d) & 0xffff;
    }
}

// Memory through the page tables: RAM and ROM pages directly, the rest
// through their handlers (with the live values written back around them).
template <class L>
Z80_INLINE int read8(L& l, int a) {
    const unsigned page_number = static_cast<unsigned>(a) >> l.page_shift;
    if (memory_state.read_plain[page_number]) [[likely]]
        return l.data[a];
    const ReadPage& page = memory_state.read_pages[page_number];
    l.flush();
    int v = page.handler(a - page.offset) & 0xff;
    l.reload();
    return v;
}
template <class L>
Z80_INLINE void write8(L& l, int a, int v) {
    const unsigned page_number = static_cast<unsigned>(a) >> l.page_shift;
    if (memory_state.write_plain[page_number]) [[likely]] {
        l.data[a] = static_cast<uint8_t>(v);
        return;
    }
    const WritePage& page = memory_state.write_pages[page_number];
    l.flush();
    page.handler(a - page.offset, v);
    l.reload();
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
    l.sp = static_cast<uint16_t>(l.sp - 2);
    write8(l, l.sp, v & 0xff);
    write8(l, (l.sp + 1) & 0xffff, (v >> 8) & 0xff);
}
template <class L>
Z80_INLINE int pop16(L& l) {
    int v = read8(l, l.sp);
    v |= read8(l, (l.sp + 1) & 0xffff) << 8;
    l.sp = static_cast<uint16_t>(l.sp + 2);
    return v;
}

// One opcode fetch: R counts it, PC moves past it.
template <class L>
Z80_INLINE uint8_t fetch_opcode(L& l) {
    l.add_r(1);
    uint8_t op = l.opcodes[l.pc];
    l.pc = static_cast<uint16_t>(l.pc + 1);
    return op;
}

// The run loop's fetch of an instruction's first byte: the instruction
// count is its R count.
Z80_INLINE uint8_t fetch_instruction(LocalLive& l) {
    ++l.count;
    uint8_t op = l.opcodes[l.pc];
    l.pc = static_cast<uint16_t>(l.pc + 1);
    return op;
}

}  // namespace z80ops
