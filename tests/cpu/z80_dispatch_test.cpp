// The run loop against the dispatch tables: both are generated from the one
// opcode description, and random code must leave registers, memory, ports
// and T-states the same whichever of them runs it.
#include <cstring>
#include <random>
#include <vector>

#include "z80_fixture.h"

namespace {

using DispatchTest = Z80Test;

// One slice the plain way: the loop of the execution rules, each opcode
// through exec_plain and its time_plain charge.
int table_run(int budget) {
    z80_build_tables();  // (the run loop builds them on its first call)
    z80_cycles_left = budget;
    do {
        if (z80.pending_nmi || z80.pending_irq != INT_NONE) z80_check_interrupts();
        ++z80.r;
        uint8_t code = opcode_space[z80.pc.w];
        z80.pc.w = static_cast<uint16_t>(z80.pc.w + 1);
        z80_cycles_left -= time_plain[code];
        exec_plain[code]();
    } while (z80_cycles_left > 0);
    return budget - z80_cycles_left;
}

struct Outcome {
    std::vector<uint8_t> ram;
    Z80State regs;
    std::vector<int> used;  // T-states of every slice
    std::vector<int> ports;
};

bool same_regs(const Z80State& a, const Z80State& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(DispatchTest, RandomCodeRunsTheSameThroughTheLoopAndTheTables) {
    std::mt19937 rng(1234);
    // Prefixes come often, so that every group is reached many times.
    const uint8_t favourites[] = {0xcb, 0xdd, 0xed, 0xfd, 0xdd, 0xfd};
    for (int program = 0; program < 400; ++program) {
        std::vector<uint8_t> image(0x10000);
        for (auto& b : image)
            b = rng() % 4 == 0 ? favourites[rng() % sizeof favourites] : static_cast<uint8_t>(rng());
        Z80State start;
        std::memset(&start, 0, sizeof start);
        for (Z80Pair* p : {&start.af, &start.bc, &start.de, &start.hl, &start.ix, &start.iy, &start.pc,
                           &start.sp, &start.af2, &start.bc2, &start.de2, &start.hl2})
            p->w = static_cast<uint16_t>(rng());
        start.iff1 = start.iff2 = static_cast<int32_t>(rng() & 1);
        start.im = static_cast<int32_t>(rng() % 3);
        start.i = static_cast<int32_t>(rng() & 0xff);
        start.r = rng();
        start.pending_irq = rng() % 2 ? INT_NONE : static_cast<int32_t>(0xff);
        start.pending_nmi = 0;
        for (int i = 0; i < 256; ++i) flat.port_values[i] = static_cast<uint8_t>(rng());
        std::vector<int> budgets;
        for (int i = 0; i < 24; ++i) budgets.push_back(1 + static_cast<int>(rng() % 60));

        Outcome outcome[2];
        for (int way = 0; way < 2; ++way) {
            std::memcpy(flat.ram, image.data(), image.size());
            flat.port_writes.clear();
            z80_core_load(&start);
            for (int budget : budgets)
                outcome[way].used.push_back(way == 0 ? table_run(budget) : z80_core_run(budget));
            outcome[way].ram.assign(flat.ram, flat.ram + 0x10000);
            z80_core_save(&outcome[way].regs);
            for (const PortWrite& w : flat.port_writes) {
                outcome[way].ports.push_back(w.port);
                outcome[way].ports.push_back(w.value);
            }
        }
        ASSERT_EQ(outcome[0].used, outcome[1].used) << "program " << program;
        ASSERT_TRUE(same_regs(outcome[0].regs, outcome[1].regs)) << "program " << program;
        ASSERT_EQ(outcome[0].ports, outcome[1].ports) << "program " << program;
        ASSERT_TRUE(outcome[0].ram == outcome[1].ram) << "program " << program;
    }
}

}  // namespace
