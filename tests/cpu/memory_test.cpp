// Page tables built from range lists: first record wins, partly covered
// pages, special codes, unmapped accesses and their log lines, ports.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "cpu/memory.h"
#include "z80_fixture.h"

namespace {

uint8_t space[0x10000];
uint8_t opcodes[0x10000];
std::vector<std::pair<int, int>> handler_calls;  // (offset, value)

int read_seven(int offset) {
    handler_calls.push_back({offset, -1});
    return 0x700 | 0x77;  // stray high bits are cut off
}
int read_offset(int offset) { return offset & 0xff; }
int read_logged(int offset) {
    handler_calls.push_back({offset, -1});
    return offset;
}
void write_log(int offset, int data) { handler_calls.push_back({offset, data}); }
int port_offset(int offset) { return 0x40 + offset; }

uint8_t* video_base = nullptr;
int video_size = 0;
uint8_t* latch_base = nullptr;

const MemoryReadRange reads[] = {
    {0x1080, 0x10ff, READ_ZERO, nullptr, nullptr},    // part of page 10
    {0x1000, 0x13ff, read_offset, nullptr, nullptr},  // overlaps the record above
    {0x0000, 0x3fff, READ_ROM, nullptr, nullptr},     // pages 00-3F
    {0x4000, 0x43ff, READ_RAM, &video_base, &video_size},
    {0x6000, 0x6000, read_seven, nullptr, nullptr},   // one byte
    {0x7000, 0x70ff, read_logged, nullptr, nullptr},  // each read recorded
    {0x6810, 0x69ff, read_logged, nullptr, nullptr},  // starts inside page 68; page 69 whole
    {0x7800, 0x787f, READ_RAM, nullptr, nullptr},     // page 78 shared by RAM and ROM
    {0x7880, 0x78ff, READ_ROM, nullptr, nullptr},
    {-1, 0, READ_ZERO, nullptr, nullptr},
};
const MemoryWriteRange writes[] = {
    {0x0000, 0x3fff, WRITE_ROM, nullptr, nullptr},
    {0x4000, 0x43ff, WRITE_RAM, nullptr, nullptr},
    {0x4400, 0x47ff, WRITE_RAM_AND_OPCODES, nullptr, nullptr},
    {0x5010, 0x501f, WRITE_RAM_AND_OPCODES, nullptr, nullptr},  // part of page 50
    {0x5000, 0x5000, write_log, &latch_base, nullptr},          // a one-byte latch
    {0x5800, 0x5fff, WRITE_IGNORE, nullptr, nullptr},
    {0x4000, 0x4fff, write_log, nullptr, nullptr},  // shadowed by the RAM above
    {0x7800, 0x787f, WRITE_RAM, nullptr, nullptr},  // page 78 shared by two RAM records
    {0x7880, 0x78ff, WRITE_RAM, nullptr, nullptr},
    {0x7900, 0x797f, WRITE_RAM, nullptr, nullptr},  // page 79 by RAM and ROM
    {0x7980, 0x79ff, WRITE_ROM, nullptr, nullptr},
    {-1, 0, WRITE_IGNORE, nullptr, nullptr},
};
const IoReadRange port_reads[] = {
    {0x10, 0x1f, port_offset},
    {0x20, 0x20, nullptr},
    {-1, 0, nullptr},
};

MachineSpec make_board(int kind, const IoReadRange* ports) {
    MachineSpec board_desc{};
    board_desc.processors[0] = CpuSpec{kind, 3072000, 0, reads, writes, ports, nullptr, interrupt, 1};
    board_desc.frame_rate = 60;
    return board_desc;
}
const MachineSpec board = make_board(KIND_Z80, port_reads);
const MachineSpec board_no_ports = make_board(KIND_Z80, nullptr);
const MachineSpec board_big = make_board(5, port_reads);

class MemoryMap : public ::testing::Test {
protected:
    FILE* log = nullptr;

    void install(const MachineSpec* board_desc) {
        cpu_state_reset();
        memory_state_reset();
        machine.board = board_desc;
        machine.regions[0] = space;
        data_space = space;
        opcode_space = opcodes;
        cpu_setup_all();
        cpu_activate(0);
        z80_core_machine_reset();
    }
    void SetUp() override {
        for (int i = 0; i < 0x10000; ++i) space[i] = static_cast<uint8_t>(i * 7 + 3);
        std::memset(opcodes, 0, sizeof opcodes);
        handler_calls.clear();
        log = std::tmpfile();
        log_file = log;
        install(&board);
    }
    void TearDown() override {
        log_file = nullptr;
        if (log) std::fclose(log);
        machine.board = nullptr;
        machine.regions[0] = nullptr;
        data_space = opcode_space = nullptr;
        cpu_state_reset();
        memory_state_reset();
    }
    std::string log_text() {
        std::string text = file_text(log);
        std::fclose(log);
        log = std::tmpfile();
        log_file = log;
        return text;
    }
};

TEST_F(MemoryMap, WholePagesCostNoCall) {
    EXPECT_EQ(memory_state.read_pages[0x00].handler, nullptr);  // first whole page is 0
    EXPECT_EQ(memory_state.read_pages[0x3f].handler, nullptr);
    EXPECT_EQ(memory_state.read_pages[0x40].handler, nullptr);
    EXPECT_EQ(memory_state.write_pages[0x40].handler, nullptr);
    EXPECT_EQ(memory_state.read_pages[0x11].handler, read_offset);
    EXPECT_EQ(memory_state.read_pages[0x11].offset, 0x1000);
    EXPECT_EQ(memory_state.write_pages[0x44].handler, write_both_spaces);
    EXPECT_EQ(memory_state.write_pages[0x58].handler, write_ignore);
    EXPECT_EQ(memory_state.write_pages[0x00].handler, write_search);  // ROM warns via the search
    EXPECT_EQ(memory_state.read_pages[0x80].handler, read_unmapped);
    // a page that plain records share is plain; one with a ROM part is not
    EXPECT_EQ(memory_state.read_pages[0x78].handler, nullptr);
    EXPECT_EQ(memory_state.write_pages[0x78].handler, nullptr);
    EXPECT_EQ(memory_state.write_pages[0x79].handler, write_search);
    EXPECT_EQ(memory_read_byte(0x2345), space[0x2345]);
    EXPECT_EQ(log_text(), "");
}

TEST_F(MemoryMap, FirstRecordWinsOnWholeAndPartPages) {
    EXPECT_EQ(memory_state.read_pages[0x10].handler, read_search);
    EXPECT_EQ(memory_read_byte(0x1080), 0);     // READ_ZERO, listed first
    EXPECT_EQ(memory_read_byte(0x1010), 0x10);  // the driver handler, offset from its start
    EXPECT_EQ(memory_read_byte(0x1234), 0x34);  // whole page of the handler
    EXPECT_EQ(memory_read_byte(0x1100), 0x00);
    // 4000-43FF is RAM, listed before the handler that also covers it
    memory_write_byte(0x4100, 0x5a);
    EXPECT_EQ(space[0x4100], 0x5a);
    EXPECT_TRUE(handler_calls.empty());
    memory_write_byte(0x4800, 0x11);  // only the later record covers this
    ASSERT_EQ(handler_calls.size(), 1u);
    EXPECT_EQ(handler_calls[0], std::make_pair(0x800, 0x11));
}

TEST_F(MemoryMap, OneByteRangesPutTheirPageOnTheSearch) {
    EXPECT_EQ(memory_read_byte(0x6000), 0x77);
    memory_write_byte(0x5000, 0x01);
    ASSERT_EQ(handler_calls.size(), 2u);
    EXPECT_EQ(handler_calls[1], std::make_pair(0, 0x01));
    EXPECT_EQ(log_text(), "");
    memory_write_byte(0x5001, 0x99);  // same page, no record
    EXPECT_EQ(space[0x5001], 0x99);
    EXPECT_EQ(log_text(), "CPU #0 PC 0000: warning - write 99 to unmapped memory address 5001\n");
    EXPECT_EQ(memory_read_byte(0x5001), 0x99);  // readable, and the read warns too
    EXPECT_EQ(log_text(), "CPU #0 PC 0000: warning - read unmapped memory address 5001\n");
}

TEST_F(MemoryMap, RomWritesAreDroppedWithAWarning) {
    uint8_t before = space[0x0123];
    memory_write_byte(0x0123, 0xee);
    EXPECT_EQ(space[0x0123], before);
    EXPECT_EQ(memory_read_byte(0x0123), before);
    EXPECT_EQ(log_text(), "CPU #0 PC 0000: warning - write ee to ROM address 0123\n");
    // the same with logging off: no text, same behaviour
    log_file = nullptr;
    memory_write_byte(0x0123, 0xee);
    memory_write_byte(0x9000, 0x12);
    EXPECT_EQ(space[0x0123], before);
    EXPECT_EQ(space[0x9000], 0x12);
    log_file = log;
    EXPECT_EQ(log_text(), "");
}

TEST_F(MemoryMap, HandlersGetTheOffsetFromTheStartOfTheirRange) {
    EXPECT_EQ(memory_read_byte(0x6820), 0x10);  // partly covered page: through the search
    EXPECT_EQ(memory_read_byte(0x6920), 0x10);  // whole page
    EXPECT_EQ(memory_read_byte(0x6810), 0x00);
    const std::vector<std::pair<int, int>> expected = {{0x10, -1}, {0x110, -1}, {0x00, -1}};
    EXPECT_EQ(handler_calls, expected);
}

TEST_F(MemoryMap, RamAndOpcodesWritesBothSpaces) {
    // The program stores INC A into the range and jumps there: the CPU
    // fetches the new byte as code, on a whole page and on a part page.
    for (int target : {0x4400, 0x5010}) {
        SCOPED_TRACE(target);
        const uint8_t lo = static_cast<uint8_t>(target), hi = static_cast<uint8_t>(target >> 8);
        const uint8_t code[] = {0x3e, 0x3c, 0x32, lo, hi, 0xc3, lo, hi};  // LD A,3Ch; LD (t),A; JP t
        for (int i = 0; i < 8; ++i) opcodes[0x0100 + i] = space[0x0100 + i] = code[i];
        z80.pc.w = 0x0100;
        for (int i = 0; i < 4; ++i) z80_core_run(1);
        EXPECT_EQ(space[target], 0x3c);
        EXPECT_EQ(opcodes[target], 0x3c);
        EXPECT_EQ(z80.af.h, 0x3d) << "INC A ran from the byte just written";
        EXPECT_EQ(z80.pc.w, target + 1);
    }
    EXPECT_EQ(log_text(), "");
    memory_write_byte(0x5900, 0x3c);  // ignored
    EXPECT_NE(space[0x5900], 0x3c);
}

TEST_F(MemoryMap, WarningsCarryThePcPastTheInstructionBytes) {
    opcodes[0x0100] = 0x32;  // LD (5001h),A
    space[0x0101] = 0x01;
    space[0x0102] = 0x50;
    z80.pc.w = 0x0100;
    z80.af.h = 0x42;
    z80_core_run(1);
    EXPECT_EQ(log_text(), "CPU #0 PC 0103: warning - write 42 to unmapped memory address 5001\n");
}

TEST_F(MemoryMap, SixteenBitReadsTakeTheLowByteFirst) {
    // LD HL,(70FEh); LD BC,(7040h); EX (SP),HL; and an IM 2 vector fetch
    const uint8_t code[] = {0x2a, 0xfe, 0x70, 0xed, 0x4b, 0x40, 0x70, 0xe3};
    for (int i = 0; i < 8; ++i) opcodes[0x0100 + i] = space[0x0100 + i] = code[i];
    z80.pc.w = 0x0100;
    z80.sp.w = 0x7010;
    for (int i = 0; i < 3; ++i) z80_core_run(1);
    EXPECT_EQ(z80.bc.w, 0x4140);
    z80.iff1 = 1;
    z80.im = 2;
    z80.i = 0x70;
    z80_core_raise(0x20);
    z80_core_run(1);
    const std::vector<std::pair<int, int>> expected = {{0xfe, -1}, {0xff, -1}, {0x40, -1}, {0x41, -1},
                                                       {0x10, -1}, {0x11, -1}, {0x20, -1}, {0x21, -1}};
    EXPECT_EQ(handler_calls, expected);
}

TEST_F(MemoryMap, Ports) {
    EXPECT_EQ(port_read_byte(0x13), 0x43);
    EXPECT_EQ(port_read_byte(0x20), 0);  // null handler: 0, no warning
    EXPECT_EQ(log_text(), "");
    EXPECT_EQ(port_read_byte(0x30), 0);
    port_write_byte(0x31, 0x0a);
    EXPECT_EQ(log_text(),
              "CPU #0 PC 0000: warning - read unmapped I/O port 30\n"
              "CPU #0 PC 0000: warning - write 0a to unmapped I/O port 31\n");
    install(&board_no_ports);
    EXPECT_EQ(port_read_byte(0x13), 0);
}

TEST_F(MemoryMap, OutputVariablesAndPageSize) {
    EXPECT_EQ(video_base, space + 0x4000);
    EXPECT_EQ(video_size, 0x400);
    EXPECT_EQ(latch_base, space + 0x5000);
    EXPECT_EQ(memory_state.page_shift, 8);
    install(&board_big);
    EXPECT_EQ(memory_state.page_shift, 10);
    EXPECT_EQ(memory_state.page_count, 16384);
    EXPECT_EQ(memory_read_byte(0x1080), 0);
    EXPECT_EQ(memory_read_byte(0x1010), 0x10);
    EXPECT_EQ(memory_read_byte(0x1234), 0x34);
    EXPECT_EQ(memory_read_byte(0x6000), 0x77);
}

// The core's own way to memory (the data space itself where a page has
// no handler) against the map's: the same bytes, handler calls and warnings
// for reads and writes on every kind of page, with small pages (the run
// loop) and big ones (the dispatch tables).
TEST_F(MemoryMap, TheCoreReachesEveryKindOfPageLikeTheMap) {
    // Runs the code at 0100h to its end.
    auto run = [&](std::initializer_list<int> code, int budget) {
        int at = 0x0100;
        for (int b : code) opcodes[at] = space[at] = static_cast<uint8_t>(b), ++at;
        z80.pc.w = 0x0100;
        z80_core_run(budget);
        EXPECT_EQ(z80.pc.w, at);
    };
    // A warning that repeats the line before it would be folded: the two
    // accesses run at different PCs, and the log is compared without them.
    auto logged = [&] {
        std::string text = log_text();
        for (size_t at = text.find("PC "); at != std::string::npos; at = text.find("PC ", at + 1))
            text.replace(at + 3, 4, "....");
        return text;
    };
    struct Outcome {
        int value;
        std::vector<std::pair<int, int>> calls;
        std::string log;
    };
    const int reads_at[] = {0x0123, 0x4100, 0x1080, 0x1010, 0x1234, 0x6000,
                            0x6820, 0x6920, 0x5001, 0x8000, 0x7810, 0x78f0};
    const int writes_at[] = {0x0123, 0x4100, 0x4400, 0x5010, 0x5000, 0x5001, 0x4800,
                             0x5900, 0x9000, 0x7810, 0x78f0, 0x7910, 0x79f0};
    for (const MachineSpec* b : {&board, &board_big}) {
        install(b);
        for (int a : reads_at) {
            SCOPED_TRACE(testing::Message() << "read " << std::hex << a << (b == &board ? "" : " big pages"));
            handler_calls.clear();
            run({0x3a, a & 0xff, a >> 8}, 1);  // LD A,(a)
            const Outcome core{z80.af.h, handler_calls, logged()};
            handler_calls.clear();
            z80.pc.w = 0x0200;
            const int value = memory_read_byte(a);
            EXPECT_EQ(core.value, value);
            EXPECT_EQ(core.calls, handler_calls);
            EXPECT_EQ(core.log, logged());
        }
        for (int a : writes_at) {
            SCOPED_TRACE(testing::Message()
                         << "write " << std::hex << a << (b == &board ? "" : " big pages"));
            const uint8_t data_before = space[a], code_before = opcodes[a];
            handler_calls.clear();
            run({0x3e, 0xa5, 0x32, a & 0xff, a >> 8}, 8);  // LD A,A5h; LD (a),A
            const Outcome core{space[a] | (opcodes[a] << 8), handler_calls, logged()};
            space[a] = data_before;
            opcodes[a] = code_before;
            handler_calls.clear();
            z80.pc.w = 0x0200;
            memory_write_byte(a, 0xa5);
            EXPECT_EQ(core.value, space[a] | (opcodes[a] << 8));
            EXPECT_EQ(core.calls, handler_calls);
            EXPECT_EQ(core.log, logged());
        }
    }
}

// The core follows the data space it runs on, even when it was changed
// after the page tables were built.
TEST_F(MemoryMap, TheCoreFollowsAChangeOfDataSpace) {
    static uint8_t other[0x10000];
    std::memset(other, 0x42, sizeof other);
    const uint8_t code[] = {0x3a, 0x00, 0x41, 0x3c, 0x32, 0x01, 0x41};  // LD A,(4100h); INC A; LD (4101h),A
    std::memcpy(opcodes + 0x0100, code, sizeof code);
    std::memcpy(other + 0x0100, code, sizeof code);
    data_space = other;
    z80.pc.w = 0x0100;
    z80_core_run(30);
    EXPECT_EQ(z80.af.h, 0x43);
    EXPECT_EQ(other[0x4101], 0x43);
    EXPECT_NE(space[0x4101], 0x43);
}

}  // namespace
