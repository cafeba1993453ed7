// A flat test machine for the Z80 core: 64 KB of RAM through the page
// tables, ports that read from a table and record every write.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <initializer_list>
#include <vector>

#include "cpu/cpu.h"
#include "cpu/memory.h"
#include "cpu/z80.h"

struct PortWrite {
    int port;
    int value;
};

struct FlatMachine {
    uint8_t ram[0x10000];
    uint8_t port_values[256];
    std::vector<PortWrite> port_writes;
    int port_reads;
};
extern FlatMachine flat;
extern const MachineSpec flat_board;

// Installs the flat machine as the running one and resets the core (R
// sequence from its start).
void flat_install();
void flat_remove();

// Bytes at an address.
void poke(int address, std::initializer_list<int> bytes);

class Z80Test : public ::testing::Test {
protected:
    void SetUp() override { flat_install(); }
    void TearDown() override { flat_remove(); }

    // Puts code at `address`, points PC at it and runs one call of the core
    // with the given budget; returns the T-states it reports.
    int run_at(int address, std::initializer_list<int> code, int budget = 1) {
        poke(address, code);
        z80.pc.w = static_cast<uint16_t>(address);
        return z80_core_run(budget);
    }
};

// Everything written to a log file so far (read from its start).
std::string file_text(std::FILE* f);
