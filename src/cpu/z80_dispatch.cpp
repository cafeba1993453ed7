// The seven dispatch tables and the five timing tables, generated from the
// opcode description: every opcode of every group gets a handler of its own
// with its operands fixed at compile time. The run loop is generated from the
// same description: a threaded loop in which every opcode of every group has
// a label of its own with its handler and its charge inlined, and jumps to
// the next opcode's label itself.
#include <utility>

#include "cpu/cpu.h"

#include "cpu/z80_decode.h"
#include "cpu/z80_ops_arith.h"
#include "cpu/z80_ops_bits.h"
#include "cpu/z80_ops_control.h"
#include "cpu/z80_ops_ed.h"
#include "cpu/z80_ops_load.h"

namespace z80ops {
namespace {

// Unprefixed opcodes (X = 0) and their DD (X = 1) and FD (X = 2) forms.
template <int Code, int X, class L>
Z80_INLINE void main_handler(L& l) {
    constexpr OpInfo d = describe_main(Code, X);
    constexpr int K = d.kind, a = d.a, b = d.b;
    if constexpr (K == K_NONE) {
    } else if constexpr (K == K_UNPREFIXED) {
        unprefixed(l);
    } else if constexpr (K == K_LD_R_R) {
        ld_r_r<a, b, X>(l);
    } else if constexpr (K == K_LD_R_M) {
        ld_r_m<a, X>(l);
    } else if constexpr (K == K_LD_M_R) {
        ld_m_r<b, X>(l);
    } else if constexpr (K == K_LD_R_N) {
        ld_r_n<a, X>(l);
    } else if constexpr (K == K_LD_M_N) {
        ld_m_n<X>(l);
    } else if constexpr (K == K_LD_RP_NN) {
        ld_rp_nn<a, X>(l);
    } else if constexpr (K == K_LD_A_RP) {
        ld_a_rp<a>(l);
    } else if constexpr (K == K_LD_RP_A) {
        ld_rp_a<a>(l);
    } else if constexpr (K == K_LD_NN_HL) {
        ld_nn_hl<X>(l);
    } else if constexpr (K == K_LD_HL_NN) {
        ld_hl_nn<X>(l);
    } else if constexpr (K == K_LD_NN_A) {
        ld_nn_a(l);
    } else if constexpr (K == K_LD_A_NN) {
        ld_a_nn(l);
    } else if constexpr (K == K_LD_SP_HL) {
        ld_sp_hl<X>(l);
    } else if constexpr (K == K_PUSH) {
        push<a, X>(l);
    } else if constexpr (K == K_POP) {
        pop<a, X>(l);
    } else if constexpr (K == K_EX_AF) {
        ex_af(l);
    } else if constexpr (K == K_EXX) {
        exx(l);
    } else if constexpr (K == K_EX_DE_HL) {
        ex_de_hl(l);
    } else if constexpr (K == K_EX_SP_HL) {
        ex_sp_hl<X>(l);
    } else if constexpr (K == K_ALU_R) {
        alu_r<a, b, X>(l);
    } else if constexpr (K == K_ALU_M) {
        alu_m<a, X>(l);
    } else if constexpr (K == K_ALU_N) {
        alu_n<a>(l);
    } else if constexpr (K == K_INC_R) {
        inc_r<a, X>(l);
    } else if constexpr (K == K_DEC_R) {
        dec_r<a, X>(l);
    } else if constexpr (K == K_INC_M) {
        inc_m<X>(l);
    } else if constexpr (K == K_DEC_M) {
        dec_m<X>(l);
    } else if constexpr (K == K_INC_RP) {
        inc_rp<a, X>(l);
    } else if constexpr (K == K_DEC_RP) {
        dec_rp<a, X>(l);
    } else if constexpr (K == K_ADD_HL_RP) {
        add_hl_rp<a, X>(l);
    } else if constexpr (K == K_ROT_A) {
        rot_a<a>(l);
    } else if constexpr (K == K_DAA) {
        daa(l);
    } else if constexpr (K == K_CPL) {
        cpl(l);
    } else if constexpr (K == K_SCF) {
        scf(l);
    } else if constexpr (K == K_CCF) {
        ccf(l);
    } else if constexpr (K == K_JP) {
        jp(l);
    } else if constexpr (K == K_JP_CC) {
        jp_cc<a>(l);
    } else if constexpr (K == K_JP_HL) {
        jp_hl<X>(l);
    } else if constexpr (K == K_JR) {
        jr(l);
    } else if constexpr (K == K_JR_CC) {
        jr_cc<a>(l);
    } else if constexpr (K == K_DJNZ) {
        djnz(l);
    } else if constexpr (K == K_CALL) {
        call(l);
    } else if constexpr (K == K_CALL_CC) {
        call_cc<a>(l);
    } else if constexpr (K == K_RET) {
        ret(l);
    } else if constexpr (K == K_RET_CC) {
        ret_cc<a>(l);
    } else if constexpr (K == K_RST) {
        rst<a>(l);
    } else if constexpr (K == K_HALT) {
        halt(l);
    } else if constexpr (K == K_DI) {
        di();
    } else if constexpr (K == K_EI) {
        ei(l);
    } else if constexpr (K == K_OUT_N_A) {
        out_n_a(l);
    } else if constexpr (K == K_IN_A_N) {
        in_a_n(l);
    } else if constexpr (K == K_PREFIX_CB) {
        if constexpr (X == 0)
            prefix_cb();
        else
            prefix_index_cb<X>();
    } else if constexpr (K == K_PREFIX_DD) {
        prefix_index<1>();
    } else if constexpr (K == K_PREFIX_FD) {
        prefix_index<2>();
    } else if constexpr (K == K_PREFIX_ED) {
        prefix_ed();
    } else {
        static_assert(K == K_NONE, "opcode kind without a handler");
    }
}

// CB group (X = 0) and DD CB / FD CB (X = 1, 2).
template <int Code, int X, class L>
Z80_INLINE void cb_handler(L& l) {
    constexpr OpInfo d = describe_cb(Code, X);
    constexpr int K = d.kind, a = d.a, b = d.b;
    if constexpr (K == K_NONE) {
        if constexpr (X != 0) fetch_arg(l);  // skip the displacement
    } else if constexpr (K == K_ROT_R) {
        rot_r<a, b>(l);
    } else if constexpr (K == K_ROT_M) {
        rot_m<a, X>(l);
    } else if constexpr (K == K_BIT_R) {
        bit_r<a, b>(l);
    } else if constexpr (K == K_BIT_M) {
        bit_m<a, X>(l);
    } else if constexpr (K == K_RES_R) {
        res_r<a, b>(l);
    } else if constexpr (K == K_RES_M) {
        res_m<a, X>(l);
    } else if constexpr (K == K_SET_R) {
        set_r<a, b>(l);
    } else if constexpr (K == K_SET_M) {
        set_m<a, X>(l);
    } else {
        static_assert(K == K_NONE, "opcode kind without a handler");
    }
}

template <int Code, class L>
Z80_INLINE void ed_handler(L& l) {
    constexpr OpInfo d = describe_ed(Code);
    constexpr int K = d.kind, a = d.a, b = d.b;
    if constexpr (K == K_NONE) {
    } else if constexpr (K == K_IN_R_C) {
        in_r_c<a>(l);
    } else if constexpr (K == K_IN_F_C) {
        in_f_c(l);
    } else if constexpr (K == K_OUT_C_R) {
        out_c_r<b>(l);
    } else if constexpr (K == K_OUT_C_0) {
        out_c_0(l);
    } else if constexpr (K == K_SBC_HL) {
        sbc_hl<a>(l);
    } else if constexpr (K == K_ADC_HL) {
        adc_hl<a>(l);
    } else if constexpr (K == K_LD_NN_RP) {
        ld_nn_rp<a>(l);
    } else if constexpr (K == K_LD_RP_NNI) {
        ld_rp_nni<a>(l);
    } else if constexpr (K == K_NEG) {
        neg(l);
    } else if constexpr (K == K_RETN) {
        retn(l);
    } else if constexpr (K == K_RETI) {
        reti(l);
    } else if constexpr (K == K_IM) {
        im<a>();
    } else if constexpr (K == K_LD_I_A) {
        ld_i_a(l);
    } else if constexpr (K == K_LD_R_A) {
        ld_r_a(l);
    } else if constexpr (K == K_LD_A_I) {
        ld_a_i(l);
    } else if constexpr (K == K_LD_A_R) {
        ld_a_r(l);
    } else if constexpr (K == K_RRD) {
        rrd(l);
    } else if constexpr (K == K_RLD) {
        rld(l);
    } else if constexpr (K == K_BLOCK) {
        block<a, b>(l);
    } else if constexpr (K == K_BLOCK_REP) {
        block_rep<a, b>(l);
    } else if constexpr (K == K_PATCH) {
        patch(l);
    } else {
        static_assert(K == K_NONE, "opcode kind without a handler");
    }
}

// The table entries work on the live register file.
template <int Code, int X>
void main_entry() {
    GlobalLive l;
    main_handler<Code, X>(l);
}
template <int Code, int X>
void cb_entry() {
    GlobalLive l;
    cb_handler<Code, X>(l);
}
template <int Code>
void ed_entry() {
    GlobalLive l;
    ed_handler<Code>(l);
}

template <int X, size_t... I>
constexpr std::array<Z80Handler, 256> main_table(std::index_sequence<I...>) {
    return {{&main_entry<static_cast<int>(I), X>...}};
}
template <int X, size_t... I>
constexpr std::array<Z80Handler, 256> cb_table(std::index_sequence<I...>) {
    return {{&cb_entry<static_cast<int>(I), X>...}};
}
template <size_t... I>
constexpr std::array<Z80Handler, 256> ed_table(std::index_sequence<I...>) {
    return {{&ed_entry<static_cast<int>(I)>...}};
}

template <typename Describe>
constexpr std::array<int, 256> timing(Describe describe) {
    std::array<int, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = describe(i).cycles;
    return t;
}

}  // namespace
}  // namespace z80ops

using namespace z80ops;

constinit const std::array<Z80Handler, 256> exec_plain = main_table<0>(std::make_index_sequence<256>());
constinit const std::array<Z80Handler, 256> exec_dd = main_table<1>(std::make_index_sequence<256>());
constinit const std::array<Z80Handler, 256> exec_fd = main_table<2>(std::make_index_sequence<256>());
constinit const std::array<Z80Handler, 256> exec_cb = cb_table<0>(std::make_index_sequence<256>());
constinit const std::array<Z80Handler, 256> exec_ddcb = cb_table<1>(std::make_index_sequence<256>());
constinit const std::array<Z80Handler, 256> exec_fdcb = cb_table<2>(std::make_index_sequence<256>());
constinit const std::array<Z80Handler, 256> exec_ed = ed_table(std::make_index_sequence<256>());

constinit const std::array<int, 256> time_plain = timing([](int c) { return describe_main(c, 0); });
constinit const std::array<int, 256> time_index = timing([](int c) { return describe_main(c, 1); });
constinit const std::array<int, 256> time_cb = timing([](int c) { return describe_cb(c, 0); });
constinit const std::array<int, 256> time_index_cb = timing([](int c) { return describe_cb(c, 1); });
constinit const std::array<int, 256> time_ed = timing([](int c) { return describe_ed(c); });

// ---------------------------------------------------------------- the run loop

// Every opcode byte, as hexadecimal literals: Z80_ALL_CODES(M) is M(0x00) ...
// M(0xff).
// clang-format off
#define Z80_ROW(M, h) \
    M(0x##h##0) M(0x##h##1) M(0x##h##2) M(0x##h##3) M(0x##h##4) M(0x##h##5) M(0x##h##6) M(0x##h##7) \
    M(0x##h##8) M(0x##h##9) M(0x##h##a) M(0x##h##b) M(0x##h##c) M(0x##h##d) M(0x##h##e) M(0x##h##f)
#define Z80_ALL_CODES(M) \
    Z80_ROW(M, 0) Z80_ROW(M, 1) Z80_ROW(M, 2) Z80_ROW(M, 3) Z80_ROW(M, 4) Z80_ROW(M, 5) Z80_ROW(M, 6) \
    Z80_ROW(M, 7) Z80_ROW(M, 8) Z80_ROW(M, 9) Z80_ROW(M, a) Z80_ROW(M, b) Z80_ROW(M, c) Z80_ROW(M, d) \
    Z80_ROW(M, e) Z80_ROW(M, f)
// clang-format on

namespace {

// The run with big pages (a 24-bit address space), which the threaded loop
// does not know: opcode by opcode through the dispatch tables.
int run_through_tables(int cycles) {
    z80_cycles_left = cycles;
    uint64_t count = 0;
    GlobalLive l;
    do {
        if (z80.pending_nmi | ((z80.pending_irq != INT_NONE) & (z80.iff1 != 0))) [[unlikely]]
            z80_check_interrupts();
        uint8_t code = fetch_opcode(l);
        z80_cycles_left -= time_plain[code];
        exec_plain[code]();
        ++count;
    } while (z80_cycles_left > 0);
    z80_core_state.instructions += count;
    return cycles - z80_cycles_left;
}

// How the run loop reaches the prefixed groups: by labels of their own for
// every opcode, like the unprefixed group (GCC, where this pays most), or by
// a switch in each group (clang, which takes far too long to compile a loop
// with labels for all seven groups).
#if defined(__clang__)
#define Z80_THREADED_GROUPS 0
#else
#define Z80_THREADED_GROUPS 1
#endif
// Clang with the address sanitizer (the fuzzing build) takes too long even
// for that: there the core runs through the dispatch tables only.
#if defined(__clang__) && defined(__has_feature)
#if __has_feature(address_sanitizer)
#define Z80_TABLES_ONLY 1
#endif
#endif
#ifndef Z80_TABLES_ONLY
#define Z80_TABLES_ONLY 0
#endif

// The prefixed groups of the run loop: the prefix fetches the next byte and
// charges it, and a switch on that byte has a case for every opcode of the
// group with its handler inlined.
template <class L>
Z80_INLINE void run_cb(L& l) {
    const uint8_t code = fetch_opcode(l);
    l.cycles -= time_cb[code];
#define Z80_CB_CASE(n) \
    case n: cb_handler<n, 0>(l); break;
    switch (code) { Z80_ALL_CODES(Z80_CB_CASE) }
#undef Z80_CB_CASE
}
template <class L>
Z80_INLINE void run_ed(L& l) {
    const uint8_t code = fetch_opcode(l);
    l.cycles -= time_ed[code];
#define Z80_ED_CASE(n) \
    case n: ed_handler<n>(l); break;
    switch (code) { Z80_ALL_CODES(Z80_ED_CASE) }
#undef Z80_ED_CASE
}
// DD CB d op / FD CB d op: op is read past the displacement, without an R
// count, and PC is moved past it after the handler.
template <int X, class L>
Z80_INLINE void run_index_cb(L& l) {
    const uint8_t code = l.data[(l.pc + 1) & 0xffff];
    l.cycles -= time_index_cb[code];
#define Z80_INDEX_CB_CASE(n) \
    case n: cb_handler<n, X>(l); break;
    switch (code) { Z80_ALL_CODES(Z80_INDEX_CB_CASE) }
#undef Z80_INDEX_CB_CASE
    l.pc = static_cast<uint16_t>(l.pc + 1);
}
template <int Code, int X, class L>
Z80_INLINE void index_op(L& l) {
    if constexpr (describe_main(Code, X).kind == K_PREFIX_CB)
        run_index_cb<X>(l);
    else
        main_handler<Code, X>(l);
}
template <int X, class L>
Z80_INLINE void run_index(L& l) {
    const uint8_t code = fetch_opcode(l);
    l.cycles -= time_index[code];
#define Z80_INDEX_CASE(n) \
    case n: index_op<n, X>(l); break;
    switch (code) { Z80_ALL_CODES(Z80_INDEX_CASE) }
#undef Z80_INDEX_CASE
}
}  // namespace

int z80_core_run(int cycles) {
    if (!z80_core_state.tables_built) z80_build_tables();
#if Z80_TABLES_ONLY
    return run_through_tables(cycles);
#else
    if (memory_state.page_shift != LocalLive::page_shift) [[unlikely]]
        return run_through_tables(cycles);
    z80_cycles_left = cycles;
    LocalLive l;
    l.reload();
    uint8_t code;

#define Z80_LABEL(group, n) &&group##_##n,
#define Z80_PLAIN_LABEL(n) Z80_LABEL(plain, n)
#define Z80_CB_LABEL(n) Z80_LABEL(cb, n)
#define Z80_ED_LABEL(n) Z80_LABEL(ed, n)
#define Z80_DD_LABEL(n) Z80_LABEL(dd, n)
#define Z80_FD_LABEL(n) Z80_LABEL(fd, n)
#define Z80_DDCB_LABEL(n) Z80_LABEL(ddcb, n)
#define Z80_FDCB_LABEL(n) Z80_LABEL(fdcb, n)
    static const void* const plain_labels[256] = {Z80_ALL_CODES(Z80_PLAIN_LABEL)};
#if Z80_THREADED_GROUPS
    static const void* const cb_labels[256] = {Z80_ALL_CODES(Z80_CB_LABEL)};
    static const void* const ed_labels[256] = {Z80_ALL_CODES(Z80_ED_LABEL)};
    static const void* const dd_labels[256] = {Z80_ALL_CODES(Z80_DD_LABEL)};
    static const void* const fd_labels[256] = {Z80_ALL_CODES(Z80_FD_LABEL)};
    static const void* const ddcb_labels[256] = {Z80_ALL_CODES(Z80_DDCB_LABEL)};
    static const void* const fdcb_labels[256] = {Z80_ALL_CODES(Z80_FDCB_LABEL)};
#endif

    // Something pending: the interrupt check, unless it would find only a
    // maskable request with interrupts off (which stays latched). The loop
    // makes it where the slice would end: while an interrupt can be taken
    // the T-states left are banked (see LocalLive).
#define Z80_INTERRUPT_CHECK()                                                     \
    do {                                                                          \
        if ((z80.pending_nmi | (z80.pending_irq ^ INT_NONE)) != 0) [[unlikely]] { \
            if (z80.pending_nmi | z80.iff1) {                                     \
                l.flush();                                                        \
                z80_check_interrupts();                                           \
                l.reload();                                                       \
            }                                                                     \
        }                                                                         \
    } while (0)

    // The end of every instruction: with no T-states left (or an interrupt
    // to take: see LocalLive) to the loop's end; otherwise the next fetch
    // and the jump to its label.
#define Z80_NEXT()                      \
    do {                                \
        if (l.cycles <= 0) [[unlikely]] \
            goto boundary;              \
        code = fetch_instruction(l);    \
        goto* plain_labels[code];       \
    } while (0)

    // Unprefixed opcodes; the four prefixes fetch the next byte, charge it
    // and jump into their group, or run it.
#if Z80_THREADED_GROUPS
#define Z80_PREFIX(fetch_charge, labels, runner) \
    code = fetch_opcode(l);                      \
    l.cycles -= fetch_charge[code];              \
    goto* labels[code];
#else
#define Z80_PREFIX(fetch_charge, labels, runner) runner;
#endif
#define Z80_PLAIN(n)                                           \
    plain_##n : {                                              \
        constexpr OpInfo d = describe_main(n, 0);              \
        l.cycles -= d.cycles;                                  \
        if constexpr (d.kind == K_PREFIX_CB) {                 \
            Z80_PREFIX(time_cb, cb_labels, run_cb(l))          \
        } else if constexpr (d.kind == K_PREFIX_ED) {          \
            Z80_PREFIX(time_ed, ed_labels, run_ed(l))          \
        } else if constexpr (d.kind == K_PREFIX_DD) {          \
            Z80_PREFIX(time_index, dd_labels, run_index<1>(l)) \
        } else if constexpr (d.kind == K_PREFIX_FD) {          \
            Z80_PREFIX(time_index, fd_labels, run_index<2>(l)) \
        } else {                                               \
            main_handler<n, 0>(l);                             \
        }                                                      \
    }                                                          \
    Z80_NEXT();

    // DD and FD: DD CB / FD CB read their op byte past the displacement,
    // without an R count, and move PC past it after the handler.
#define Z80_INDEX(group, cbgroup, X, n)                          \
    group##_##n : {                                              \
        if constexpr (describe_main(n, X).kind == K_PREFIX_CB) { \
            code = l.data[(l.pc + 1) & 0xffff];                  \
            l.cycles -= time_index_cb[code];                     \
            goto* cbgroup##_labels[code];                        \
        } else {                                                 \
            main_handler<n, X>(l);                               \
        }                                                        \
    }                                                            \
    Z80_NEXT();
#define Z80_DD(n) Z80_INDEX(dd, ddcb, 1, n)
#define Z80_FD(n) Z80_INDEX(fd, fdcb, 2, n)

#define Z80_CB(n)                 \
    cb_##n : cb_handler<n, 0>(l); \
    Z80_NEXT();
#define Z80_ED(n)              \
    ed_##n : ed_handler<n>(l); \
    Z80_NEXT();
#define Z80_INDEX_CB(group, X, n)           \
    group##_##n : cb_handler<n, X>(l);      \
    l.pc = static_cast<uint16_t>(l.pc + 1); \
    Z80_NEXT();
#define Z80_DDCB(n) Z80_INDEX_CB(ddcb, 1, n)
#define Z80_FDCB(n) Z80_INDEX_CB(fdcb, 2, n)

    // The first instruction runs whatever the budget; the slice ends at the
    // first boundary after it with no T-states left.
    l.unbank();
    Z80_INTERRUPT_CHECK();
    code = fetch_instruction(l);
    goto* plain_labels[code];

    // A boundary where the slice ends or an interrupt was banked: the slice
    // goes on with the interrupt check if T-states are left.
boundary:
    l.unbank();
    if (l.cycles > 0) {
        Z80_INTERRUPT_CHECK();
        code = fetch_instruction(l);
        goto* plain_labels[code];
    }
    goto done;

    Z80_ALL_CODES(Z80_PLAIN)
#if Z80_THREADED_GROUPS
    Z80_ALL_CODES(Z80_CB)
    Z80_ALL_CODES(Z80_ED)
    Z80_ALL_CODES(Z80_DD)
    Z80_ALL_CODES(Z80_FD)
    Z80_ALL_CODES(Z80_DDCB)
    Z80_ALL_CODES(Z80_FDCB)
#endif

done:
    l.flush();
    z80_core_state.instructions += l.count;
    return cycles - z80_cycles_left;
#endif
}
