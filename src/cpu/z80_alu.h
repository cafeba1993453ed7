// The flag families: 8-bit arithmetic and logic, increment and decrement,
// 16-bit arithmetic, rotates and shifts, BIT. Sign, zero and parity come
// from the flag tables; half carry, overflow and carry from the operation.
#pragma once
#include "cpu/z80_regs.h"

namespace z80ops {

template <class L>
Z80_INLINE void alu_add(L& l, int v) {
    int a = A(l);
    int r = a + v;
    F(l) = static_cast<uint8_t>(flags_sz[r] | ((a ^ v ^ r) & FH) | (((a ^ r) & (v ^ r) & 0x80) >> 5));
    A(l) = static_cast<uint8_t>(r);
}
template <class L>
Z80_INLINE void alu_adc(L& l, int v) {
    int a = A(l);
    int r = a + v + (F(l) & FC);
    F(l) = static_cast<uint8_t>(flags_sz[r] | ((a ^ v ^ r) & FH) | (((a ^ r) & (v ^ r) & 0x80) >> 5));
    A(l) = static_cast<uint8_t>(r);
}
// A - v - carry_in; the 9-bit result indexes the flag table (bit 8 = borrow).
Z80_INLINE uint8_t sub_flags(int a, int v, int r) {
    return static_cast<uint8_t>(flags_sz[r & 0x1ff] | FN | ((a ^ v ^ r) & FH) |
                                (((a ^ v) & (a ^ r) & 0x80) >> 5));
}
template <class L>
Z80_INLINE void alu_sub(L& l, int v) {
    int a = A(l);
    int r = a - v;
    F(l) = sub_flags(a, v, r);
    A(l) = static_cast<uint8_t>(r);
}
template <class L>
Z80_INLINE void alu_sbc(L& l, int v) {
    int a = A(l);
    int r = a - v - (F(l) & FC);
    F(l) = sub_flags(a, v, r);
    A(l) = static_cast<uint8_t>(r);
}
template <class L>
Z80_INLINE void alu_cp(L& l, int v) {
    int a = A(l);
    F(l) = sub_flags(a, v, a - v);
}
template <class L>
Z80_INLINE void alu_and(L& l, int v) {
    A(l) = static_cast<uint8_t>(A(l) & v);
    F(l) = static_cast<uint8_t>(flags_szp[A(l)] | FH);
}
template <class L>
Z80_INLINE void alu_xor(L& l, int v) {
    A(l) = static_cast<uint8_t>(A(l) ^ v);
    F(l) = flags_szp[A(l)];
}
template <class L>
Z80_INLINE void alu_or(L& l, int v) {
    A(l) = static_cast<uint8_t>(A(l) | v);
    F(l) = flags_szp[A(l)];
}

// ALU operation by the opcode's 3-bit field: ADD ADC SUB SBC AND XOR OR CP.
template <int Op, class L>
Z80_INLINE void alu(L& l, int v) {
    if constexpr (Op == 0)
        alu_add(l, v);
    else if constexpr (Op == 1)
        alu_adc(l, v);
    else if constexpr (Op == 2)
        alu_sub(l, v);
    else if constexpr (Op == 3)
        alu_sbc(l, v);
    else if constexpr (Op == 4)
        alu_and(l, v);
    else if constexpr (Op == 5)
        alu_xor(l, v);
    else if constexpr (Op == 6)
        alu_or(l, v);
    else
        alu_cp(l, v);
}

template <class L>
Z80_INLINE int inc8(L& l, int v) {
    int r = (v + 1) & 0xff;
    F(l) =
        static_cast<uint8_t>((F(l) & FC) | flags_sz[r] | ((r & 0x0f) == 0 ? FH : 0) | (r == 0x80 ? FP : 0));
    return r;
}
template <class L>
Z80_INLINE int dec8(L& l, int v) {
    int r = (v - 1) & 0xff;
    F(l) = static_cast<uint8_t>((F(l) & FC) | FN | flags_sz[r] | ((r & 0x0f) == 0x0f ? FH : 0) |
                                (r == 0x7f ? FP : 0));
    return r;
}

// ADD HL,rr: S, Z, P/V and bits 5 and 3 keep their values.
template <class L>
Z80_INLINE int add16(L& l, int a, int b) {
    int r = a + b;
    F(l) = static_cast<uint8_t>((F(l) & (FS | FZ | FP | F5 | F3)) | (((a ^ b ^ r) >> 8) & FH) | (r >> 16));
    return r & 0xffff;
}
template <class L>
Z80_INLINE int adc16(L& l, int a, int b) {
    int r = a + b + (F(l) & FC);
    F(l) = static_cast<uint8_t>(((r >> 8) & FS) | ((r & 0xffff) == 0 ? FZ : 0) | (((a ^ b ^ r) >> 8) & FH) |
                                (((a ^ r) & (b ^ r) & 0x8000) >> 13) | ((r >> 16) & FC));
    return r & 0xffff;
}
template <class L>
Z80_INLINE int sbc16(L& l, int a, int b) {
    int r = a - b - (F(l) & FC);
    F(l) =
        static_cast<uint8_t>(FN | ((r >> 8) & FS) | ((r & 0xffff) == 0 ? FZ : 0) | (((a ^ b ^ r) >> 8) & FH) |
                             (((a ^ b) & (a ^ r) & 0x8000) >> 13) | ((r >> 16) & FC));
    return r & 0xffff;
}

// CB rotates and shifts by the opcode's 3-bit field:
// RLC RRC RL RR SLA SRA SLL SRL. Flags from flags_szp, C = bit shifted out.
template <int Op, class L>
Z80_INLINE int rot(L& l, int v) {
    int r, c;
    if constexpr (Op == 0) {
        c = v >> 7;
        r = (v << 1) | c;
    } else if constexpr (Op == 1) {
        c = v & 1;
        r = (v >> 1) | (c << 7);
    } else if constexpr (Op == 2) {
        c = v >> 7;
        r = (v << 1) | (F(l) & FC);
    } else if constexpr (Op == 3) {
        c = v & 1;
        r = (v >> 1) | ((F(l) & FC) << 7);
    } else if constexpr (Op == 4) {
        c = v >> 7;
        r = v << 1;
    } else if constexpr (Op == 5) {
        c = v & 1;
        r = (v >> 1) | (v & 0x80);
    } else if constexpr (Op == 6) {
        c = v >> 7;
        r = (v << 1) | 1;
    } else {
        c = v & 1;
        r = v >> 1;
    }
    r &= 0xff;
    F(l) = static_cast<uint8_t>(flags_szp[r] | c);
    return r;
}

template <int Bit, class L>
Z80_INLINE void bit_test(L& l, int v) {
    int set = v & (1 << Bit);
    F(l) = static_cast<uint8_t>((F(l) & FC) | FH | (set ? 0 : FZ) | ((Bit == 7 && set) ? FS : 0));
}

}  // namespace z80ops
