// 8-bit and 16-bit arithmetic, the accumulator rotates and the flag
// instructions (DAA, CPL, SCF, CCF).
#pragma once
#include "cpu/z80_alu.h"

namespace z80ops {

template <int Op, int R, int X, class L>
Z80_INLINE void alu_r(L& l) {
    // X matters for register codes 4 and 5 alone: r8 then picks H and L, or the halves of IX or
    // IY.
    alu<Op>(l, r8<R, X>(l));
}
template <int Op, int X, class L>
Z80_INLINE void alu_m(L& l) {
    alu<Op>(l, read8(l, mem_addr<X>(l)));
}
template <int Op, class L>
Z80_INLINE void alu_n(L& l) {
    alu<Op>(l, fetch_arg(l));
}

template <int R, int X, class L>
Z80_INLINE void inc_r(L& l) {
    r8<R, X>(l) = static_cast<uint8_t>(inc8(l, r8<R, X>(l)));
}
template <int R, int X, class L>
Z80_INLINE void dec_r(L& l) {
    r8<R, X>(l) = static_cast<uint8_t>(dec8(l, r8<R, X>(l)));
}
template <int X, class L>
Z80_INLINE void inc_m(L& l) {
    // The address is worked out once and kept: with X set, mem_addr fetches the displacement and
    // moves PC, so a second call would swallow the next byte.
    int a = mem_addr<X>(l);
    write8(l, a, inc8(l, read8(l, a)));
}
template <int X, class L>
Z80_INLINE void dec_m(L& l) {
    int a = mem_addr<X>(l);
    write8(l, a, dec8(l, read8(l, a)));
}

template <int P, int X, class L>
Z80_INLINE void inc_rp(L& l) {
    // The cast wraps 0xffff to 0; F is left alone.
    rp<P, X>(l) = static_cast<uint16_t>(rp<P, X>(l) + 1);
}
template <int P, int X, class L>
Z80_INLINE void dec_rp(L& l) {
    rp<P, X>(l) = static_cast<uint16_t>(rp<P, X>(l) - 1);
}
template <int P, int X, class L>
Z80_INLINE void add_hl_rp(L& l) {
    xpair<X>(l) = static_cast<uint16_t>(add16(l, xpair<X>(l), rp<P, X>(l)));
}

// RLCA RRCA RLA RRA: S, Z, P/V and bits 5 and 3 keep their values.
template <int Op, class L>
Z80_INLINE void rot_a(L& l) {
    int a = A(l), c, r;
    if constexpr (Op == 0) {
        c = a >> 7;
        r = (a << 1) | c;
    } else if constexpr (Op == 1) {
        c = a & 1;
        r = (a >> 1) | (c << 7);
    } else if constexpr (Op == 2) {
        c = a >> 7;
        // The old carry enters at bit 0, so F must be read before it is rebuilt below. With A =
        // 0x80 and C set, r is 0x101: A becomes 0x01 and c is 1.
        r = (a << 1) | (F(l) & FC);
    } else {
        c = a & 1;
        r = (a >> 1) | ((F(l) & FC) << 7);
    }
    A(l) = static_cast<uint8_t>(r);
    // H and N are missing from the mask and so end up clear.
    F(l) = static_cast<uint8_t>((F(l) & (FS | FZ | FP | F5 | F3)) | c);
}

template <class L>
Z80_INLINE void daa(L& l) {
    int f = F(l);
    // Packs the index as daa_results was filled: A in bits 0-7, C in bit 8, H in bit 9, N in bit
    // 10. A = 0x9a with all three clear gives 0x09a, whose entry is 0x0055: A = 0, with Z, H, P/V
    // and C set.
    int index = A(l) | ((f & FC) << 8) | ((f & FH) << 5) | ((f & FN) << 9);
    l.af = daa_results[index];
}
template <class L>
Z80_INLINE void cpl(L& l) {
    A(l) = static_cast<uint8_t>(~A(l));
    F(l) = static_cast<uint8_t>((F(l) & (FS | FZ | FP | FC | F5 | F3)) | FH | FN);
}
template <class L>
Z80_INLINE void scf(L& l) {
    F(l) = static_cast<uint8_t>((F(l) & (FS | FZ | FP | F5 | F3)) | FC);
}
template <class L>
Z80_INLINE void ccf(L& l) {
    int f = F(l);
    // FC shifted left by 4 lands on FH, so H takes the old carry while C gets its inverse; N is
    // cleared.
    F(l) = static_cast<uint8_t>((f & (FS | FZ | FP | F5 | F3)) | ((f & FC) << 4) | ((f & FC) ^ FC));
}

}  // namespace z80ops
