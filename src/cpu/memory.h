// Memory and port maps of the active CPU. The driver's range lists are
// compiled into two page tables (reads and writes) so that an access to a
// RAM or ROM page costs one table lookup and one array access; pages that a
// range covers only partly, ROM pages on writes and unmapped pages go through
// a small handler. Beside the handler tables, a byte per page and direction
// says whether the page is plain: the core's fast path is one load, one test
// and the access itself. Port accesses search the port lists.
#pragma once
#include <cstdint>

#include "base/descriptors.h"

int read_unmapped(int address);
void write_unmapped(int address, int data);

// A page entry: a handler called with (address - offset), or none, which
// means the data space is accessed directly at the full address. A page
// starts unmapped.
struct ReadPage {
    MemReadFn handler = read_unmapped;
    int offset = 0;
};
struct WritePage {
    MemWriteFn handler = write_unmapped;
    int offset = 0;
};

constexpr int PAGE_TABLE_SIZE = 16384;

struct MemoryState {
    int page_shift = 8;    // 8 (256-byte pages), or 10 with a 24-bit address space
    int page_count = 256;  // 256 or 16384
    ReadPage read_pages[PAGE_TABLE_SIZE];
    WritePage write_pages[PAGE_TABLE_SIZE];
    // Per page, 1 where the page has no handler: the core then reads or
    // writes the data space at the full address itself, with one load and
    // one test; 0 where the handler must run. Filled with the handler tables.
    uint8_t read_plain[PAGE_TABLE_SIZE] = {};
    uint8_t write_plain[PAGE_TABLE_SIZE] = {};
    // The page size the tables were last built for (0: not built since the
    // reset); a build from the same lists at the same size keeps them.
    int built_shift = 0;
    const MemoryReadRange* read_list = nullptr;    // of the active CPU
    const MemoryWriteRange* write_list = nullptr;  // of the active CPU
    const IoReadRange* port_read_list = nullptr;
    const IoWriteRange* port_write_list = nullptr;
    // Who is running, for the warnings: the CPU's number and where its PC is
    // read (set by the scheduler when it activates a CPU; null reads -1).
    int cpu_number = 0;
    int (*cpu_pc)() = nullptr;
};
extern MemoryState memory_state;

// The active CPU's data space (operands, RAM, ROM) and opcode space (where
// opcode bytes are fetched from).
extern uint8_t* data_space;
extern uint8_t* opcode_space;

// Back to small pages and empty tables (for a new machine and for tests).
void memory_state_reset();
// Chooses the page size: big = 1 for a 24-bit address space.
void memory_set_page_size(int big);
// Builds the page tables from the range lists of `cpu` (null: every page
// unmapped, no ports).
void memory_build_pages(const CpuSpec* cpu);
// Builds the page tables from explicit lists (memory_build_pages uses it).
// The tables depend only on the lists (constant tables, like every
// descriptor) and the page size: building again from the lists they were
// built from leaves them as they are; memory_state_reset forgets them.
void memory_build_pages_from(const MemoryReadRange* read_list, const MemoryWriteRange* write_list,
                             const IoReadRange* port_read_list, const IoWriteRange* port_write_list);

// Fills the base_out / size_out variables of a read list and a write list
// from the given data space.
void memory_fill_outputs(const MemoryReadRange* read_list, const MemoryWriteRange* write_list,
                         uint8_t* space);

// The page handlers (called with the full address), besides the two above.
int read_search(int address);
void write_search(int address, int data);
int read_zero(int address);
void write_ignore(int address, int data);
void write_both_spaces(int address, int data);

[[gnu::always_inline]] inline int memory_read_byte(int address) {
    const ReadPage& page = memory_state.read_pages[address >> memory_state.page_shift];
    if (page.handler) [[unlikely]]
        return page.handler(address - page.offset) & 0xff;
    return data_space[address];
}

[[gnu::always_inline]] inline void memory_write_byte(int address, int data) {
    const WritePage& page = memory_state.write_pages[address >> memory_state.page_shift];
    if (page.handler) [[unlikely]] {
        page.handler(address - page.offset, data);
        return;
    }
    data_space[address] = static_cast<uint8_t>(data);
}

int port_read_byte(int port);
void port_write_byte(int port, int data);
