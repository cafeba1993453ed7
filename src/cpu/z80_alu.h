// The flag families: 8-bit arithmetic and logic, increment and decrement,
// 16-bit arithmetic, rotates and shifts, BIT. Sign, zero and parity come
// from the flag tables; half carry, overflow and carry from the operation.
#pragma once
#include "cpu/z80_regs.h"

namespace z80ops {

Z80_INLINE void alu_add(int v) {
    int a = A();
    int r = a + v;
    F() = static_cast<uint8_t>(flags_sz[r] | ((a ^ v ^ r) & FH) | (((a ^ r) & (v ^ r) & 0x80) >> 5));
    A() = static_cast<uint8_t>(r);
}
Z80_INLINE void alu_adc(int v) {
    int a = A();
    int r = a + v + (F() & FC);
    F() = static_cast<uint8_t>(flags_sz[r] | ((a ^ v ^ r) & FH) | (((a ^ r) & (v ^ r) & 0x80) >> 5));
    A() = static_cast<uint8_t>(r);
}
// A - v - carry_in; the 9-bit result indexes the flag table (bit 8 = borrow).
Z80_INLINE uint8_t sub_flags(int a, int v, int r) {
    return static_cast<uint8_t>(flags_sz[r & 0x1ff] | FN | ((a ^ v ^ r) & FH) |
                                (((a ^ v) & (a ^ r) & 0x80) >> 5));
}
Z80_INLINE void alu_sub(int v) {
    int a = A();
    int r = a - v;
    F() = sub_flags(a, v, r);
    A() = static_cast<uint8_t>(r);
}
Z80_INLINE void alu_sbc(int v) {
    int a = A();
    int r = a - v - (F() & FC);
    F() = sub_flags(a, v, r);
    A() = static_cast<uint8_t>(r);
}
Z80_INLINE void alu_cp(int v) {
    int a = A();
    F() = sub_flags(a, v, a - v);
}
Z80_INLINE void alu_and(int v) {
    A() = static_cast<uint8_t>(A() & v);
    F() = static_cast<uint8_t>(flags_szp[A()] | FH);
}
Z80_INLINE void alu_xor(int v) {
    A() = static_cast<uint8_t>(A() ^ v);
    F() = flags_szp[A()];
}
Z80_INLINE void alu_or(int v) {
    A() = static_cast<uint8_t>(A() | v);
    F() = flags_szp[A()];
}

// ALU operation by the opcode's 3-bit field: ADD ADC SUB SBC AND XOR OR CP.
template <int Op>
Z80_INLINE void alu(int v) {
    if constexpr (Op == 0)
        alu_add(v);
    else if constexpr (Op == 1)
        alu_adc(v);
    else if constexpr (Op == 2)
        alu_sub(v);
    else if constexpr (Op == 3)
        alu_sbc(v);
    else if constexpr (Op == 4)
        alu_and(v);
    else if constexpr (Op == 5)
        alu_xor(v);
    else if constexpr (Op == 6)
        alu_or(v);
    else
        alu_cp(v);
}

Z80_INLINE int inc8(int v) {
    int r = (v + 1) & 0xff;
    F() = static_cast<uint8_t>((F() & FC) | flags_sz[r] | ((r & 0x0f) == 0 ? FH : 0) | (r == 0x80 ? FP : 0));
    return r;
}
Z80_INLINE int dec8(int v) {
    int r = (v - 1) & 0xff;
    F() = static_cast<uint8_t>((F() & FC) | FN | flags_sz[r] | ((r & 0x0f) == 0x0f ? FH : 0) |
                               (r == 0x7f ? FP : 0));
    return r;
}

// ADD HL,rr: S, Z, P/V and bits 5 and 3 keep their values.
Z80_INLINE int add16(int a, int b) {
    int r = a + b;
    F() = static_cast<uint8_t>((F() & (FS | FZ | FP | F5 | F3)) | (((a ^ b ^ r) >> 8) & FH) | (r >> 16));
    return r & 0xffff;
}
Z80_INLINE int adc16(int a, int b) {
    int r = a + b + (F() & FC);
    F() = static_cast<uint8_t>(((r >> 8) & FS) | ((r & 0xffff) == 0 ? FZ : 0) | (((a ^ b ^ r) >> 8) & FH) |
                               (((a ^ r) & (b ^ r) & 0x8000) >> 13) | ((r >> 16) & FC));
    return r & 0xffff;
}
Z80_INLINE int sbc16(int a, int b) {
    int r = a - b - (F() & FC);
    F() = static_cast<uint8_t>(FN | ((r >> 8) & FS) | ((r & 0xffff) == 0 ? FZ : 0) |
                               (((a ^ b ^ r) >> 8) & FH) | (((a ^ b) & (a ^ r) & 0x8000) >> 13) |
                               ((r >> 16) & FC));
    return r & 0xffff;
}

// CB rotates and shifts by the opcode's 3-bit field:
// RLC RRC RL RR SLA SRA SLL SRL. Flags from flags_szp, C = bit shifted out.
template <int Op>
Z80_INLINE int rot(int v) {
    int r, c;
    if constexpr (Op == 0) {
        c = v >> 7;
        r = (v << 1) | c;
    } else if constexpr (Op == 1) {
        c = v & 1;
        r = (v >> 1) | (c << 7);
    } else if constexpr (Op == 2) {
        c = v >> 7;
        r = (v << 1) | (F() & FC);
    } else if constexpr (Op == 3) {
        c = v & 1;
        r = (v >> 1) | ((F() & FC) << 7);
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
    F() = static_cast<uint8_t>(flags_szp[r] | c);
    return r;
}

template <int Bit>
Z80_INLINE void bit_test(int v) {
    int set = v & (1 << Bit);
    F() = static_cast<uint8_t>((F() & FC) | FH | (set ? 0 : FZ) | ((Bit == 7 && set) ? FS : 0));
}

}  // namespace z80ops
