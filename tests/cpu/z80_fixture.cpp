// The flat test machine for the Z80 tests: 64 KB of RAM on one CPU, ports
// that record what the program writes and answer what a test sets.
#include "z80_fixture.h"

#include <cstring>

FlatMachine flat;

namespace {

int flat_port_read(int port) {
    ++flat.port_reads;
    // The low byte of the port alone picks the answer, so a 16-bit port number stays inside the
    // 256 entries. The write side records the port unmasked.
    return flat.port_values[port & 0xff];
}
void flat_port_write(int port, int value) { flat.port_writes.push_back({port, value}); }

const MemoryReadRange flat_reads[] = {
    {0x0000, 0xffff, READ_RAM, nullptr, nullptr},
    {-1, 0, READ_ZERO, nullptr, nullptr},
};
const MemoryWriteRange flat_writes[] = {
    {0x0000, 0xffff, WRITE_RAM, nullptr, nullptr},
    {-1, 0, WRITE_IGNORE, nullptr, nullptr},
};
const IoReadRange flat_port_reads[] = {
    {0x00, 0xff, flat_port_read},
    {-1, 0, nullptr},
};
const IoWriteRange flat_port_writes[] = {
    {0x00, 0xff, flat_port_write},
    {-1, 0, nullptr},
};

MachineSpec make_flat_board() {
    MachineSpec board_desc{};
    board_desc.processors[0] = CpuSpec{KIND_Z80,        3072000,          0,         flat_reads, flat_writes,
                                       flat_port_reads, flat_port_writes, interrupt, 1};
    board_desc.frame_rate = 60;
    return board_desc;
}

}  // namespace

// A const at namespace scope would be private to this source; the extern declaration in the header
// gives it external linkage.
const MachineSpec flat_board = make_flat_board();

void flat_install() {
    std::memset(flat.ram, 0, sizeof flat.ram);
    std::memset(flat.port_values, 0, sizeof flat.port_values);
    flat.port_writes.clear();
    flat.port_reads = 0;
    cpu_state_reset();
    memory_state_reset();
    z80_core_state_reset();
    machine.board = &flat_board;
    machine.regions[0] = flat.ram;
    // Opcode fetches and data reads use the same RAM, so bytes placed by poke can be run as code
    // and read as data.
    data_space = opcode_space = flat.ram;
    cpu_setup_all();
    cpu_activate(0);
    z80_core_machine_reset();
}

void flat_remove() {
    machine.board = nullptr;
    machine.regions[0] = nullptr;
    data_space = opcode_space = nullptr;
    cpu_state_reset();
    memory_state_reset();
}

void poke(int address, std::initializer_list<int> bytes) {
    // The address wraps at 64 KB: two bytes poked at 0xffff land at 0xffff and 0x0000.
    for (int b : bytes) flat.ram[address++ & 0xffff] = static_cast<uint8_t>(b);
}

std::string file_text(std::FILE* f) {
    // C requires a flush or seek between writing and reading one stream. Reading then stops at end
    // of file, so later log writes append.
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buffer[256];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    return text;
}
