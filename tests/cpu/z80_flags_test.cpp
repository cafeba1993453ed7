// Each flag family of the core run over all operand values (and both carry
// states) against a plain model of the flag rules written bit by bit.
#include <cstdio>
#include <string>

#include "z80_fixture.h"

namespace {

// X5 and X3 are bits 5 and 3 of F. The flags() helper has no parameter for them, so an expectation
// built from it alone demands that both are clear.
constexpr int S = 0x80, Z = 0x40, X5 = 0x20, H = 0x10, X3 = 0x08, PV = 0x04, N = 0x02, C = 0x01;
constexpr int CODE = 0x1000;  // where the instruction under test sits
constexpr int MEM = 0x4000;   // memory operand: (HL) and (IX+5)

// Looks at the low eight bits only. Zero has no ones and so counts as even, which is why a zero
// result from a logic operation carries PV together with Z.
bool even_parity(int v) {
    int ones = 0;
    for (int i = 0; i < 8; ++i)
        if (v & (1 << i)) ++ones;
    return ones % 2 == 0;
}

int flags(bool s, bool z, bool h, bool pv, bool n, bool c) {
    return (s ? S : 0) | (z ? Z : 0) | (h ? H : 0) | (pv ? PV : 0) | (n ? N : 0) | (c ? C : 0);
}

// For the rotates, a holds the rotated operand rather than the accumulator, and the test compares
// it with B or the memory cell.
struct Result {
    int a;
    int f;
};

// ---------------------------------------------------------------- the model

// ADD ADC SUB SBC AND XOR OR CP of A and b with carry-in c.
Result model_alu(int op, int a, int b, int c) {
    // ADD, SUB and CP ignore the incoming carry; dropping it here lets the callers pass both carry
    // states for each operation and check that it really has no effect.
    int cin = (op == 1 || op == 3) ? c : 0;
    int r;
    bool h, v, carry, n;
    switch (op) {
    case 0:
    case 1: {
        int sum = a + b + cin;
        r = sum & 0xff;
        h = (a & 15) + (b & 15) + cin > 15;
        // Addition overflows when both operands have the same sign and the result has the other:
        // 7Fh + 01h = 80h sets PV, while FFh + 01h = 00h sets carry but not PV.
        v = ((a < 128) == (b < 128)) && ((r < 128) != (a < 128));
        carry = sum > 255;
        n = false;
        break;
    }
    case 2:
    case 3:
    case 7: {
        int diff = a - b - cin;
        r = diff & 0xff;
        // Half-borrow comes from the low digits and includes the carry-in: 10h - 01h gives 0 - 1,
        // below zero, so H is set.
        h = (a & 15) - (b & 15) - cin < 0;
        // Subtraction can overflow only when the signs differ: 80h - 01h = 7Fh turns a negative
        // number positive and sets PV.
        v = ((a < 128) != (b < 128)) && ((r < 128) != (a < 128));
        carry = diff < 0;
        n = true;
        break;
    }
    default:
        // Ops 4, 5 and 6 are AND, XOR and OR. They return early because PV means parity here
        // instead of overflow, and H is set by AND alone.
        r = op == 4 ? (a & b) : op == 5 ? (a ^ b) : (a | b);
        return {r, flags(r >= 128, r == 0, op == 4, even_parity(r), false, false)};
    }
    // CP takes its flags from the difference but leaves A as it was, so 42h compared with 42h
    // gives Z and N with A still 42h.
    return {op == 7 ? a : r, flags(r >= 128, r == 0, h, v, n, carry)};
}

// CB rotates and shifts: RLC RRC RL RR SLA SRA SLL SRL.
Result model_rot(int op, int v, int c) {
    // The three right shifts and rotates that follow rely on v being 0 to 255, since they don't
    // mask their result; the left ones mask away bit 8.
    int bit7 = (v >> 7) & 1, bit0 = v & 1, r, out;
    switch (op) {
    case 0:
        r = ((v << 1) & 0xff) | bit7;
        out = bit7;
        break;
    case 1:
        r = (v >> 1) | (bit0 << 7);
        out = bit0;
        break;
    case 2:
        // RL moves the old carry into bit 0 and bit 7 into the new carry, a nine-bit rotation.
        // With v = 80h and carry clear the result is 00h with carry set.
        r = ((v << 1) & 0xff) | c;
        out = bit7;
        break;
    case 3:
        r = (v >> 1) | (c << 7);
        out = bit0;
        break;
    case 4:
        r = (v << 1) & 0xff;
        out = bit7;
        break;
    case 5:
        // SRA repeats bit 7 to keep the sign: 81h becomes C0h, and the lost bit 0 goes to carry.
        r = (v >> 1) | (bit7 << 7);
        out = bit0;
        break;
    case 6:
        // SLL fills bit 0 with a one, unlike SLA above: 80h becomes 01h, not 00h, so Z stays
        // clear.
        r = ((v << 1) & 0xff) | 1;
        out = bit7;
        break;
    default:
        r = v >> 1;
        out = bit0;
        break;
    }
    return {r, flags(r >= 128, r == 0, false, even_parity(r), false, out)};
}

// DAA in the form of the manufacturer's correction table.
Result model_daa(int a, int f) {
    bool c = f & C, h = f & H, n = f & N;
    int hi = a >> 4, lo = a & 15, diff;
    if (!c) {
        // With carry clear the correction depends on both digits. For 3Ch, the sum of 15h and 27h,
        // the high digit is 3 and the low is 12, so 06h is added and the result is 42h.
        if (hi <= 9 && lo <= 9)
            diff = h ? 0x06 : 0x00;
        else if (hi <= 8 && lo >= 10)
            diff = 0x06;
        else if (hi >= 10 && lo <= 9)
            diff = h ? 0x66 : 0x60;
        else
            diff = 0x66;  // hi >= 9, lo >= 10
    } else {
        // A carry already set means the high digit needs its 60h whatever it holds; the low digit
        // still decides whether 06h goes with it.
        diff = (lo <= 9 && !h) ? 0x60 : 0x66;
    }
    // DAA can set carry but never clears it. From 9Ah with clear flags the correction is 66h,
    // giving 00h with carry.
    bool new_c = c || (hi >= 10 && lo <= 9) || (hi >= 9 && lo >= 10);
    // After a subtraction H survives only if taking 6 from the low digit borrows again: 5 - 6
    // does, 6 - 6 does not. After an addition it is set when the low digit was above 9.
    bool new_h = n ? (h && lo <= 5) : (lo >= 10);
    int r = (n ? a - diff : a + diff) & 0xff;
    // DAA is the one model here that expects bits 5 and 3 to follow the result, so they are added
    // outside flags(): a result of 28h sets both.
    return {r, flags(r >= 128, r == 0, new_h, even_parity(r), n, new_c) | (r & (X5 | X3))};
}

// ---------------------------------------------------------------- harness

class FlagFamilies : public Z80Test {
protected:
    // GoogleTest builds a new fixture object for each test, so this count and the limit of five
    // messages start again every time.
    int failures = 0;

    // Runs the instruction at CODE once with A and F set.
    void step(int a, int f) {
        // A is the high byte of AF and F the low one. Both are overwritten, so an operand kept in
        // A can't be set up before this call.
        z80.af.w = static_cast<uint16_t>((a << 8) | f);
        z80.pc.w = CODE;
        z80_core_run(1);
    }

    void expect(const char* what, int operand, int carry, int want_a, int want_f) {
        int got_a = z80.af.h, got_f = z80.af.l;
        if (got_a == want_a && got_f == want_f) return;
        // The count goes on past five, but further mismatches stay silent. One broken flag rule
        // could otherwise print many thousands of messages.
        if (++failures <= 5)
            ADD_FAILURE() << what << " operand " << operand << " carry " << carry << ": got A=" << got_a
                          << " F=" << got_f << ", want A=" << want_a << " F=" << want_f;
    }
};

// Worked examples that pin the model itself.
TEST_F(FlagFamilies, WorkedExamples) {
    struct Case {
        std::initializer_list<int> code;
        int a, f;            // before
        int want_a, want_f;  // after
        const char* name;
    };
    // The cases starting with F = FFh show that stale flags are cleared as well as new ones set:
    // SUB A must leave exactly Z and N.
    const Case cases[] = {
        {{0xc6, 0x7f}, 0x01, 0x00, 0x80, S | H | PV, "ADD A,7Fh to 01h"},
        {{0xfe, 0x42}, 0x42, 0x00, 0x42, Z | N, "CP of equal values"},
        {{0x3c}, 0xff, C, 0x00, Z | H | C, "INC A from FFh keeps C"},
        {{0xc6, 0x27, 0x27}, 0x15, 0x00, 0x42, H | PV, "15h + 27h, then DAA"},
        {{0xcb, 0x7f}, 0x80, 0x00, 0x80, S | H, "BIT 7,A with A = 80h"},
        {{0xcb, 0x47}, 0x80, 0x00, 0x80, Z | H, "BIT 0,A with A = 80h"},
        {{0x97}, 0x5a, 0xff, 0x00, Z | N, "SUB A"},
        {{0xaf}, 0x5a, 0xff, 0x00, Z | PV, "XOR A"},
    };
    for (const Case& c : cases) {
        poke(CODE, c.code);
        z80.af.w = static_cast<uint16_t>((c.a << 8) | c.f);
        z80.pc.w = CODE;
        // The three-byte case holds two instructions. ADD A,n takes 7 T-states, so a budget of 8
        // isn't used up until DAA has run as well; with 1 the core would stop before it.
        z80_core_run(static_cast<int>(c.code.size()) == 3 ? 8 : 1);
        EXPECT_EQ(z80.af.h, c.want_a) << c.name;
        EXPECT_EQ(z80.af.l, c.want_f) << c.name;
    }
}

TEST_F(FlagFamilies, EightBitArithmeticAndLogicOverAllOperands) {
    const char* names[8] = {"ADD", "ADC", "SUB", "SBC", "AND", "XOR", "OR", "CP"};
    for (int op = 0; op < 8; ++op) {
        // register (B), immediate, (HL) and (IX+d) forms
        struct Form {
            std::initializer_list<int> code;
            const char* name;
        };
        // The operation number goes into bits 3 to 5 of the opcode. For op 7, CP, the base bytes
        // 80h, C6h and 86h become B8h, FEh and BEh.
        const Form forms[] = {
            {{0x80 | (op << 3)}, "r"},
            {{0xc6 | (op << 3), 0}, "n"},
            {{0x86 | (op << 3)}, "(HL)"},
            {{0xdd, 0x86 | (op << 3), 5}, "(IX+d)"},
        };
        for (const Form& form : forms) {
            poke(CODE, form.code);
            std::string what = std::string(names[op]) + " " + form.name;
            for (int b = 0; b < 256; ++b) {
                // The operand goes to B and to memory whichever form is under test, so the loop
                // needs a special case for the immediate alone.
                z80.bc.h = static_cast<uint8_t>(b);
                flat.ram[MEM] = static_cast<uint8_t>(b);
                // Two bytes mark the immediate form. In the indexed form the byte at CODE + 1 is
                // the opcode itself, and writing the operand there would destroy the instruction.
                if (form.code.size() == 2)
                    flat.ram[CODE + 1] = static_cast<uint8_t>(b);  // the immediate operand
                z80.hl.w = MEM;
                z80.ix.w = MEM - 5;
                for (int a = 0; a < 256; ++a)
                    for (int c = 0; c < 2; ++c) {
                        // The carry-set run starts with F = FFh, not just C, so a flag that the
                        // instruction fails to clear shows up as a mismatch.
                        step(a, c ? 0xff : 0x00);
                        Result want = model_alu(op, a, b, c);
                        expect(what.c_str(), b, c, want.a, want.f);
                    }
            }
        }
    }
    // NEG is 0 - A
    poke(CODE, {0xed, 0x44});
    for (int a = 0; a < 256; ++a) {
        step(a, 0xff);
        // Op 2 ignores carry, as NEG must even though F starts at FFh. For A = 80h the model gives
        // 80h again, with S, PV, N and C set.
        Result want = model_alu(2, 0, a, 0);
        expect("NEG", a, 1, want.a, want.f);
    }
}

TEST_F(FlagFamilies, IncrementAndDecrementKeepCarry) {
    struct Form {
        std::initializer_list<int> code;
        // Points straight at the register half or RAM cell the instruction changes, so one loop
        // can load the operand and read back the result for any form.
        uint8_t* operand;
        bool dec;
        const char* name;
    };
    const Form forms[] = {
        {{0x04}, &z80.bc.h, false, "INC B"},         {{0x3d}, &z80.af.h, true, "DEC A"},
        {{0x34}, &flat.ram[MEM], false, "INC (HL)"}, {{0xdd, 0x35, 5}, &flat.ram[MEM], true, "DEC (IX+d)"},
        {{0xfd, 0x2c}, &z80.iy.l, false, "INC IYl"},
    };
    for (const Form& form : forms) {
        poke(CODE, form.code);
        for (int v = 0; v < 256; ++v)
            for (int c = 0; c < 2; ++c) {
                z80.hl.w = MEM;
                z80.ix.w = MEM - 5;
                // AF is written before the operand because DEC A works on A itself; the other
                // order would replace v with 55h. For the same reason this test sets up the run
                // itself instead of calling step().
                z80.af.w = static_cast<uint16_t>(0x5500 | (c ? 0xff : 0x00));
                *form.operand = static_cast<uint8_t>(v);
                z80.pc.w = CODE;
                z80_core_run(1);
                int r = (form.dec ? v - 1 : v + 1) & 0xff;
                // H marks a change in the high digit: 0Fh to 10h when counting up, 10h to 0Fh when
                // counting down.
                bool h = form.dec ? (v & 15) == 0 : (v & 15) == 15;
                // Each direction overflows at one value only: 7Fh + 1 becomes 80h, and 80h - 1
                // becomes 7Fh.
                bool ov = form.dec ? v == 0x80 : v == 0x7f;
                // The carry expected is the one put in, so going from FFh to 00h sets Z and H but
                // must not touch C.
                int want_f = flags(r >= 128, r == 0, h, ov, form.dec, c);
                int got = *form.operand;
                if (got != r || z80.af.l != want_f) {
                    if (++failures <= 5)
                        ADD_FAILURE() << form.name << " of " << v << " carry " << c << ": got " << got
                                      << " F=" << int(z80.af.l) << ", want " << r << " F=" << want_f;
                }
            }
    }
}

TEST_F(FlagFamilies, RotatesAndShiftsOverAllValues) {
    for (int op = 0; op < 8; ++op) {
        // In the indexed form the displacement comes before the final opcode byte, unlike the
        // other indexed instructions, where it follows the opcode.
        const std::initializer_list<int> forms[] = {
            {0xcb, op << 3},                 // register B
            {0xcb, (op << 3) | 6},           // (HL)
            {0xdd, 0xcb, 5, (op << 3) | 6},  // (IX+d)
        };
        for (int form = 0; form < 3; ++form) {
            poke(CODE, forms[form]);
            for (int v = 0; v < 256; ++v)
                for (int c = 0; c < 2; ++c) {
                    z80.hl.w = MEM;
                    z80.ix.w = MEM - 5;
                    if (form == 0)
                        z80.bc.h = static_cast<uint8_t>(v);
                    else
                        flat.ram[MEM] = static_cast<uint8_t>(v);
                    step(0x00, c ? 0xff : 0x00);
                    Result want = model_rot(op, v, c);
                    // The result is read from the place the operand was put. A was loaded with
                    // zero and isn't checked here.
                    int got = form == 0 ? z80.bc.h : flat.ram[MEM];
                    if (got != want.a || z80.af.l != want.f) {
                        if (++failures <= 5)
                            ADD_FAILURE() << "rotate " << op << " form " << form << " of " << v << " carry "
                                          << c << ": got " << got << " F=" << int(z80.af.l) << ", want "
                                          << want.a << " F=" << want.f;
                    }
                }
        }
    }
}

TEST_F(FlagFamilies, AccumulatorRotatesKeepSignZeroParityAndBits5And3) {
    for (int op = 0; op < 4; ++op) {
        // The four opcodes are 07h, 0Fh, 17h and 1Fh: RLCA, RRCA, RLA and RRA, in the same order
        // as ops 0 to 3 of the CB group.
        poke(CODE, {0x07 | (op << 3)});
        for (int a = 0; a < 256; ++a)
            for (int f = 0; f < 256; ++f) {
                step(a, f);
                // C is bit 0 of F, so the masked value is already 0 or 1 and can be shifted into
                // place in the result.
                int c = f & C, bit7 = a >> 7, bit0 = a & 1, r, out;
                switch (op) {
                case 0:
                    r = ((a << 1) & 0xff) | bit7;
                    out = bit7;
                    break;
                case 1:
                    r = (a >> 1) | (bit0 << 7);
                    out = bit0;
                    break;
                case 2:
                    r = ((a << 1) & 0xff) | c;
                    out = bit7;
                    break;
                default:
                    r = (a >> 1) | (c << 7);
                    out = bit0;
                    break;
                }
                // S, Z and PV come from the old F, not from the result. RLA of 80h with F = 0
                // gives A = 00h and F = 01h, whereas RL B would also set Z and PV.
                expect("accumulator rotate", a, f, r, (f & (S | Z | PV | X5 | X3)) | out);
            }
    }
}

TEST_F(FlagFamilies, SixteenBitArithmetic) {
    // Every HL high byte against a spread of operands, both carries.
    std::vector<int> operands = {0x0000, 0x0001, 0x00ff, 0x0fff, 0x1000,
                                 0x7fff, 0x8000, 0x8001, 0xf000, 0xffff};
    // Adds 90 scattered but fixed values to the ten edge cases, so a failure comes back the same
    // on the next run.
    for (int i = 0; i < 90; ++i) operands.push_back((i * 40503 + 12345) & 0xffff);
    for (int kind = 0; kind < 3; ++kind) {
        // ADD HL,BC / ADC HL,BC / SBC HL,BC
        if (kind == 0)
            poke(CODE, {0x09});
        else
            poke(CODE, {0xed, kind == 1 ? 0x4a : 0x42});
        // Stepping by 101h visits 256 values whose high bytes run from 00h to FFh once each. Their
        // low bytes are dropped below in favour of the three chosen ones.
        for (int hl = 0; hl < 0x10000; hl += 0x101)
            for (int hl_low : {0x00, 0x0f, 0xff})
                for (int rr : operands)
                    for (int c = 0; c < 2; ++c) {
                        int x = (hl & 0xff00) | hl_low;
                        int prior = c ? 0xff : 0x00;
                        z80.hl.w = static_cast<uint16_t>(x);
                        z80.bc.w = static_cast<uint16_t>(rr);
                        step(0x00, prior);
                        // ADD HL,BC takes no carry-in; ADC and SBC do.
                        int cin = kind == 0 ? 0 : c, r, want_f;
                        if (kind == 2) {
                            int diff = x - rr - cin;
                            r = diff & 0xffff;
                            // For 16-bit operations H reports the borrow out of bit 11, hence the
                            // 12-bit masks: 1000h - 0001h sets it.
                            bool h = (x & 0xfff) - (rr & 0xfff) - cin < 0;
                            bool v = ((x < 0x8000) != (rr < 0x8000)) && ((r < 0x8000) != (x < 0x8000));
                            // S and Z describe the whole 16-bit result, so 0100h must not set Z
                            // although its low byte is zero.
                            want_f = flags(r >= 0x8000, r == 0, h, v, true, diff < 0);
                        } else {
                            int sum = x + rr + cin;
                            r = sum & 0xffff;
                            bool h = (x & 0xfff) + (rr & 0xfff) + cin > 0xfff;
                            if (kind == 0) {
                                // ADD HL,BC changes H, N and C only; the remaining bits must
                                // survive from the prior F. ADC and SBC replace them all, which is
                                // why they go through flags().
                                want_f =
                                    (prior & (S | Z | PV | X5 | X3)) | (h ? H : 0) | (sum > 0xffff ? C : 0);
                            } else {
                                bool v = ((x < 0x8000) == (rr < 0x8000)) && ((r < 0x8000) != (x < 0x8000));
                                want_f = flags(r >= 0x8000, r == 0, h, v, false, sum > 0xffff);
                            }
                        }
                        if (z80.hl.w != r || z80.af.l != want_f) {
                            if (++failures <= 5)
                                ADD_FAILURE() << "16-bit kind " << kind << " " << x << " and " << rr
                                              << " carry " << c << ": got " << z80.hl.w
                                              << " F=" << int(z80.af.l) << ", want " << r << " F=" << want_f;
                        }
                    }
    }
}

TEST_F(FlagFamilies, DaaOverAllValuesAndFlagStates) {
    poke(CODE, {0x27});
    for (int a = 0; a < 256; ++a)
        for (int bits = 0; bits < 8; ++bits) {
            // Three bits of the loop counter are spread onto C, H and N, the flags DAA depends on;
            // the others start clear.
            int f = ((bits & 1) ? C : 0) | ((bits & 2) ? H : 0) | ((bits & 4) ? N : 0);
            step(a, f);
            Result want = model_daa(a, f);
            // The whole starting F is passed in the carry place, so a failure message shows it as
            // "carry": 17 there means H and C were set.
            expect("DAA", a, f, want.a, want.f);
        }
}

TEST_F(FlagFamilies, FlagInstructionsOverAllPriorFlags) {
    for (int f = 0; f < 256; ++f) {
        poke(CODE, {0x2f});  // CPL
        step(0x5a, f);
        // A5h has bit 5 set, but bits 5 and 3 are expected from the old F and not from the new A.
        expect("CPL", 0x5a, f, 0xa5, (f & (S | Z | PV | C | X5 | X3)) | H | N);
        poke(CODE, {0x37});  // SCF
        step(0x5a, f);
        expect("SCF", 0x5a, f, 0x5a, (f & (S | Z | PV | X5 | X3)) | C);
        poke(CODE, {0x3f});  // CCF
        step(0x5a, f);
        // CCF moves the old carry into H while inverting C: with carry set the outcome is H
        // without C, with carry clear it is C without H. N ends clear either way.
        expect("CCF", 0x5a, f, 0x5a, (f & (S | Z | PV | X5 | X3)) | ((f & C) ? H : C));
    }
}

TEST_F(FlagFamilies, BitTestOnRegistersMemoryAndIndex) {
    for (int n = 0; n < 8; ++n) {
        // BIT n,B / BIT n,(HL) / BIT n,(IX+d) and its form with stray low bits
        const std::initializer_list<int> forms[] = {
            {0xcb, 0x40 | (n << 3)},
            {0xcb, 0x46 | (n << 3)},
            {0xdd, 0xcb, 5, 0x46 | (n << 3)},
            {0xfd, 0xcb, 5, 0x41 | (n << 3)},
        };
        for (int form = 0; form < 4; ++form) {
            poke(CODE, forms[form]);
            for (int v = 0; v < 256; ++v)
                for (int c = 0; c < 2; ++c) {
                    z80.hl.w = MEM;
                    // Both index registers point at the same cell, since the third form goes
                    // through IX and the fourth through IY.
                    z80.ix.w = z80.iy.w = MEM - 5;
                    // B and memory hold the same value, so one expectation serves the register and
                    // memory forms alike.
                    z80.bc.h = static_cast<uint8_t>(v);
                    flat.ram[MEM] = static_cast<uint8_t>(v);
                    step(0x33, c ? 0xff : 0x00);
                    bool set = (v >> n) & 1;
                    // Z is the inverse of the tested bit, and S can be set only by BIT 7. PV is
                    // expected clear even when Z is set, and the carry and A must come through
                    // unchanged.
                    expect("BIT", v, c, 0x33, flags(n == 7 && set, !set, true, false, false, c));
                }
        }
    }
}

TEST_F(FlagFamilies, BlockCompareAndTransferFlags) {
    for (int dec = 0; dec < 2; ++dec) {
        poke(CODE, {0xed, dec ? 0xa9 : 0xa1});  // CPI / CPD
        for (int a = 0; a < 256; ++a)
            for (int m = 0; m < 256; ++m)
                for (int bc : {1, 2}) {
                    flat.ram[MEM] = static_cast<uint8_t>(m);
                    z80.hl.w = MEM;
                    z80.bc.w = static_cast<uint16_t>(bc);
                    // The carry state alternates with the parity of a + m instead of having its
                    // own loop, which halves the runs and still covers both states.
                    int c = (a + m) & 1;
                    step(a, c ? 0xff : 0x00);
                    int r = (a - m) & 0xff;
                    // PV tells whether BC is still non-zero after the step, so BC = 1 expects it
                    // clear and BC = 2 set. C is kept, unlike in CP.
                    expect("CPI/CPD", m, c, a,
                           flags(r >= 128, r == 0, (a & 15) < (m & 15), bc != 1, true, c));
                    // A pointer that moves the wrong way ends the test at once, instead of
                    // repeating the failure for each operand pair.
                    ASSERT_EQ(z80.hl.w, dec ? MEM - 1 : MEM + 1);
                }
        poke(CODE, {0xed, dec ? 0xa8 : 0xa0});  // LDI / LDD
        for (int f = 0; f < 256; ++f)
            for (int bc : {1, 2}) {
                z80.hl.w = MEM;
                z80.de.w = MEM + 0x100;
                z80.bc.w = static_cast<uint16_t>(bc);
                flat.ram[MEM] = static_cast<uint8_t>(f);
                step(0x11, f);
                // H and N must be cleared, and PV again reports what is left in BC. BC is passed
                // in the carry place of the message.
                expect("LDI/LDD", f, bc, 0x11, (f & (S | Z | C | X5 | X3)) | (bc != 1 ? PV : 0));
                ASSERT_EQ(flat.ram[MEM + 0x100], f);
            }
    }
    // The block I/O instructions leave exactly Z|N at B = 0, else N.
    const int io_ops[] = {0xa2, 0xa3, 0xaa, 0xab};
    for (int code : io_ops)
        for (int b : {1, 2, 0}) {
            poke(CODE, {0xed, code});
            z80.hl.w = MEM;
            z80.bc.w = static_cast<uint16_t>((b << 8) | 0x10);
            step(0x00, 0xff);
            // B is decremented as a byte: 1 becomes 0 and expects Z, while 0 wraps to FFh and
            // expects N alone.
            int left = (b - 1) & 0xff;
            EXPECT_EQ(z80.bc.h, left);
            EXPECT_EQ(z80.af.l, left == 0 ? (Z | N) : N) << "ED " << code << " B " << b;
        }
}

}  // namespace
