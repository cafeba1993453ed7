// The CB group (rotates and shifts, BIT, RES, SET) and its indexed forms.
#pragma once
#include "cpu/z80_alu.h"

namespace z80ops {

template <int Op, int R>
inline void rot_r() { r8<R>() = static_cast<uint8_t>(rot<Op>(r8<R>())); }
template <int Op, int X>
inline void rot_m() {
    int a = mem_addr<X>();
    write8(a, rot<Op>(read8(a)));
}
template <int B, int R>
inline void bit_r() { bit_test<B>(r8<R>()); }
template <int B, int X>
inline void bit_m() { bit_test<B>(read8(mem_addr<X>())); }
template <int B, int R>
inline void res_r() { r8<R>() = static_cast<uint8_t>(r8<R>() & ~(1 << B)); }
template <int B, int X>
inline void res_m() {
    int a = mem_addr<X>();
    write8(a, read8(a) & ~(1 << B));
}
template <int B, int R>
inline void set_r() { r8<R>() = static_cast<uint8_t>(r8<R>() | (1 << B)); }
template <int B, int X>
inline void set_m() {
    int a = mem_addr<X>();
    write8(a, read8(a) | (1 << B));
}

}  // namespace z80ops
