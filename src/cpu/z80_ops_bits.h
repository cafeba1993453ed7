// The CB group (rotates and shifts, BIT, RES, SET) and its indexed forms.
#pragma once
#include "cpu/z80_alu.h"

namespace z80ops {

template <int Op, int R>
Z80_INLINE void rot_r() { r8<R>() = static_cast<uint8_t>(rot<Op>(r8<R>())); }
template <int Op, int X, class L>
Z80_INLINE void rot_m(L& l) {
    int a = mem_addr<X>(l);
    write8(l, a, rot<Op>(read8(l, a)));
}
template <int B, int R>
Z80_INLINE void bit_r() { bit_test<B>(r8<R>()); }
template <int B, int X, class L>
Z80_INLINE void bit_m(L& l) { bit_test<B>(read8(l, mem_addr<X>(l))); }
template <int B, int R>
Z80_INLINE void res_r() { r8<R>() = static_cast<uint8_t>(r8<R>() & ~(1 << B)); }
template <int B, int X, class L>
Z80_INLINE void res_m(L& l) {
    int a = mem_addr<X>(l);
    write8(l, a, read8(l, a) & ~(1 << B));
}
template <int B, int R>
Z80_INLINE void set_r() { r8<R>() = static_cast<uint8_t>(r8<R>() | (1 << B)); }
template <int B, int X, class L>
Z80_INLINE void set_m(L& l) {
    int a = mem_addr<X>(l);
    write8(l, a, read8(l, a) | (1 << B));
}

}  // namespace z80ops
