// The seven dispatch tables and the five timing tables, generated from the
// opcode description: every opcode of every group gets a handler of its own
// with its operands fixed at compile time.
#include <utility>

#include "cpu/z80_decode.h"
#include "cpu/z80_ops_arith.h"
#include "cpu/z80_ops_bits.h"
#include "cpu/z80_ops_control.h"
#include "cpu/z80_ops_ed.h"
#include "cpu/z80_ops_load.h"

namespace z80ops {
namespace {

// Unprefixed opcodes (X = 0) and their DD (X = 1) and FD (X = 2) forms.
template <int Code, int X>
void main_handler() {
    constexpr OpInfo d = describe_main(Code, X);
    constexpr int K = d.kind, a = d.a, b = d.b;
    if constexpr (K == K_NONE) {
    } else if constexpr (K == K_UNPREFIXED) {
        unprefixed();
    } else if constexpr (K == K_LD_R_R) {
        ld_r_r<a, b, X>();
    } else if constexpr (K == K_LD_R_M) {
        ld_r_m<a, X>();
    } else if constexpr (K == K_LD_M_R) {
        ld_m_r<b, X>();
    } else if constexpr (K == K_LD_R_N) {
        ld_r_n<a, X>();
    } else if constexpr (K == K_LD_M_N) {
        ld_m_n<X>();
    } else if constexpr (K == K_LD_RP_NN) {
        ld_rp_nn<a, X>();
    } else if constexpr (K == K_LD_A_RP) {
        ld_a_rp<a>();
    } else if constexpr (K == K_LD_RP_A) {
        ld_rp_a<a>();
    } else if constexpr (K == K_LD_NN_HL) {
        ld_nn_hl<X>();
    } else if constexpr (K == K_LD_HL_NN) {
        ld_hl_nn<X>();
    } else if constexpr (K == K_LD_NN_A) {
        ld_nn_a();
    } else if constexpr (K == K_LD_A_NN) {
        ld_a_nn();
    } else if constexpr (K == K_LD_SP_HL) {
        ld_sp_hl<X>();
    } else if constexpr (K == K_PUSH) {
        push<a, X>();
    } else if constexpr (K == K_POP) {
        pop<a, X>();
    } else if constexpr (K == K_EX_AF) {
        ex_af();
    } else if constexpr (K == K_EXX) {
        exx();
    } else if constexpr (K == K_EX_DE_HL) {
        ex_de_hl();
    } else if constexpr (K == K_EX_SP_HL) {
        ex_sp_hl<X>();
    } else if constexpr (K == K_ALU_R) {
        alu_r<a, b, X>();
    } else if constexpr (K == K_ALU_M) {
        alu_m<a, X>();
    } else if constexpr (K == K_ALU_N) {
        alu_n<a>();
    } else if constexpr (K == K_INC_R) {
        inc_r<a, X>();
    } else if constexpr (K == K_DEC_R) {
        dec_r<a, X>();
    } else if constexpr (K == K_INC_M) {
        inc_m<X>();
    } else if constexpr (K == K_DEC_M) {
        dec_m<X>();
    } else if constexpr (K == K_INC_RP) {
        inc_rp<a, X>();
    } else if constexpr (K == K_DEC_RP) {
        dec_rp<a, X>();
    } else if constexpr (K == K_ADD_HL_RP) {
        add_hl_rp<a, X>();
    } else if constexpr (K == K_ROT_A) {
        rot_a<a>();
    } else if constexpr (K == K_DAA) {
        daa();
    } else if constexpr (K == K_CPL) {
        cpl();
    } else if constexpr (K == K_SCF) {
        scf();
    } else if constexpr (K == K_CCF) {
        ccf();
    } else if constexpr (K == K_JP) {
        jp();
    } else if constexpr (K == K_JP_CC) {
        jp_cc<a>();
    } else if constexpr (K == K_JP_HL) {
        jp_hl<X>();
    } else if constexpr (K == K_JR) {
        jr();
    } else if constexpr (K == K_JR_CC) {
        jr_cc<a>();
    } else if constexpr (K == K_DJNZ) {
        djnz();
    } else if constexpr (K == K_CALL) {
        call();
    } else if constexpr (K == K_CALL_CC) {
        call_cc<a>();
    } else if constexpr (K == K_RET) {
        ret();
    } else if constexpr (K == K_RET_CC) {
        ret_cc<a>();
    } else if constexpr (K == K_RST) {
        rst<a>();
    } else if constexpr (K == K_HALT) {
        halt();
    } else if constexpr (K == K_DI) {
        di();
    } else if constexpr (K == K_EI) {
        ei();
    } else if constexpr (K == K_OUT_N_A) {
        out_n_a();
    } else if constexpr (K == K_IN_A_N) {
        in_a_n();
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
template <int Code, int X>
void cb_handler() {
    constexpr OpInfo d = describe_cb(Code, X);
    constexpr int K = d.kind, a = d.a, b = d.b;
    if constexpr (K == K_NONE) {
        if constexpr (X != 0)
            fetch_arg();  // skip the displacement
    } else if constexpr (K == K_ROT_R) {
        rot_r<a, b>();
    } else if constexpr (K == K_ROT_M) {
        rot_m<a, X>();
    } else if constexpr (K == K_BIT_R) {
        bit_r<a, b>();
    } else if constexpr (K == K_BIT_M) {
        bit_m<a, X>();
    } else if constexpr (K == K_RES_R) {
        res_r<a, b>();
    } else if constexpr (K == K_RES_M) {
        res_m<a, X>();
    } else if constexpr (K == K_SET_R) {
        set_r<a, b>();
    } else if constexpr (K == K_SET_M) {
        set_m<a, X>();
    } else {
        static_assert(K == K_NONE, "opcode kind without a handler");
    }
}

template <int Code>
void ed_handler() {
    constexpr OpInfo d = describe_ed(Code);
    constexpr int K = d.kind, a = d.a, b = d.b;
    if constexpr (K == K_NONE) {
    } else if constexpr (K == K_IN_R_C) {
        in_r_c<a>();
    } else if constexpr (K == K_IN_F_C) {
        in_f_c();
    } else if constexpr (K == K_OUT_C_R) {
        out_c_r<b>();
    } else if constexpr (K == K_OUT_C_0) {
        out_c_0();
    } else if constexpr (K == K_SBC_HL) {
        sbc_hl<a>();
    } else if constexpr (K == K_ADC_HL) {
        adc_hl<a>();
    } else if constexpr (K == K_LD_NN_RP) {
        ld_nn_rp<a>();
    } else if constexpr (K == K_LD_RP_NNI) {
        ld_rp_nni<a>();
    } else if constexpr (K == K_NEG) {
        neg();
    } else if constexpr (K == K_RETN) {
        retn();
    } else if constexpr (K == K_RETI) {
        reti();
    } else if constexpr (K == K_IM) {
        im<a>();
    } else if constexpr (K == K_LD_I_A) {
        ld_i_a();
    } else if constexpr (K == K_LD_R_A) {
        ld_r_a();
    } else if constexpr (K == K_LD_A_I) {
        ld_a_i();
    } else if constexpr (K == K_LD_A_R) {
        ld_a_r();
    } else if constexpr (K == K_RRD) {
        rrd();
    } else if constexpr (K == K_RLD) {
        rld();
    } else if constexpr (K == K_BLOCK) {
        block<a, b>();
    } else if constexpr (K == K_BLOCK_REP) {
        block_rep<a, b>();
    } else if constexpr (K == K_PATCH) {
        patch();
    } else {
        static_assert(K == K_NONE, "opcode kind without a handler");
    }
}

template <int X, size_t... I>
constexpr std::array<Z80Handler, 256> main_table(std::index_sequence<I...>) {
    return {{&main_handler<static_cast<int>(I), X>...}};
}
template <int X, size_t... I>
constexpr std::array<Z80Handler, 256> cb_table(std::index_sequence<I...>) {
    return {{&cb_handler<static_cast<int>(I), X>...}};
}
template <size_t... I>
constexpr std::array<Z80Handler, 256> ed_table(std::index_sequence<I...>) {
    return {{&ed_handler<static_cast<int>(I)>...}};
}

template <typename Describe>
constexpr std::array<int, 256> timing(Describe describe) {
    std::array<int, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = describe(i).cycles;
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
