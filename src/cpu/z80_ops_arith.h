// 8-bit and 16-bit arithmetic, the accumulator rotates and the flag
// instructions (DAA, CPL, SCF, CCF).
#pragma once
#include "cpu/z80_alu.h"

namespace z80ops {

template <int Op, int R, int X>
Z80_INLINE void alu_r() { alu<Op>(r8<R, X>()); }
template <int Op, int X, class L>
Z80_INLINE void alu_m(L& l) { alu<Op>(read8(l, mem_addr<X>(l))); }
template <int Op, class L>
Z80_INLINE void alu_n(L& l) { alu<Op>(fetch_arg(l)); }

template <int R, int X>
Z80_INLINE void inc_r() { r8<R, X>() = static_cast<uint8_t>(inc8(r8<R, X>())); }
template <int R, int X>
Z80_INLINE void dec_r() { r8<R, X>() = static_cast<uint8_t>(dec8(r8<R, X>())); }
template <int X, class L>
Z80_INLINE void inc_m(L& l) {
    int a = mem_addr<X>(l);
    write8(l, a, inc8(read8(l, a)));
}
template <int X, class L>
Z80_INLINE void dec_m(L& l) {
    int a = mem_addr<X>(l);
    write8(l, a, dec8(read8(l, a)));
}

template <int P, int X>
Z80_INLINE void inc_rp() { rp<P, X>().w = static_cast<uint16_t>(rp<P, X>().w + 1); }
template <int P, int X>
Z80_INLINE void dec_rp() { rp<P, X>().w = static_cast<uint16_t>(rp<P, X>().w - 1); }
template <int P, int X>
Z80_INLINE void add_hl_rp() { xpair<X>().w = static_cast<uint16_t>(add16(xpair<X>().w, rp<P, X>().w)); }

// RLCA RRCA RLA RRA: S, Z, P/V and bits 5 and 3 keep their values.
template <int Op>
Z80_INLINE void rot_a() {
    int a = A(), c, r;
    if constexpr (Op == 0) {
        c = a >> 7;
        r = (a << 1) | c;
    } else if constexpr (Op == 1) {
        c = a & 1;
        r = (a >> 1) | (c << 7);
    } else if constexpr (Op == 2) {
        c = a >> 7;
        r = (a << 1) | (F() & FC);
    } else {
        c = a & 1;
        r = (a >> 1) | ((F() & FC) << 7);
    }
    A() = static_cast<uint8_t>(r);
    F() = static_cast<uint8_t>((F() & (FS | FZ | FP | F5 | F3)) | c);
}

Z80_INLINE void daa() {
    int f = F();
    int index = A() | ((f & FC) << 8) | ((f & FH) << 5) | ((f & FN) << 9);
    z80.af.w = daa_results[index];
}
Z80_INLINE void cpl() {
    A() = static_cast<uint8_t>(~A());
    F() = static_cast<uint8_t>((F() & (FS | FZ | FP | FC | F5 | F3)) | FH | FN);
}
Z80_INLINE void scf() { F() = static_cast<uint8_t>((F() & (FS | FZ | FP | F5 | F3)) | FC); }
Z80_INLINE void ccf() {
    int f = F();
    F() = static_cast<uint8_t>((f & (FS | FZ | FP | F5 | F3)) | ((f & FC) << 4) | ((f & FC) ^ FC));
}

}  // namespace z80ops
