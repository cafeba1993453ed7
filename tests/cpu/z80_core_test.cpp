// The Z80 core's execution rules: reset and R, prefixes, timing, block
// instructions and their resumption, HALT, idle loops, EI and interrupts.
#include "z80_fixture.h"

namespace {

using CoreTest = Z80Test;

int pushed_word() { return flat.ram[z80.sp.w] | (flat.ram[(z80.sp.w + 1) & 0xffff] << 8); }
uint64_t instructions_since(uint64_t start) { return z80_core_state.instructions - start; }

TEST_F(CoreTest, ResetValuesAndTheRSequence) {
    EXPECT_EQ(z80.pc.w, 0);
    EXPECT_EQ(z80.sp.w, 0xf000);
    EXPECT_EQ(z80.r, 0);  // the first reset after start-up
    EXPECT_EQ(z80.pending_irq, INT_NONE);
    EXPECT_EQ(z80.iff1 | z80.iff2 | z80.im | z80.halted, 0);
    z80_core_machine_reset();
    EXPECT_EQ(z80.r, 4232237);
}

TEST_F(CoreTest, LoadAFromRCountsEveryFetch) {
    run_at(0x0000, {0xed, 0x5f});  // LD A,R as the first instruction
    EXPECT_EQ(z80.af.h, 2);
    run_at(0x0100, {0x3e, 0x80, 0xed, 0x4f, 0xed, 0x5f}, 25);  // LD A,80h; LD R,A; LD A,R
    EXPECT_EQ(z80.af.h, 0x82);
    EXPECT_EQ(z80.r_written, 0x80);
    z80.r = 0xfffffffeu;  // the counter wraps instead of overflowing
    run_at(0x0200, {0xed, 0x5f});
    EXPECT_EQ(z80.r, 0u);
    EXPECT_EQ(z80.af.h, 0x80);  // bit 7 still from the last LD R,A
}

TEST_F(CoreTest, TimingOfTellingInstructions) {
    struct Case {
        std::initializer_list<int> code;
        int flags;  // F before
        int tstates;
        const char* name;
    };
    const Case cases[] = {
        {{0x18, 0x10}, 0, 12, "JR"},
        {{0x20, 0x10}, 0x40, 7, "JR NZ not taken"},
        {{0x20, 0x10}, 0x00, 12, "JR NZ taken"},
        {{0xcd, 0x00, 0x30}, 0, 17, "CALL"},
        {{0xc4, 0x00, 0x30}, 0x40, 10, "CALL NZ not taken"},
        {{0xc9}, 0, 10, "RET"},
        {{0xc0}, 0x00, 11, "RET NZ taken"},
        {{0xc0}, 0x40, 5, "RET NZ not taken"},
        {{0xc3, 0x00, 0x30}, 0, 10, "JP"},
        {{0xe3}, 0, 19, "EX (SP),HL"},
        {{0xff}, 0, 11, "RST 38h"},
        {{0xed, 0x45}, 0, 14, "RETN"},
        {{0xcb, 0x46}, 0, 12, "BIT 0,(HL)"},
        {{0xcb, 0x06}, 0, 15, "RLC (HL)"},
        {{0xdd, 0x66, 0x01}, 0, 9, "LD H,(IX+d)"},
        {{0xdd, 0x46, 0x01}, 0, 19, "LD B,(IX+d)"},
        {{0xdd, 0x24}, 0, 9, "INC IXh"},
        {{0xdd, 0xcb, 0x01, 0x46}, 0, 20, "BIT 0,(IX+d)"},
        {{0xdd, 0xcb, 0x01, 0x06}, 0, 23, "RLC (IX+d)"},
        {{0xdd, 0x00}, 0, 4, "DD NOP"},
        {{0xed, 0x00, 0x00}, 0, 4, "ED 00 then NOP"},
        {{0xdd, 0xcb, 0x01, 0x00, 0x00}, 0, 4, "DD CB d 00 then NOP"},
    };
    for (const Case& c : cases) {
        flat_install();
        z80.af.l = static_cast<uint8_t>(c.flags);
        z80.sp.w = 0x8000;
        EXPECT_EQ(run_at(0x2000, c.code), c.tstates) << c.name;
    }
    EXPECT_EQ(time_plain[0x10], 8);
    EXPECT_EQ(time_plain[0xcb] + time_plain[0xdd] + time_plain[0xed] + time_plain[0xfd], 0);
    EXPECT_EQ(time_index[0x76], 19);
    EXPECT_EQ(time_ed[0xb0], 0);
}

TEST_F(CoreTest, DjnzTakenAndFallingThrough) {
    z80.bc.h = 2;
    EXPECT_EQ(run_at(0x2000, {0x10, 0x10}), 13);
    EXPECT_EQ(z80.pc.w, 0x2012);
    EXPECT_EQ(run_at(0x2000, {0x10, 0x10}), 8);
    EXPECT_EQ(z80.pc.w, 0x2002);
}

TEST_F(CoreTest, LdirChargesEachStepAndResumesAcrossBudgets) {
    for (int i = 0; i < 10; ++i) flat.ram[0x3000 + i] = static_cast<uint8_t>(i + 1);
    z80.hl.w = 0x3000;
    z80.de.w = 0x4000;
    z80.bc.w = 10;
    EXPECT_EQ(run_at(0x2000, {0xed, 0xb0}, 205), 205);
    EXPECT_EQ(z80.pc.w, 0x2002);
    EXPECT_EQ(z80.bc.w, 0);
    EXPECT_EQ(flat.ram[0x4009], 10);
    EXPECT_EQ(z80.af.l & 0x04, 0);

    flat_install();
    for (int i = 0; i < 10; ++i) flat.ram[0x3000 + i] = static_cast<uint8_t>(i + 1);
    z80.hl.w = 0x3000;
    z80.de.w = 0x4000;
    z80.bc.w = 10;
    int r_before = z80.r;
    EXPECT_EQ(run_at(0x2000, {0xed, 0xb0}, 50), 63);  // 3 steps of 21
    EXPECT_EQ(z80.pc.w, 0x2000);                      // back on the LDIR
    EXPECT_EQ(z80.bc.w, 7);
    EXPECT_EQ(z80.af.l & 0x04, 0x04);
    EXPECT_EQ(z80.r - r_before, 2 + 2 * 2);
    EXPECT_EQ(flat.ram[0x4003], 0);
    z80_core_run(1000);  // next slice: the remaining 7 bytes
    EXPECT_EQ(z80.bc.w, 0);
    EXPECT_EQ(flat.ram[0x4009], 10);
    EXPECT_GE(z80.pc.w, 0x2002);
}

TEST_F(CoreTest, RepeatingBlockEdgeCounts) {
    // CPIR stops at a match with the flags of the final comparison
    poke(0x3000, {1, 2, 3, 4});
    z80.hl.w = 0x3000;
    z80.bc.w = 4;
    z80.af.h = 3;
    EXPECT_EQ(run_at(0x2000, {0xed, 0xb1}, 58), 2 * 21 + 16);
    EXPECT_EQ(z80.hl.w, 0x3003);
    EXPECT_EQ(z80.bc.w, 1);
    EXPECT_EQ(z80.af.l & 0x46, 0x46);  // Z, P/V (BC still 1), N
    // OTIR with B = 0 writes 256 bytes; OUTI with B = 1 leaves exactly Z|N
    z80.hl.w = 0x3000;
    z80.bc.w = 0x0042;
    run_at(0x2000, {0xed, 0xb3}, 100000);
    EXPECT_EQ(flat.port_writes.size(), 256u);
    EXPECT_EQ(flat.port_writes[3].port, 0x42);
    EXPECT_EQ(flat.port_writes[3].value, 4);
    z80.bc.w = 0x0110;
    z80.af.l = 0x01;
    run_at(0x2000, {0xed, 0xa3});
    EXPECT_EQ(z80.bc.h, 0);
    EXPECT_EQ(z80.af.l, 0x42);
}

TEST_F(CoreTest, HaltGivesUpTheSliceAndResumesAfterItself) {
    z80.sp.w = 0x8000;
    z80.im = 1;
    EXPECT_EQ(run_at(0x2000, {0x76}, 1000), 1000);
    EXPECT_EQ(z80.pc.w, 0x2000);
    EXPECT_EQ(z80.halted, 1);
    EXPECT_EQ(z80_core_run(500), 500);  // halted again, one HALT per slice
    z80.iff1 = z80.iff2 = 1;
    poke(0x0038, {0xfb, 0xc9});  // EI; RET
    z80_core_raise(0x00);
    z80_core_run(11 + 4 + 10);  // RST 38h, then EI with its RET
    EXPECT_EQ(z80.halted, 0);
    EXPECT_EQ(z80.pc.w, 0x2001);
}

TEST_F(CoreTest, IdleLoopsEndTheSliceAndNearMissesDoNot) {
    struct Case {
        std::initializer_list<int> code;  // at 0x2000, entered at `entry`
        int entry;
        bool idle;
        const char* name;
    };
    const Case cases[] = {
        {{0x18, 0xfe}, 0x2000, true, "JR to itself"},
        {{0xc3, 0x00, 0x20}, 0x2000, true, "JP to itself"},
        {{0xfb, 0x18, 0xfd}, 0x2000, true, "EI; JR back to it"},
        {{0x31, 0x00, 0x80, 0xc3, 0x00, 0x20}, 0x2000, true, "LD SP; JP back to it"},
        {{0x00, 0x18, 0xfd}, 0x2000, false, "NOP; JR back to it"},
        {{0xfb, 0x00, 0x18, 0xfc}, 0x2000, false, "EI; NOP; JR back to EI"},
        {{0x00, 0x00, 0x00, 0xc3, 0x00, 0x20}, 0x2000, false, "NOPs; JP 3 bytes back"},
        {{0x31, 0x00, 0x80, 0x00, 0xc3, 0x00, 0x20}, 0x2000, false, "LD SP; NOP; JP back to it"},
        {{0x20, 0xfe}, 0x2000, false, "JR NZ to itself"},
    };
    for (const Case& c : cases) {
        flat_install();
        uint64_t start = z80_core_state.instructions;
        run_at(c.entry, c.code, 10000);
        if (c.idle)
            EXPECT_LE(instructions_since(start), 3u) << c.name;
        else
            EXPECT_GT(instructions_since(start), 100u) << c.name;
    }
}

TEST_F(CoreTest, EiDelaysTheInterruptByOneInstruction) {
    z80.sp.w = 0x8000;
    z80.im = 1;
    z80_core_raise(0xff);
    run_at(0x2000, {0x00, 0x00}, 1);  // interrupts off: stays latched
    EXPECT_EQ(z80.pc.w, 0x2001);
    EXPECT_EQ(z80.pending_irq, 0xff);
    // EI; NOP; NOP: taken after the first NOP, even though the slice is over
    EXPECT_EQ(run_at(0x2000, {0xfb, 0x00, 0x00}, 1), 4 + 4 + 11);
    EXPECT_EQ(z80.pc.w, 0x0038);
    EXPECT_EQ(pushed_word(), 0x2002);
    EXPECT_EQ(z80.iff1, 0);
    EXPECT_EQ(z80.iff2, 1);

    // With interrupts already on, EI does not hold the check back.
    flat_install();
    z80.sp.w = 0x8000;
    z80.im = 1;
    z80.iff1 = z80.iff2 = 1;
    EXPECT_EQ(run_at(0x2000, {0xfb, 0x00}, 1), 4);
    EXPECT_EQ(z80.pc.w, 0x2001);

    // A request raised and cleared before EI is never taken.
    flat_install();
    z80_core_raise(0xff);
    z80_core_clear();
    run_at(0x2000, {0xfb, 0x00, 0x00}, 1);
    EXPECT_EQ(z80.pc.w, 0x2002);
}

TEST_F(CoreTest, AnInterruptCanComeBetweenAPrefixAndTheByteItIgnores) {
    // EI runs the DD alone as its next instruction; the check after it takes
    // the request, and the NOP after the prefix is where the handler returns.
    z80.sp.w = 0x8000;
    z80.im = 1;
    z80_core_raise(0xff);
    run_at(0x2000, {0xfb, 0xdd, 0x00}, 1);
    EXPECT_EQ(z80.pc.w, 0x0038);
    EXPECT_EQ(pushed_word(), 0x2002);
}

TEST_F(CoreTest, NmiIgnoresIff1AndRetnRestoresIt) {
    z80.sp.w = 0x8000;
    z80.iff1 = 0;
    z80.iff2 = 1;
    poke(0x0066, {0x00, 0xed, 0x45});  // NOP; RETN
    z80_core_raise(INT_NMI);
    z80_core_raise(0x10);  // a maskable request stays pending
    run_at(0x2000, {0x00}, 1);
    EXPECT_EQ(z80.pc.w, 0x0067);  // taken before the NOP at 2000h; the handler's NOP ran
    EXPECT_EQ(pushed_word(), 0x2000);
    EXPECT_EQ(z80.pending_nmi, 0);
    EXPECT_EQ(z80.pending_irq, 0x10);
    z80_core_run(1);
    EXPECT_EQ(z80.pc.w, 0x2000);
    EXPECT_EQ(z80.iff1, 1);
}

// A request raised from inside an instruction (a memory or port handler)
// is taken at the end of that instruction, not in the middle of a block
// instruction's steps; one raised with interrupts off stays latched and the
// slice runs on. RETN turning interrupts back on takes a latched request
// right after it.
int raise_with = INT_NONE;
void raise_on_write(int, int) { z80_core_raise(raise_with); }
const MemoryReadRange raising_reads[] = {{0x0000, 0xffff, READ_RAM, nullptr, nullptr},
                                         {-1, 0, READ_ZERO, nullptr, nullptr}};
const MemoryWriteRange raising_writes[] = {{0x8000, 0x80ff, raise_on_write, nullptr, nullptr},
                                           {0x0000, 0xffff, WRITE_RAM, nullptr, nullptr},
                                           {-1, 0, WRITE_IGNORE, nullptr, nullptr}};
const IoWriteRange raising_ports[] = {{0x00, 0xff, raise_on_write}, {-1, 0, nullptr}};

TEST_F(CoreTest, RequestsRaisedInsideAnInstructionWaitForItsEnd) {
    struct Case {
        const char* name;
        std::initializer_list<int> code;  // at 2000h
        int raise;                        // what the handler raises
        int iff;                          // IFF1 and IFF2 before
        int pc;                           // PC after the slice
        int pushed;                       // the return address, or -1 (none taken)
    };
    const Case cases[] = {
        {"LD (8000h),A", {0x32, 0x00, 0x80, 0x00, 0x76}, 0xff, 1, 0x0038, 0x2003},
        {"NMI from LD (8000h),A", {0x32, 0x00, 0x80, 0x00, 0x76}, INT_NMI, 0, 0x0066, 0x2003},
        {"OUT (10h),A", {0xd3, 0x10, 0x00, 0x76}, 0xff, 1, 0x0038, 0x2002},
        {"LDIR into the handler page", {0xed, 0xb0, 0x00, 0x76}, 0xff, 1, 0x0038, 0x2002},
        {"interrupts off", {0x32, 0x00, 0x80, 0x00, 0x76}, 0xff, 0, 0x2004, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        flat_install();
        memory_build_pages_from(raising_reads, raising_writes, nullptr, raising_ports);
        raise_with = c.raise;
        z80.sp.w = 0x9000;
        z80.im = 1;
        z80.iff1 = z80.iff2 = c.iff;
        z80.hl.w = 0x3000;  // LDIR: 3000h-3003h to 8000h-8003h
        z80.de.w = 0x8000;
        z80.bc.w = 4;
        poke(0x0038, {0x76});  // HALT in both handlers (PC stays on it)
        poke(0x0066, {0x76});
        run_at(0x2000, c.code, 1000);
        EXPECT_EQ(z80.pc.w, c.pc);
        if (c.pushed >= 0) {
            EXPECT_EQ(z80.sp.w, 0x8ffe);
            EXPECT_EQ(pushed_word(), c.pushed);
        } else {
            EXPECT_EQ(z80.sp.w, 0x9000);
            EXPECT_EQ(z80.pending_irq, 0xff);
        }
        EXPECT_EQ(z80.bc.w, c.code.begin()[0] == 0xed ? 0 : 4) << "LDIR ran all its steps first";
    }

    // RETN: IFF1 from IFF2, and the latched request is taken at once.
    flat_install();
    z80.sp.w = 0x8ffe;
    poke(0x8ffe, {0x00, 0x21});
    poke(0x0038, {0x76});
    z80.im = 1;
    z80.iff1 = 0;
    z80.iff2 = 1;
    z80_core_raise(0xff);
    run_at(0x2000, {0xed, 0x45}, 1000);
    EXPECT_EQ(z80.pc.w, 0x0038);
    EXPECT_EQ(pushed_word(), 0x2100);
}

TEST_F(CoreTest, InterruptModes) {
    // IM 2: the vector table word at I*256 + vector
    z80.sp.w = 0x8000;
    z80.iff1 = 1;
    z80.im = 2;
    z80.i = 0x12;
    poke(0x1234, {0x00, 0x30});
    z80_core_raise(0x34);
    run_at(0x2000, {0x00}, 1);
    EXPECT_EQ(z80.pc.w, 0x3001);  // handler at 0x3000, its NOP ran
    EXPECT_EQ(pushed_word(), 0x2000);
    // vector 0xFF with I = 0xFF: low byte from FFFF, high byte from 0000
    z80.iff1 = 1;
    z80.i = 0xff;
    poke(0xffff, {0x00});
    poke(0x0000, {0x50});
    z80_core_raise(0xff);
    run_at(0x2000, {0x00}, 1);
    EXPECT_EQ(z80.pc.w, 0x5001);

    // IM 0: JP and CALL forms and a one-byte restart
    struct Case {
        int value;
        int pc;
        bool pushed;
    };
    const Case im0[] = {{0xc34000, 0x4001, false}, {0xcd4000, 0x4001, true}, {0xd7, 0x0011, true}};
    for (const Case& c : im0) {
        flat_install();
        z80.sp.w = 0x8000;
        z80.iff1 = 1;
        z80_core_raise(c.value);
        run_at(0x2000, {0x00}, 1);
        EXPECT_EQ(z80.pc.w, c.pc) << std::hex << c.value;
        EXPECT_EQ(z80.sp.w, c.pushed ? 0x7ffe : 0x8000);
    }
    // The IM opcodes, undocumented ones included
    const std::pair<int, int> modes[] = {{0x46, 0}, {0x4e, 0}, {0x56, 1}, {0x5e, 2},
                                         {0x66, 0}, {0x6e, 0}, {0x76, 1}, {0x7e, 2}};
    for (auto [code, mode] : modes) {
        z80.im = 3;
        run_at(0x2000, {0xed, code});
        EXPECT_EQ(z80.im, mode) << std::hex << code;
    }
}

TEST_F(CoreTest, IndexPrefixes) {
    run_at(0x2000, {0xdd, 0xdd, 0x21, 0x34, 0x12}, 1);  // the first DD drops out
    EXPECT_EQ(z80.ix.w, 0x1234);
    EXPECT_EQ(z80.pc.w, 0x2005);
    run_at(0x2000, {0xfd, 0x21, 0x78, 0x56});
    EXPECT_EQ(z80.iy.w, 0x5678);

    // DD CB d 00 touches neither memory nor B and steps past all four bytes
    z80.ix.w = 0x3000;
    z80.bc.h = 0x81;
    flat.ram[0x3005] = 0x81;
    run_at(0x2000, {0xdd, 0xcb, 0x05, 0x00, 0x00});
    EXPECT_EQ(flat.ram[0x3005], 0x81);
    EXPECT_EQ(z80.bc.h, 0x81);
    EXPECT_EQ(z80.pc.w, 0x2005);  // it cost nothing, so the NOP after it ran too
    // and the documented form writes (IX+d) back
    run_at(0x2000, {0xdd, 0xcb, 0x05, 0x06});
    EXPECT_EQ(flat.ram[0x3005], 0x03);
    run_at(0x2000, {0xfd, 0xcb, 0xff, 0xc6}, 1);  // SET 0,(IY-1)
    EXPECT_EQ(flat.ram[static_cast<uint16_t>(z80.iy.w - 1)], 0x01);

    // halves and the real H and L next to (IX+d)
    z80.ix.w = 0xabcd;
    z80.hl.w = 0x1122;
    run_at(0x2000, {0xdd, 0x7c});  // LD A,IXh
    EXPECT_EQ(z80.af.h, 0xab);
    z80.ix.w = 0x3000;
    run_at(0x2000, {0xdd, 0x74, 0x02});  // LD (IX+2),H
    EXPECT_EQ(flat.ram[0x3002], 0x11);
    flat.ram[0x2ffe] = 0x99;
    run_at(0x2000, {0xdd, 0x6e, 0xfe});  // LD L,(IX-2)
    EXPECT_EQ(z80.hl.w, 0x1199);
    EXPECT_EQ(z80.ix.w, 0x3000);
    z80.ix.w = 0xabcd;
    run_at(0x2000, {0xdd, 0x65});  // LD IXh,IXl
    EXPECT_EQ(z80.ix.w, 0xcdcd);
    run_at(0x2000, {0xdd, 0x64});  // LD IXh,IXh
    EXPECT_EQ(z80.ix.w, 0xcdcd);
    run_at(0x2000, {0xdd, 0xeb});  // EX DE,HL ignores the prefix
    EXPECT_EQ(z80.de.w, 0x1199);
    // an unmodified byte is fetched again on its own: R counts three fetches
    int r = z80.r;
    run_at(0x2000, {0xfd, 0x00});
    EXPECT_EQ(z80.r - r, 3);
    EXPECT_EQ(z80.pc.w, 0x2002);
}

TEST_F(CoreTest, UndefinedAndUndocumentedEdOpcodes) {
    z80.af.w = 0x1234;
    z80.bc.w = 0x5610;
    run_at(0x2000, {0xed, 0x00, 0xed, 0x77, 0x00}, 1);
    EXPECT_EQ(z80.af.w, 0x1234);
    EXPECT_EQ(z80.pc.w, 0x2005);
    flat.port_values[0x10] = 0x00;
    run_at(0x2000, {0xed, 0x70});  // IN F,(C): flags only
    EXPECT_EQ(z80.af.w, 0x1244);
    run_at(0x2000, {0xed, 0x71});  // OUT (C),0
    ASSERT_EQ(flat.port_writes.size(), 1u);
    EXPECT_EQ(flat.port_writes[0].port, 0x10);
    EXPECT_EQ(flat.port_writes[0].value, 0);
    z80.hl.w = 0xbeef;
    run_at(0x2000, {0xed, 0x63, 0x00, 0x30});  // LD (3000h),HL
    EXPECT_EQ(flat.ram[0x3000] | (flat.ram[0x3001] << 8), 0xbeef);
    run_at(0x2000, {0xed, 0x4c});  // NEG
    EXPECT_EQ(z80.af.h, 0xee);
}

TEST_F(CoreTest, LoadsAndExchanges) {
    struct Case {
        std::initializer_list<int> code;
        void (*check)();
        const char* name;
    };
    const Case cases[] = {
        {{0x01, 0x34, 0x12, 0x0a}, [] { EXPECT_EQ(z80.af.h, 0xa5); }, "LD BC,1234h; LD A,(BC)"},
        {{0x11, 0x00, 0x50, 0x3e, 0x77, 0x12}, [] { EXPECT_EQ(flat.ram[0x5000], 0x77); }, "LD (DE),A"},
        {{0x31, 0xcd, 0xab, 0xed, 0x73, 0x00, 0x50},
         [] { EXPECT_EQ(flat.ram[0x5000] | (flat.ram[0x5001] << 8), 0xabcd); },
         "LD (nn),SP"},
        {{0xed, 0x4b, 0x33, 0x12}, [] { EXPECT_EQ(z80.bc.w, 0xa5a5); }, "LD BC,(nn)"},
        {{0x2a, 0x34, 0x12}, [] { EXPECT_EQ(z80.hl.w, 0x5aa5); }, "LD HL,(nn)"},
        {{0xdd, 0x2a, 0x34, 0x12}, [] { EXPECT_EQ(z80.ix.w, 0x5aa5); }, "LD IX,(nn)"},
        {{0x3a, 0x34, 0x12}, [] { EXPECT_EQ(z80.af.h, 0xa5); }, "LD A,(nn)"},
        {{0x21, 0x00, 0x30, 0xf9}, [] { EXPECT_EQ(z80.sp.w, 0x3000); }, "LD SP,HL"},
        {{0x21, 0x00, 0x30, 0xe9}, [] { EXPECT_EQ(z80.pc.w, 0x3001); }, "JP (HL)"},  // then a NOP
        {{0x3e, 0x11, 0x08, 0x3e, 0x22, 0x08},
         [] {
             EXPECT_EQ(z80.af.h, 0x11);
             EXPECT_EQ(z80.af2.h, 0x22);
         },
         "EX AF,AF' twice"},
        {{0x01, 0x11, 0x11, 0xd9, 0x01, 0x22, 0x22},
         [] {
             EXPECT_EQ(z80.bc.w, 0x2222);
             EXPECT_EQ(z80.bc2.w, 0x1111);
         },
         "EXX"},
        {{0xdb, 0x07}, [] { EXPECT_EQ(z80.af.h, 0x99); }, "IN A,(n)"},
        {{0x3e, 0x5a, 0x0e, 0x33, 0xed, 0x79},
         [] {
             ASSERT_EQ(flat.port_writes.size(), 1u);
             EXPECT_EQ(flat.port_writes[0].port, 0x33);
             EXPECT_EQ(flat.port_writes[0].value, 0x5a);
         },
         "OUT (C),A uses C alone"},
        {{0x3e, 0x12, 0xed, 0x47, 0xed, 0x57}, [] { EXPECT_EQ(z80.af.h, 0x12); }, "LD I,A; LD A,I"},
        {{0x21, 0x00, 0x50, 0x36, 0x34, 0x3e, 0x12, 0xed, 0x6f},
         [] {
             EXPECT_EQ(flat.ram[0x5000], 0x42);
             EXPECT_EQ(z80.af.h, 0x13);
         },
         "RLD"},
        {{0x21, 0x00, 0x50, 0x36, 0x34, 0x3e, 0x12, 0xed, 0x67},
         [] {
             EXPECT_EQ(flat.ram[0x5000], 0x23);
             EXPECT_EQ(z80.af.h, 0x14);
         },
         "RRD"},
        {{0xcd, 0x00, 0x30},
         [] {
             EXPECT_EQ(pushed_word(), 0x2003);
             EXPECT_EQ(z80.pc.w, 0x3001);
         },
         "CALL"},
        {{0xef},
         [] {
             EXPECT_EQ(pushed_word(), 0x2001);
             EXPECT_EQ(z80.pc.w, 0x0029);
         },
         "RST 28h"},
    };
    for (const Case& c : cases) {
        flat_install();
        z80.sp.w = 0x8000;
        flat.ram[0x1234] = 0xa5;
        flat.ram[0x1235] = 0x5a;
        flat.ram[0x1233] = 0xa5;
        flat.port_values[0x07] = 0x99;
        poke(0x2000, c.code);
        z80.pc.w = 0x2000;
        // run exactly the listed bytes, plus one NOP where a jump lands
        uint64_t start = z80_core_state.instructions;
        while (z80.pc.w >= 0x2000 && z80.pc.w < 0x2000 + static_cast<int>(c.code.size()) &&
               instructions_since(start) < 20)
            z80_core_run(1);
        SCOPED_TRACE(c.name);
        if (z80.pc.w < 0x2000 || z80.pc.w > 0x2000 + static_cast<int>(c.code.size())) z80_core_run(1);
        c.check();
    }
}

TEST_F(CoreTest, StackOrderAndExchanges) {
    z80.sp.w = 0x8000;
    z80.bc.w = 0x1234;
    run_at(0x2000, {0xc5});  // PUSH BC
    EXPECT_EQ(z80.sp.w, 0x7ffe);
    EXPECT_EQ(flat.ram[0x7ffe], 0x34);
    EXPECT_EQ(flat.ram[0x7fff], 0x12);
    z80.hl.w = 0xabcd;
    run_at(0x2000, {0xe3});  // EX (SP),HL
    EXPECT_EQ(z80.hl.w, 0x1234);
    EXPECT_EQ(pushed_word(), 0xabcd);
    run_at(0x2000, {0xf1});  // POP AF takes F whole
    EXPECT_EQ(z80.af.w, 0xabcd);
    z80.sp.w = 0x0000;  // the stack wraps at 16 bits
    run_at(0x2000, {0xc5});
    EXPECT_EQ(z80.sp.w, 0xfffe);
}

}  // namespace
