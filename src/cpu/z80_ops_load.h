// Loads, exchanges and the stack.
#pragma once
#include <utility>

#include "cpu/z80_regs.h"

namespace z80ops {

template <int D, int S, int X>
Z80_INLINE void ld_r_r() { r8<D, X>() = r8<S, X>(); }

// LD r,(HL) / LD r,(IX+d): the register is always the real one.
template <int D, int X, class L>
Z80_INLINE void ld_r_m(L& l) {
    int a = mem_addr<X>(l);
    r8<D>() = static_cast<uint8_t>(read8(l, a));
}
template <int S, int X, class L>
Z80_INLINE void ld_m_r(L& l) {
    int a = mem_addr<X>(l);
    write8(l, a, r8<S>());
}
template <int D, int X, class L>
Z80_INLINE void ld_r_n(L& l) { r8<D, X>() = fetch_arg(l); }
template <int X, class L>
Z80_INLINE void ld_m_n(L& l) {
    int a = mem_addr<X>(l);
    write8(l, a, fetch_arg(l));
}

template <int P, int X, class L>
Z80_INLINE void ld_rp_nn(L& l) { rp<P, X>().w = fetch_arg16(l); }
template <int P, class L>
Z80_INLINE void ld_a_rp(L& l) { A() = static_cast<uint8_t>(read8(l, rp<P>().w)); }
template <int P, class L>
Z80_INLINE void ld_rp_a(L& l) { write8(l, rp<P>().w, A()); }
template <int X, class L>
Z80_INLINE void ld_nn_hl(L& l) { write16(l, fetch_arg16(l), xpair<X>().w); }
template <int X, class L>
Z80_INLINE void ld_hl_nn(L& l) { xpair<X>().w = static_cast<uint16_t>(read16(l, fetch_arg16(l))); }
template <class L>
Z80_INLINE void ld_nn_a(L& l) { write8(l, fetch_arg16(l), A()); }
template <class L>
Z80_INLINE void ld_a_nn(L& l) { A() = static_cast<uint8_t>(read8(l, fetch_arg16(l))); }
template <int X>
Z80_INLINE void ld_sp_hl() { z80.sp.w = xpair<X>().w; }

template <int P, int X, class L>
Z80_INLINE void push(L& l) { push16(l, rp2<P, X>().w); }
template <int P, int X, class L>
Z80_INLINE void pop(L& l) { rp2<P, X>().w = static_cast<uint16_t>(pop16(l)); }

Z80_INLINE void ex_af() { std::swap(z80.af.d, z80.af2.d); }
Z80_INLINE void exx() {
    std::swap(z80.bc.d, z80.bc2.d);
    std::swap(z80.de.d, z80.de2.d);
    std::swap(z80.hl.d, z80.hl2.d);
}
Z80_INLINE void ex_de_hl() { std::swap(z80.de.d, z80.hl.d); }
template <int X, class L>
Z80_INLINE void ex_sp_hl(L& l) {
    int v = read16(l, z80.sp.w);
    write16(l, z80.sp.w, xpair<X>().w);
    xpair<X>().w = static_cast<uint16_t>(v);
}

}  // namespace z80ops
