// Loads, exchanges and the stack.
#pragma once
#include <utility>

#include "cpu/z80_regs.h"

namespace z80ops {

template <int D, int S, int X>
inline void ld_r_r() { r8<D, X>() = r8<S, X>(); }

// LD r,(HL) / LD r,(IX+d): the register is always the real one.
template <int D, int X>
inline void ld_r_m() {
    int a = mem_addr<X>();
    r8<D>() = static_cast<uint8_t>(read8(a));
}
template <int S, int X>
inline void ld_m_r() {
    int a = mem_addr<X>();
    write8(a, r8<S>());
}
template <int D, int X>
inline void ld_r_n() { r8<D, X>() = fetch_arg(); }
template <int X>
inline void ld_m_n() {
    int a = mem_addr<X>();
    write8(a, fetch_arg());
}

template <int P, int X>
inline void ld_rp_nn() { rp<P, X>().w = fetch_arg16(); }
template <int P>
inline void ld_a_rp() { A() = static_cast<uint8_t>(read8(rp<P>().w)); }
template <int P>
inline void ld_rp_a() { write8(rp<P>().w, A()); }
template <int X>
inline void ld_nn_hl() { write16(fetch_arg16(), xpair<X>().w); }
template <int X>
inline void ld_hl_nn() { xpair<X>().w = static_cast<uint16_t>(read16(fetch_arg16())); }
inline void ld_nn_a() { write8(fetch_arg16(), A()); }
inline void ld_a_nn() { A() = static_cast<uint8_t>(read8(fetch_arg16())); }
template <int X>
inline void ld_sp_hl() { z80.sp.w = xpair<X>().w; }

template <int P, int X>
inline void push() { push16(rp2<P, X>().w); }
template <int P, int X>
inline void pop() { rp2<P, X>().w = static_cast<uint16_t>(pop16()); }

inline void ex_af() { std::swap(z80.af.d, z80.af2.d); }
inline void exx() {
    std::swap(z80.bc.d, z80.bc2.d);
    std::swap(z80.de.d, z80.de2.d);
    std::swap(z80.hl.d, z80.hl2.d);
}
inline void ex_de_hl() { std::swap(z80.de.d, z80.hl.d); }
template <int X>
inline void ex_sp_hl() {
    int v = read16(z80.sp.w);
    write16(z80.sp.w, xpair<X>().w);
    xpair<X>().w = static_cast<uint16_t>(v);
}

}  // namespace z80ops
