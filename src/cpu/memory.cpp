// Page tables, page handlers and port paths of the active CPU.
#include "cpu/memory.h"
#include "base/log.h"

#include "cpu/cpu.h"

MemoryState memory_state = {8, 256, {}, {}, nullptr, nullptr, nullptr, nullptr};
uint8_t* data_space = nullptr;
uint8_t* opcode_space = nullptr;

void memory_state_reset() {
    memory_state.page_shift = 8;
    memory_state.page_count = 256;
    for (int i = 0; i < PAGE_TABLE_SIZE; ++i) {
        memory_state.read_pages[i] = {read_unmapped, 0};
        memory_state.write_pages[i] = {write_unmapped, 0};
    }
    memory_state.read_list = nullptr;
    memory_state.write_list = nullptr;
    memory_state.port_read_list = nullptr;
    memory_state.port_write_list = nullptr;
}

void memory_set_page_size(int big) {
    memory_state.page_shift = big ? 10 : 8;
    memory_state.page_count = big ? 16384 : 256;
}

// ---------------------------------------------------------------- warnings

static void warn(const char* format, int a, int b = 0) {
    if (!log_file)
        return;
    char what[160];
    std::snprintf(what, sizeof what, format, a, b);
    log_printf("CPU #%d PC %04x: warning - %s", cpu_state.active_cpu, cpu_getpc() & 0xffff, what);
}

// ---------------------------------------------------------------- page handlers

int read_unmapped(int address) {
    warn("read unmapped memory address %04x\n", address);
    return data_space[address];
}

void write_unmapped(int address, int data) {
    warn("write %02x to unmapped memory address %04x\n", data & 0xff, address);
    data_space[address] = static_cast<uint8_t>(data);
}

int read_search(int address) {
    const MemoryReadRange* r = memory_state.read_list;
    for (; r && r->start != -1; ++r) {
        if (address < r->start || address > r->end)
            continue;
        if (r->handler.fn)
            return r->handler.fn(address - r->start) & 0xff;
        if (r->handler.code == READ_ZERO)
            return 0;
        return data_space[address];
    }
    return read_unmapped(address);
}

void write_search(int address, int data) {
    const MemoryWriteRange* r = memory_state.write_list;
    for (; r && r->start != -1; ++r) {
        if (address < r->start || address > r->end)
            continue;
        if (r->handler.fn) {
            r->handler.fn(address - r->start, data);
            return;
        }
        switch (r->handler.code) {
        case WRITE_IGNORE:
            return;
        case WRITE_ROM:
            warn("write %02x to ROM address %04x\n", data & 0xff, address);
            return;
        case WRITE_RAM_AND_OPCODES:
            opcode_space[address] = static_cast<uint8_t>(data);
            data_space[address] = static_cast<uint8_t>(data);
            return;
        default:  // WRITE_RAM
            data_space[address] = static_cast<uint8_t>(data);
            return;
        }
    }
    write_unmapped(address, data);
}

int read_zero(int) { return 0; }
void write_ignore(int, int) {}
void write_both_spaces(int address, int data) {
    opcode_space[address] = static_cast<uint8_t>(data);
    data_space[address] = static_cast<uint8_t>(data);
}

// ---------------------------------------------------------------- building

// The pages from `first` to `last` inclusive, clipped to the table.
static void clip_pages(int& first, int& last) {
    if (first < 0)
        first = 0;
    if (last > memory_state.page_count - 1)
        last = memory_state.page_count - 1;
}

void memory_build_pages_from(const MemoryReadRange* read_list, const MemoryWriteRange* write_list,
                             const IoReadRange* port_read_list, const IoWriteRange* port_write_list) {
    const int shift = memory_state.page_shift;
    const int count = memory_state.page_count;
    memory_state.read_list = read_list;
    memory_state.write_list = write_list;
    memory_state.port_read_list = port_read_list;
    memory_state.port_write_list = port_write_list;
    for (int i = 0; i < count; ++i) {
        memory_state.read_pages[i] = {read_unmapped, 0};
        memory_state.write_pages[i] = {write_unmapped, 0};
    }

    // Walk each list from its last record back to the first, so that the
    // record listed first wins wherever records overlap.
    if (read_list) {
        int n = 0;
        while (read_list[n].start != -1)
            ++n;
        for (int i = n - 1; i >= 0; --i) {
            const MemoryReadRange& r = read_list[i];
            if (r.end < r.start || r.end < 0)
                continue;
            int first = r.start >> shift, last = r.end >> shift;
            clip_pages(first, last);
            for (int p = first; p <= last; ++p)
                memory_state.read_pages[p] = {read_search, 0};
            first = r.start == 0 ? 0 : ((r.start - 1) >> shift) + 1;
            last = ((r.end + 1) >> shift) - 1;
            clip_pages(first, last);
            ReadPage whole;
            if (r.handler.fn)
                whole = {r.handler.fn, r.start};
            else if (r.handler.code == READ_ZERO)
                whole = {read_zero, 0};
            else
                whole = {nullptr, 0};
            for (int p = first; p <= last; ++p)
                memory_state.read_pages[p] = whole;
        }
    }
    if (write_list) {
        int n = 0;
        while (write_list[n].start != -1)
            ++n;
        for (int i = n - 1; i >= 0; --i) {
            const MemoryWriteRange& r = write_list[i];
            if (r.end < r.start || r.end < 0)
                continue;
            int first = r.start >> shift, last = r.end >> shift;
            clip_pages(first, last);
            for (int p = first; p <= last; ++p)
                memory_state.write_pages[p] = {write_search, 0};
            if (!r.handler.fn && r.handler.code == WRITE_ROM)
                continue;  // the search raises the ROM warning
            first = r.start == 0 ? 0 : ((r.start - 1) >> shift) + 1;
            last = ((r.end + 1) >> shift) - 1;
            clip_pages(first, last);
            WritePage whole;
            if (r.handler.fn)
                whole = {r.handler.fn, r.start};
            else if (r.handler.code == WRITE_IGNORE)
                whole = {write_ignore, 0};
            else if (r.handler.code == WRITE_RAM_AND_OPCODES)
                whole = {write_both_spaces, 0};
            else
                whole = {nullptr, 0};
            for (int p = first; p <= last; ++p)
                memory_state.write_pages[p] = whole;
        }
    }
}

void memory_build_pages() {
    const CpuSpec* slot = cpu_spec(cpu_state.active_cpu);
    if (!slot) {
        memory_build_pages_from(nullptr, nullptr, nullptr, nullptr);
        return;
    }
    memory_build_pages_from(slot->read_map, slot->write_map, slot->port_read_map, slot->port_write_map);
}

void memory_fill_outputs(const MemoryReadRange* read_list, const MemoryWriteRange* write_list,
                         uint8_t* space) {
    for (const MemoryReadRange* r = read_list; r && r->start != -1; ++r) {
        if (r->base_out)
            *r->base_out = space ? space + r->start : nullptr;
        if (r->size_out)
            *r->size_out = r->end - r->start + 1;
    }
    for (const MemoryWriteRange* r = write_list; r && r->start != -1; ++r) {
        if (r->base_out)
            *r->base_out = space ? space + r->start : nullptr;
        if (r->size_out)
            *r->size_out = r->end - r->start + 1;
    }
}

// ---------------------------------------------------------------- ports

int port_read_byte(int port) {
    for (const IoReadRange* r = memory_state.port_read_list; r && r->start != -1; ++r) {
        if (port < r->start || port > r->end)
            continue;
        return r->handler ? r->handler(port - r->start) & 0xff : 0;
    }
    warn("read unmapped I/O port %02x\n", port);
    return 0;
}

void port_write_byte(int port, int data) {
    for (const IoWriteRange* r = memory_state.port_write_list; r && r->start != -1; ++r) {
        if (port < r->start || port > r->end)
            continue;
        if (r->handler)
            r->handler(port - r->start, data);
        return;
    }
    warn("write %02x to unmapped I/O port %02x\n", data & 0xff, port);
}
