// The ED group: port I/O through C, 16-bit arithmetic with carry, loads of
// register pairs, NEG, RETN/RETI, IM, the I and R registers, RRD/RLD and the
// block instructions.
#pragma once
#include "cpu/z80_alu.h"

namespace z80ops {

template <int R>
inline void in_r_c() {
    int v = port_read_byte(z80.bc.l) & 0xff;
    r8<R>() = static_cast<uint8_t>(v);
    F() = static_cast<uint8_t>((F() & FC) | flags_szp[v]);
}
inline void in_f_c() {
    int v = port_read_byte(z80.bc.l) & 0xff;
    F() = static_cast<uint8_t>((F() & FC) | flags_szp[v]);
}
template <int R>
inline void out_c_r() { port_write_byte(z80.bc.l, r8<R>()); }
inline void out_c_0() { port_write_byte(z80.bc.l, 0); }

template <int P>
inline void sbc_hl() { z80.hl.w = static_cast<uint16_t>(sbc16(z80.hl.w, rp<P>().w)); }
template <int P>
inline void adc_hl() { z80.hl.w = static_cast<uint16_t>(adc16(z80.hl.w, rp<P>().w)); }
template <int P>
inline void ld_nn_rp() { write16(fetch_arg16(), rp<P>().w); }
template <int P>
inline void ld_rp_nni() { rp<P>().w = static_cast<uint16_t>(read16(fetch_arg16())); }

inline void neg() {
    int a = A();
    A() = 0;
    alu_sub(a);
}
inline void retn() {
    z80.iff1 = z80.iff2;
    z80_hook_retn();
    z80_cycles_left -= 6;
    z80.pc.w = static_cast<uint16_t>(pop16());
}
inline void reti() {
    z80_hook_reti();
    z80_cycles_left -= 6;
    z80.pc.w = static_cast<uint16_t>(pop16());
}
template <int M>
inline void im() { z80.im = M; }

inline void ld_i_a() { z80.i = A(); }
inline void ld_r_a() { z80.r = z80.r_written = A(); }
inline void ld_a_i() {
    A() = static_cast<uint8_t>(z80.i);
    F() = static_cast<uint8_t>((F() & FC) | flags_sz[A()] | (z80.iff2 ? FP : 0));
}
inline void ld_a_r() {
    A() = static_cast<uint8_t>((z80.r & 0x7f) | (z80.r_written & 0x80));
    F() = static_cast<uint8_t>((F() & FC) | flags_sz[A()] | (z80.iff2 ? FP : 0));
}
inline void rrd() {
    int m = read8(z80.hl.w), a = A();
    write8(z80.hl.w, ((a & 0x0f) << 4) | (m >> 4));
    A() = static_cast<uint8_t>((a & 0xf0) | (m & 0x0f));
    F() = static_cast<uint8_t>((F() & FC) | flags_szp[A()]);
}
inline void rld() {
    int m = read8(z80.hl.w), a = A();
    write8(z80.hl.w, ((m << 4) | (a & 0x0f)) & 0xff);
    A() = static_cast<uint8_t>((a & 0xf0) | (m >> 4));
    F() = static_cast<uint8_t>((F() & FC) | flags_szp[A()]);
}

// One step of a block instruction. T: 0 LD, 1 CP, 2 IN, 3 OUT; Dec: 1 for
// the decrementing forms. Returns true when a CP step found a match.
template <int T, int Dec>
inline bool block_step() {
    constexpr int delta = Dec ? -1 : 1;
    if constexpr (T == 0) {
        write8(z80.de.w, read8(z80.hl.w));
        z80.hl.w = static_cast<uint16_t>(z80.hl.w + delta);
        z80.de.w = static_cast<uint16_t>(z80.de.w + delta);
        z80.bc.w = static_cast<uint16_t>(z80.bc.w - 1);
        F() = static_cast<uint8_t>((F() & (FS | FZ | FC | F5 | F3)) | (z80.bc.w ? FP : 0));
        return false;
    } else if constexpr (T == 1) {
        int a = A(), v = read8(z80.hl.w), r = a - v;
        z80.hl.w = static_cast<uint16_t>(z80.hl.w + delta);
        z80.bc.w = static_cast<uint16_t>(z80.bc.w - 1);
        F() = static_cast<uint8_t>((F() & FC) | FN | flags_sz[r & 0xff] | ((a ^ v ^ r) & FH) |
                                   (z80.bc.w ? FP : 0));
        return (r & 0xff) == 0;
    } else if constexpr (T == 2) {
        write8(z80.hl.w, port_read_byte(z80.bc.l) & 0xff);
        z80.hl.w = static_cast<uint16_t>(z80.hl.w + delta);
        --z80.bc.h;
        F() = z80.bc.h ? FN : (FZ | FN);
        return false;
    } else {
        int v = read8(z80.hl.w);
        port_write_byte(z80.bc.l, v);
        --z80.bc.h;
        z80.hl.w = static_cast<uint16_t>(z80.hl.w + delta);
        F() = z80.bc.h ? FN : (FZ | FN);
        return false;
    }
}

template <int T, int Dec>
inline void block() { block_step<T, Dec>(); }

// The repeating forms run their steps inside one execution while the
// counter is not 0, no match was found and the slice has T-states left;
// when the slice runs out first, PC goes back onto the instruction.
template <int T, int Dec>
inline void block_rep() {
    bool match = block_step<T, Dec>();
    z80_cycles_left -= 21;
    for (;;) {
        const bool more = (T >= 2 ? z80.bc.h != 0 : z80.bc.w != 0) && !match;
        if (!more) {
            z80_cycles_left += 5;  // the last step costs 16
            return;
        }
        if (z80_cycles_left <= 0) {
            z80.pc.w = static_cast<uint16_t>(z80.pc.w - 2);
            return;
        }
        z80.r += 2;
        match = block_step<T, Dec>();
        z80_cycles_left -= 21;
    }
}

inline void patch() { z80_hook_patch(&z80); }

}  // namespace z80ops
