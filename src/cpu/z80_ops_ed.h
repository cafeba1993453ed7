// The ED group: port I/O through C, 16-bit arithmetic with carry, loads of
// register pairs, NEG, RETN/RETI, IM, the I and R registers, RRD/RLD and the
// block instructions.
#pragma once
#include "cpu/z80_alu.h"

namespace z80ops {

template <int R, class L>
Z80_INLINE void in_r_c(L& l) {
    int v = port_read(l, lo(l.bc)) & 0xff;
    r8<R>(l) = static_cast<uint8_t>(v);
    F(l) = static_cast<uint8_t>((F(l) & FC) | flags_szp[v]);
}
template <class L>
Z80_INLINE void in_f_c(L& l) {
    int v = port_read(l, lo(l.bc)) & 0xff;
    F(l) = static_cast<uint8_t>((F(l) & FC) | flags_szp[v]);
}
template <int R, class L>
Z80_INLINE void out_c_r(L& l) {
    port_write(l, lo(l.bc), r8<R>(l));
}
template <class L>
Z80_INLINE void out_c_0(L& l) {
    port_write(l, lo(l.bc), 0);
}

template <int P, class L>
Z80_INLINE void sbc_hl(L& l) {
    l.hl = static_cast<uint16_t>(sbc16(l, l.hl, rp<P>(l)));
}
template <int P, class L>
Z80_INLINE void adc_hl(L& l) {
    l.hl = static_cast<uint16_t>(adc16(l, l.hl, rp<P>(l)));
}
template <int P, class L>
Z80_INLINE void ld_nn_rp(L& l) {
    write16(l, fetch_arg16(l), rp<P>(l));
}
template <int P, class L>
Z80_INLINE void ld_rp_nni(L& l) {
    rp<P>(l) = static_cast<uint16_t>(read16(l, fetch_arg16(l)));
}

template <class L>
Z80_INLINE void neg(L& l) {
    int a = A(l);
    A(l) = 0;
    alu_sub(l, a);
}
template <class L>
Z80_INLINE void retn(L& l) {
    z80.iff1 = z80.iff2;
    l.flush();
    z80_hook_retn();
    l.reload();
    l.cycles -= 6;
    l.pc = static_cast<uint16_t>(pop16(l));
}
template <class L>
Z80_INLINE void reti(L& l) {
    l.flush();
    z80_hook_reti();
    l.reload();
    l.cycles -= 6;
    l.pc = static_cast<uint16_t>(pop16(l));
}
template <int M>
Z80_INLINE void im() {
    z80.im = M;
}

template <class L>
Z80_INLINE void ld_i_a(L& l) {
    z80.i = A(l);
}
template <class L>
Z80_INLINE void ld_r_a(L& l) {
    z80.r_written = A(l);
    l.set_r(static_cast<uint32_t>(z80.r_written));
}
template <class L>
Z80_INLINE void ld_a_i(L& l) {
    A(l) = static_cast<uint8_t>(z80.i);
    F(l) = static_cast<uint8_t>((F(l) & FC) | flags_sz[A(l)] | (z80.iff2 ? FP : 0));
}
template <class L>
Z80_INLINE void ld_a_r(L& l) {
    A(l) = static_cast<uint8_t>((l.r_value() & 0x7f) | (z80.r_written & 0x80));
    F(l) = static_cast<uint8_t>((F(l) & FC) | flags_sz[A(l)] | (z80.iff2 ? FP : 0));
}
template <class L>
Z80_INLINE void rrd(L& l) {
    int m = read8(l, l.hl), a = A(l);
    write8(l, l.hl, ((a & 0x0f) << 4) | (m >> 4));
    A(l) = static_cast<uint8_t>((a & 0xf0) | (m & 0x0f));
    F(l) = static_cast<uint8_t>((F(l) & FC) | flags_szp[A(l)]);
}
template <class L>
Z80_INLINE void rld(L& l) {
    int m = read8(l, l.hl), a = A(l);
    write8(l, l.hl, ((m << 4) | (a & 0x0f)) & 0xff);
    A(l) = static_cast<uint8_t>((a & 0xf0) | (m >> 4));
    F(l) = static_cast<uint8_t>((F(l) & FC) | flags_szp[A(l)]);
}

// One step of a block instruction. T: 0 LD, 1 CP, 2 IN, 3 OUT; Dec: 1 for
// the decrementing forms. Returns true when a CP step found a match.
template <int T, int Dec, class L>
Z80_INLINE bool block_step(L& l) {
    constexpr int delta = Dec ? -1 : 1;
    if constexpr (T == 0) {
        write8(l, l.de, read8(l, l.hl));
        l.hl = static_cast<uint16_t>(l.hl + delta);
        l.de = static_cast<uint16_t>(l.de + delta);
        l.bc = static_cast<uint16_t>(l.bc - 1);
        F(l) = static_cast<uint8_t>((F(l) & (FS | FZ | FC | F5 | F3)) | (l.bc ? FP : 0));
        return false;
    } else if constexpr (T == 1) {
        int a = A(l), v = read8(l, l.hl), r = a - v;
        l.hl = static_cast<uint16_t>(l.hl + delta);
        l.bc = static_cast<uint16_t>(l.bc - 1);
        F(l) = static_cast<uint8_t>((F(l) & FC) | FN | flags_sz[r & 0xff] | ((a ^ v ^ r) & FH) |
                                    (l.bc ? FP : 0));
        return (r & 0xff) == 0;
    } else if constexpr (T == 2) {
        write8(l, l.hl, port_read(l, lo(l.bc)) & 0xff);
        l.hl = static_cast<uint16_t>(l.hl + delta);
        hi(l.bc) = hi(l.bc) - 1;
        F(l) = hi(l.bc) ? FN : (FZ | FN);
        return false;
    } else {
        int v = read8(l, l.hl);
        port_write(l, lo(l.bc), v);
        hi(l.bc) = hi(l.bc) - 1;
        l.hl = static_cast<uint16_t>(l.hl + delta);
        F(l) = hi(l.bc) ? FN : (FZ | FN);
        return false;
    }
}

template <int T, int Dec, class L>
Z80_INLINE void block(L& l) {
    block_step<T, Dec>(l);
}

// The repeating forms run their steps inside one execution while the
// counter is not 0, no match was found and the slice has T-states left;
// when the slice runs out first, PC goes back onto the instruction.
template <int T, int Dec, class L>
Z80_INLINE void block_rep(L& l) {
    bool match = block_step<T, Dec>(l);
    l.cycles -= 21;
    for (;;) {
        const bool more = (T >= 2 ? hi(l.bc) != 0 : l.bc != 0) && !match;
        if (!more) {
            l.cycles += 5;  // the last step costs 16
            return;
        }
        if (l.left() <= 0) {
            l.pc = static_cast<uint16_t>(l.pc - 2);
            return;
        }
        l.add_r(2);
        match = block_step<T, Dec>(l);
        l.cycles -= 21;
    }
}

template <class L>
Z80_INLINE void patch(L& l) {
    l.flush();
    z80_hook_patch(&z80);
    l.reload();
}

}  // namespace z80ops
