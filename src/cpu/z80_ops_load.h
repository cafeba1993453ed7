// Loads, exchanges and the stack.
#pragma once
#include <utility>

#include "cpu/z80_regs.h"

namespace z80ops {

template <int D, int S, int X, class L>
Z80_INLINE void ld_r_r(L& l) {
    // r8 returns a proxy onto one half of a pair, so the assignment copies the byte and leaves the
    // other half as it was.
    r8<D, X>(l) = r8<S, X>(l);
}

// LD r,(HL) / LD r,(IX+d): the register is always the real one.
template <int D, int X, class L>
Z80_INLINE void ld_r_m(L& l) {
    int a = mem_addr<X>(l);
    r8<D>(l) = static_cast<uint8_t>(read8(l, a));
}
template <int S, int X, class L>
Z80_INLINE void ld_m_r(L& l) {
    int a = mem_addr<X>(l);
    write8(l, a, r8<S>(l));
}
template <int D, int X, class L>
Z80_INLINE void ld_r_n(L& l) {
    r8<D, X>(l) = fetch_arg(l);
}
template <int X, class L>
Z80_INLINE void ld_m_n(L& l) {
    int a = mem_addr<X>(l);
    // The displacement comes before the immediate in the instruction, so the address has to be
    // taken before this fetch; folding both into one call would leave their order open.
    write8(l, a, fetch_arg(l));
}

template <int P, int X, class L>
Z80_INLINE void ld_rp_nn(L& l) {
    rp<P, X>(l) = fetch_arg16(l);
}
template <int P, class L>
Z80_INLINE void ld_a_rp(L& l) {
    A(l) = static_cast<uint8_t>(read8(l, rp<P>(l)));
}
template <int P, class L>
Z80_INLINE void ld_rp_a(L& l) {
    write8(l, rp<P>(l), A(l));
}
template <int X, class L>
Z80_INLINE void ld_nn_hl(L& l) {
    write16(l, fetch_arg16(l), xpair<X>(l));
}
template <int X, class L>
Z80_INLINE void ld_hl_nn(L& l) {
    xpair<X>(l) = static_cast<uint16_t>(read16(l, fetch_arg16(l)));
}
template <class L>
Z80_INLINE void ld_nn_a(L& l) {
    write8(l, fetch_arg16(l), A(l));
}
template <class L>
Z80_INLINE void ld_a_nn(L& l) {
    A(l) = static_cast<uint8_t>(read8(l, fetch_arg16(l)));
}
template <int X, class L>
Z80_INLINE void ld_sp_hl(L& l) {
    l.sp = xpair<X>(l);
}

template <int P, int X, class L>
Z80_INLINE void push(L& l) {
    // P = 3 means AF here, not SP as in rp.
    push16(l, rp2<P, X>(l));
}
template <int P, int X, class L>
Z80_INLINE void pop(L& l) {
    // With P = 3 the popped low byte replaces all of F.
    rp2<P, X>(l) = static_cast<uint16_t>(pop16(l));
}

template <class L>
Z80_INLINE void ex_af(L& l) {
    // The alternate set has no copy in the live state, so the swap goes directly to z80 and needs
    // no flush.
    std::swap(l.af, z80.af2.w);
}
template <class L>
Z80_INLINE void exx(L& l) {
    std::swap(l.bc, z80.bc2.w);
    std::swap(l.de, z80.de2.w);
    std::swap(l.hl, z80.hl2.w);
}
template <class L>
Z80_INLINE void ex_de_hl(L& l) {
    std::swap(l.de, l.hl);
}
template <int X, class L>
Z80_INLINE void ex_sp_hl(L& l) {
    // The stacked word must be saved before the write replaces it. SP does not move: with HL =
    // 0x1234 and 0x5678 on the stack, HL ends as 0x5678 and the bytes at SP are 0x34, 0x12.
    int v = read16(l, l.sp);
    write16(l, l.sp, xpair<X>(l));
    xpair<X>(l) = static_cast<uint16_t>(v);
}

}  // namespace z80ops
