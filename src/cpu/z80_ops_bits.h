// The CB group (rotates and shifts, BIT, RES, SET) and its indexed forms.
#pragma once
#include "cpu/z80_alu.h"

namespace z80ops {

template <int Op, int R, class L>
Z80_INLINE void rot_r(L& l) {
    // No index selector is passed to r8, so codes 4 and 5 are the real H and L here.
    r8<R>(l) = static_cast<uint8_t>(rot<Op>(l, r8<R>(l)));
}
template <int Op, int X, class L>
Z80_INLINE void rot_m(L& l) {
    // For the indexed forms PC stands on the displacement here; mem_addr steps over it, and
    // prefix_index_cb then skips the opcode byte.
    int a = mem_addr<X>(l);
    write8(l, a, rot<Op>(l, read8(l, a)));
}
template <int B, int R, class L>
Z80_INLINE void bit_r(L& l) {
    bit_test<B>(l, r8<R>(l));
}
template <int B, int X, class L>
Z80_INLINE void bit_m(L& l) {
    bit_test<B>(l, read8(l, mem_addr<X>(l)));
}
template <int B, int R, class L>
Z80_INLINE void res_r(L& l) {
    r8<R>(l) = static_cast<uint8_t>(r8<R>(l) & ~(1 << B));
}
template <int B, int X, class L>
Z80_INLINE void res_m(L& l) {
    int a = mem_addr<X>(l);
    // The inverted mask is a negative int, but read8 yields 0-255, so the result stays a byte: B =
    // 7 turns 0xff into 0x7f.
    write8(l, a, read8(l, a) & ~(1 << B));
}
template <int B, int R, class L>
Z80_INLINE void set_r(L& l) {
    r8<R>(l) = static_cast<uint8_t>(r8<R>(l) | (1 << B));
}
template <int B, int X, class L>
Z80_INLINE void set_m(L& l) {
    int a = mem_addr<X>(l);
    write8(l, a, read8(l, a) | (1 << B));
}

}  // namespace z80ops
