// The one description of every opcode of every group: what it does (a kind
// and its operand fields) and what it costs before its handler runs. Both the
// dispatch tables and the timing tables are generated from it, so they
// cannot drift apart.
#pragma once

namespace z80ops {

// clang-format off
enum Kind {
    // Once a description returns a new kind, the matching handler in the dispatch code needs a
    // branch for it, or its closing static_assert stops the build.
    K_NONE,        // does nothing
    K_UNPREFIXED,  // after DD/FD: run the byte again as an unprefixed opcode
    // loads and exchanges
    K_LD_R_R, K_LD_R_M, K_LD_M_R, K_LD_R_N, K_LD_M_N,
    K_LD_RP_NN, K_LD_A_RP, K_LD_RP_A, K_LD_NN_HL, K_LD_HL_NN, K_LD_NN_A, K_LD_A_NN,
    K_LD_SP_HL, K_PUSH, K_POP, K_EX_AF, K_EXX, K_EX_DE_HL, K_EX_SP_HL,
    // arithmetic and logic
    K_ALU_R, K_ALU_M, K_ALU_N, K_INC_R, K_DEC_R, K_INC_M, K_DEC_M, K_INC_RP, K_DEC_RP, K_ADD_HL_RP,
    K_ROT_A, K_DAA, K_CPL, K_SCF, K_CCF,
    // control
    K_JP, K_JP_CC, K_JP_HL, K_JR, K_JR_CC, K_DJNZ, K_CALL, K_CALL_CC, K_RET, K_RET_CC, K_RST, K_HALT,
    K_DI, K_EI, K_OUT_N_A, K_IN_A_N, K_PREFIX_CB, K_PREFIX_DD, K_PREFIX_ED, K_PREFIX_FD,
    // CB group and DD CB / FD CB
    K_ROT_R, K_ROT_M, K_BIT_R, K_BIT_M, K_RES_R, K_RES_M, K_SET_R, K_SET_M,
    // ED group
    K_IN_R_C, K_IN_F_C, K_OUT_C_R, K_OUT_C_0, K_SBC_HL, K_ADC_HL, K_LD_NN_RP, K_LD_RP_NNI, K_NEG,
    K_RETN, K_RETI, K_IM, K_LD_I_A, K_LD_R_A, K_LD_A_I, K_LD_A_R, K_RRD, K_RLD, K_BLOCK, K_BLOCK_REP,
    K_PATCH,
};
// clang-format on

struct OpInfo {
    int kind;
    int a;       // first operand field (register, pair, condition, ALU op, ...)
    int b;       // second operand field
    int cycles;  // charged before the handler runs
};

constexpr OpInfo op(int kind, int a, int b, int cycles) { return OpInfo{kind, a, b, cycles}; }

// Unprefixed opcodes (x = 0) and the DD/FD forms (x = 1 or 2, index register
// in place of HL). Bytes the prefix does not modify give K_UNPREFIXED.
constexpr OpInfo describe_main(int code, int x) {
    // Splits the byte into its octal fields. 0x7e gives hi = 1, y = 7, z = 6: load register 7 (A)
    // from memory, since register number 6 means the memory operand. p and q split y again, into a
    // pair number and a choice between two operations.
    const int hi = code >> 6, y = (code >> 3) & 7, z = code & 7, p = y >> 1, q = y & 1;
    const bool ix = x != 0;
    if (ix) {
        // Which bytes an index prefix modifies, and what they cost.
        bool hl_reg_y = y == 4 || y == 5, hl_reg_z = z == 4 || z == 5;
        // 0x76 sits among the loads but is HALT, so it is left to the switch below.
        if (hi == 1 && code != 0x76) {
            if (z == 6) return op(K_LD_R_M, y, 0, (y == 4 || y == 5) ? 9 : 19);
            if (y == 6) return op(K_LD_M_R, 0, z, 19);
            // Numbers 4 and 5, H and L in the plain group, select the halves of the index register
            // here. The operand numbers stay the same; the handler's X parameter tells the forms
            // apart.
            if (hl_reg_y || hl_reg_z) return op(K_LD_R_R, y, z, 9);
            // Costs nothing here, because the byte is run again as an unprefixed opcode, which has
            // its own charge.
            return op(K_UNPREFIXED, 0, 0, 0);
        }
        if (hi == 2) {
            if (z == 6) return op(K_ALU_M, y, 0, 19);
            if (hl_reg_z) return op(K_ALU_R, y, z, 9);
            return op(K_UNPREFIXED, 0, 0, 0);
        }
        switch (code) {
        case 0x09:
        case 0x19:
        case 0x29:
        // Costs in this switch include the prefix byte, whose own entry is 0: 15 is the plain 11
        // plus 4. For 0x29 p is 2, the pair number of HL, which here means the index register.
        case 0x39: return op(K_ADD_HL_RP, p, 0, 15);
        case 0x21: return op(K_LD_RP_NN, 2, 0, 14);
        case 0x22: return op(K_LD_NN_HL, 0, 0, 20);
        case 0x2a: return op(K_LD_HL_NN, 0, 0, 20);
        case 0x23: return op(K_INC_RP, 2, 0, 10);
        case 0x2b: return op(K_DEC_RP, 2, 0, 10);
        case 0x24:
        case 0x2c: return op(K_INC_R, y, 0, 9);
        case 0x25:
        case 0x2d: return op(K_DEC_R, y, 0, 9);
        case 0x26:
        case 0x2e: return op(K_LD_R_N, y, 0, 9);
        case 0x34: return op(K_INC_M, 0, 0, 23);
        case 0x35: return op(K_DEC_M, 0, 0, 23);
        case 0x36: return op(K_LD_M_N, 0, 0, 19);
        // No charge yet: the operation byte comes after the displacement, and its cost is taken
        // from describe_cb.
        case 0xcb: return op(K_PREFIX_CB, 0, 0, 0);
        case 0xe1: return op(K_POP, 2, 0, 14);
        case 0xe3: return op(K_EX_SP_HL, 0, 0, 23);
        case 0xe5: return op(K_PUSH, 2, 0, 15);
        case 0xe9: return op(K_JP_HL, 0, 0, 8);
        case 0xf9: return op(K_LD_SP_HL, 0, 0, 10);
        case 0x76: return op(K_UNPREFIXED, 0, 0, 19);
        // Also catches a second DD, FD or ED, so the later prefix takes effect, and 0xeb, so EX
        // DE,HL still exchanges HL.
        default: return op(K_UNPREFIXED, 0, 0, 0);
        }
    }
    switch (hi) {
    case 0:
        switch (z) {
        case 0:
            if (y == 0) return op(K_NONE, 0, 0, 4);
            if (y == 1) return op(K_EX_AF, 0, 0, 4);
            // A table entry cannot depend on registers or flags, so conditional branches are
            // entered at the cost of the path not taken: 8 here, 7 for JR cc.
            if (y == 2) return op(K_DJNZ, 0, 0, 8);
            if (y == 3) return op(K_JR, 0, 0, 7);
            // Only four conditions fit here, so y = 4 to 7 maps to 0 to 3: 0x38 has y = 7 and
            // gives condition 3, carry.
            return op(K_JR_CC, y - 4, 0, 7);
        case 1: return q == 0 ? op(K_LD_RP_NN, p, 0, 10) : op(K_ADD_HL_RP, p, 0, 11);
        case 2:
            if (q == 0) {
                if (p < 2) return op(K_LD_RP_A, p, 0, 7);
                return p == 2 ? op(K_LD_NN_HL, 0, 0, 16) : op(K_LD_NN_A, 0, 0, 13);
            }
            if (p < 2) return op(K_LD_A_RP, p, 0, 7);
            return p == 2 ? op(K_LD_HL_NN, 0, 0, 16) : op(K_LD_A_NN, 0, 0, 13);
        case 3: return op(q == 0 ? K_INC_RP : K_DEC_RP, p, 0, 6);
        case 4: return y == 6 ? op(K_INC_M, 0, 0, 11) : op(K_INC_R, y, 0, 4);
        case 5: return y == 6 ? op(K_DEC_M, 0, 0, 11) : op(K_DEC_R, y, 0, 4);
        case 6: return y == 6 ? op(K_LD_M_N, 0, 0, 10) : op(K_LD_R_N, y, 0, 7);
        default:
            if (y < 4) return op(K_ROT_A, y, 0, 4);
            return op(y == 4 ? K_DAA : y == 5 ? K_CPL : y == 6 ? K_SCF : K_CCF, 0, 0, 4);
        }
    case 1:
        // Must precede the two tests below, which would otherwise turn 0x76 into a load with
        // register number 6.
        if (code == 0x76) return op(K_HALT, 0, 0, 4);
        if (z == 6) return op(K_LD_R_M, y, 0, 7);
        if (y == 6) return op(K_LD_M_R, 0, z, 7);
        return op(K_LD_R_R, y, z, 4);
    // y selects the operation and z the operand: 0x96 gives y = 2, z = 6, SUB (HL).
    case 2: return z == 6 ? op(K_ALU_M, y, 0, 7) : op(K_ALU_R, y, z, 4);
    default:
        switch (z) {
        case 0: return op(K_RET_CC, y, 0, 5);
        case 1:
            // p is passed on raw. Pair 3 means AF for PUSH and POP but SP for the 16-bit loads and
            // arithmetic, so handlers must not share one meaning.
            if (q == 0) return op(K_POP, p, 0, 10);
            if (p == 0) return op(K_RET, 0, 0, 4);
            if (p == 1) return op(K_EXX, 0, 0, 4);
            if (p == 2) return op(K_JP_HL, 0, 0, 4);
            return op(K_LD_SP_HL, 0, 0, 6);
        case 2: return op(K_JP_CC, y, 0, 10);
        case 3:
            switch (y) {
            case 0: return op(K_JP, 0, 0, 10);
            // Prefixes cost 0 because the table of the group they open charges for both bytes.
            case 1: return op(K_PREFIX_CB, 0, 0, 0);
            case 2: return op(K_OUT_N_A, 0, 0, 11);
            case 3: return op(K_IN_A_N, 0, 0, 11);
            case 4: return op(K_EX_SP_HL, 0, 0, 19);
            case 5: return op(K_EX_DE_HL, 0, 0, 4);
            case 6: return op(K_DI, 0, 0, 4);
            default: return op(K_EI, 0, 0, 4);
            }
        case 4: return op(K_CALL_CC, y, 0, 10);
        case 5:
            if (q == 0) return op(K_PUSH, p, 0, 11);
            if (p == 0) return op(K_CALL, 0, 0, 10);
            if (p == 1) return op(K_PREFIX_DD, 0, 0, 0);
            if (p == 2) return op(K_PREFIX_ED, 0, 0, 0);
            return op(K_PREFIX_FD, 0, 0, 0);
        case 6: return op(K_ALU_N, y, 0, 7);
        // The operand is the target address itself: 0xff has y = 7 and gives 56, or 0x38, the
        // entry that interrupt mode 1 runs.
        default: return op(K_RST, y * 8, 0, 11);
        }
    }
}

// CB group (x = 0) and DD CB / FD CB (x = 1 or 2; the operand is (IX+d)).
constexpr OpInfo describe_cb(int code, int x) {
    const int hi = code >> 6, y = (code >> 3) & 7, z = code & 7;
    if (x != 0) {
        // z is ignored, so 0x40 to 0x47 all test bit 0 of the memory operand.
        if (hi == 1) return op(K_BIT_M, y, 0, 20);
        if (z != 6) return op(K_NONE, 0, 0, 0);
        return op(hi == 0 ? K_ROT_M : hi == 2 ? K_RES_M : K_SET_M, y, 0, 23);
    }
    if (z == 6) {
        // BIT only reads memory; the other operations also write the result back, hence 15 rather
        // than 12.
        if (hi == 1) return op(K_BIT_M, y, 0, 12);
        return op(hi == 0 ? K_ROT_M : hi == 2 ? K_RES_M : K_SET_M, y, 0, 15);
    }
    return op(hi == 0 ? K_ROT_R : hi == 1 ? K_BIT_R : hi == 2 ? K_RES_R : K_SET_R, y, z, 8);
}

// ED group.
constexpr OpInfo describe_ed(int code) {
    const int hi = code >> 6, y = (code >> 3) & 7, z = code & 7, p = y >> 1, q = y & 1;
    // 0xfe has hi = 3 and would otherwise reach the final return and do nothing.
    if (code == 0xfe) return op(K_PATCH, 0, 0, 0);
    if (hi == 1) {
        switch (z) {
        // Register number 6 has no register behind it, so this form gets a kind of its own.
        case 0: return y == 6 ? op(K_IN_F_C, 0, 0, 12) : op(K_IN_R_C, y, 0, 12);
        // The register is the source, so it goes in b, the field the dispatch code reads for this
        // kind.
        case 1: return y == 6 ? op(K_OUT_C_0, 0, 0, 12) : op(K_OUT_C_R, 0, y, 12);
        case 2: return op(q == 0 ? K_SBC_HL : K_ADC_HL, p, 0, 15);
        case 3: return op(q == 0 ? K_LD_NN_RP : K_LD_RP_NNI, p, 0, 20);
        case 4: return op(K_NEG, 0, 0, 8);
        // Only the low bit of y counts, so 0x55 is another RETN and 0x5d another RETI.
        case 5: return op(q == 0 ? K_RETN : K_RETI, 0, 0, 8);
        case 6: {
            // Indexed by y, with the upper half repeating the lower: 0x5e has y = 3 and selects
            // mode 2.
            constexpr int modes[8] = {0, 0, 1, 2, 0, 0, 1, 2};
            return op(K_IM, modes[y], 0, 8);
        }
        default:
            switch (y) {
            case 0: return op(K_LD_I_A, 0, 0, 9);
            case 1: return op(K_LD_R_A, 0, 0, 9);
            case 2: return op(K_LD_A_I, 0, 0, 9);
            case 3: return op(K_LD_A_R, 0, 0, 9);
            case 4: return op(K_RRD, 0, 0, 18);
            case 5: return op(K_RLD, 0, 0, 18);
            default: return op(K_NONE, 0, 0, 0);
            }
        }
    }
    // Picks out 0xa0 to 0xa3, 0xa8 to 0xab, 0xb0 to 0xb3 and 0xb8 to 0xbb.
    if (hi == 2 && y >= 4 && z <= 3) {
        // a = 0 LD, 1 CP, 2 IN, 3 OUT; b = 0 increment, 1 decrement
        if (y & 2) return op(K_BLOCK_REP, z, y & 1, 0);
        return op(K_BLOCK, z, y & 1, 16);
    }
    return op(K_NONE, 0, 0, 0);
}

}  // namespace z80ops
