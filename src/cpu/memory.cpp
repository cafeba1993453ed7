// Page tables, page handlers and port paths of the active CPU.
#include "cpu/memory.h"

#include <cstdio>

#include "base/log.h"

// Turns the active CPU's range lists into page tables, so that most of the work of finding a range
// is done once, at build time. A page with a null handler is plain memory in data_space; a page
// that one range covers whole can go to that range's handler, and a page with mixed contents goes
// to read_search or write_search, which walk the list at the time of the access. Where ranges
// overlap, the one listed first wins in the tables and in the searches. Ports have no table and
// are looked up in their list.
MemoryState memory_state;
uint8_t* data_space = nullptr;
uint8_t* opcode_space = nullptr;

void memory_state_reset() { memory_state = MemoryState{}; }

// Both sizes span the whole address space: 256 pages of 256 bytes make 64 KB, 16384 pages of 1024
// bytes make 16 MB. The tables follow at the next build, which compares built_shift with the new
// shift.
void memory_set_page_size(int big) {
    memory_state.page_shift = big ? 10 : 8;
    memory_state.page_count = big ? 16384 : 256;
}

// ---------------------------------------------------------------- warnings

static void warn(const char* format, int a, int b = 0) {
    // Leaves before the PC is asked for or any text is formatted when there is no log. Formats
    // with one number ignore b. Without a cpu_pc callback the PC is shown as ffff.
    if (!log_file) return;
    char what[160];
    std::snprintf(what, sizeof what, format, a, b);
    const int pc = memory_state.cpu_pc ? memory_state.cpu_pc() : -1;
    log_printf("CPU #%d PC %04x: warning - %s", memory_state.cpu_number, pc & 0xffff, what);
}

// ---------------------------------------------------------------- page handlers

int read_unmapped(int address) {
    warn("read unmapped memory address %04x\n", address);
    return data_space[address];
}

void write_unmapped(int address, int data) {
    warn("write %02x to unmapped memory address %04x\n", data & 0xff, address);
    // The byte is stored in spite of the warning, so a later unmapped read of the address returns
    // it.
    data_space[address] = static_cast<uint8_t>(data);
}

int read_search(int address) {
    const MemoryReadRange* r = memory_state.read_list;
    for (; r && r->start != -1; ++r) {
        if (address < r->start || address > r->end) continue;
        // Handlers get the offset within their range, not the address: a read of 0x5003 in a range
        // from 0x5000 passes 3. The mask keeps the result to one byte.
        if (r->handler.fn) return r->handler.fn(address - r->start) & 0xff;
        if (r->handler.code == READ_ZERO) return 0;
        return data_space[address];
    }
    return read_unmapped(address);
}

void write_search(int address, int data) {
    const MemoryWriteRange* r = memory_state.write_list;
    for (; r && r->start != -1; ++r) {
        if (address < r->start || address > r->end) continue;
        if (r->handler.fn) {
            r->handler.fn(address - r->start, data);
            return;
        }
        switch (r->handler.code) {
        case WRITE_IGNORE: return;
        case WRITE_ROM: warn("write %02x to ROM address %04x\n", data & 0xff, address); return;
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
    // Clipping can leave first above last; the loops in map_ranges then do nothing.
    if (first < 0) first = 0;
    if (last > memory_state.page_count - 1) last = memory_state.page_count - 1;
}

// Puts one range list into a page table. The list is walked from its last
// record back to the first, so that the record listed first wins wherever
// records overlap. Every page a record touches goes to the search handler;
// the pages it covers whole then get the page `whole` gives for it, unless it
// gives none (false).
template <typename Range, typename Page, typename Handler, typename Whole>
static void map_ranges(const Range* list, Page* pages, Handler search, Whole whole) {
    if (!list) return;
    const int shift = memory_state.page_shift;
    int n = 0;
    while (list[n].start != -1) ++n;
    for (int i = n - 1; i >= 0; --i) {
        const Range& r = list[i];
        if (r.end < r.start || r.end < 0) continue;
        int first = r.start >> shift, last = r.end >> shift;
        clip_pages(first, last);
        for (int p = first; p <= last; ++p) {
            // This also takes back a page that a later record had claimed whole, since the record
            // placed now comes earlier in the list and may own just part of the page.
            pages[p].handler = search;
            pages[p].offset = 0;
        }
        Page page;
        if (!whole(r, page)) continue;
        // Rounds the start up and the end down to whole pages. With 256-byte pages, 0x4010-0x42ff
        // touches pages 0x40 to 0x42 but covers just 0x41 and 0x42. For 0x5000-0x503f, first is
        // 0x50 and last 0x4f, so no page is whole. Start 0 is set apart to avoid shifting -1.
        first = r.start == 0 ? 0 : ((r.start - 1) >> shift) + 1;
        last = ((r.end + 1) >> shift) - 1;
        clip_pages(first, last);
        for (int p = first; p <= last; ++p) {
            pages[p].handler = page.handler;
            pages[p].offset = page.offset;
        }
    }
}

// The record of a list that an access to `address` finds (the first one
// that covers it), or null.
template <typename Range>
static const Range* first_covering(const Range* list, int address) {
    for (const Range* r = list; r && r->start != -1; ++r)
        if (address >= r->start && address <= r->end) return r;
    return nullptr;
}

// A page on the search whose every byte the search takes to the data space
// directly (records that share the page, all plain RAM or ROM) needs no
// search: it becomes a plain page.
template <typename Range, typename Page, typename Handler, typename Plain>
static void plain_shared_pages(const Range* list, Page* pages, Handler search, Plain plain) {
    const int shift = memory_state.page_shift, size = 1 << shift;
    for (int p = 0; p < memory_state.page_count; ++p) {
        if (pages[p].handler != search) continue;
        bool all_plain = true;
        // Checks byte by byte and stops at the first that is not plain. A byte no record covers
        // keeps the page on the search, which is what raises the unmapped warning.
        for (int a = p << shift; all_plain && a < (p << shift) + size; ++a) {
            const Range* r = first_covering(list, a);
            all_plain = r && plain(*r);
        }
        if (all_plain) pages[p] = Page{nullptr, 0};
    }
}

void memory_build_pages_from(const MemoryReadRange* read_list, const MemoryWriteRange* write_list,
                             const IoReadRange* port_read_list, const IoWriteRange* port_write_list) {
    // Makes activating the same CPU again cheap. Pointers are compared, not contents, so a list
    // edited in place under the same address does not cause a rebuild.
    if (memory_state.built_shift == memory_state.page_shift && memory_state.read_list == read_list &&
        memory_state.write_list == write_list && memory_state.port_read_list == port_read_list &&
        memory_state.port_write_list == port_write_list) {
        return;
    }
    memory_state.built_shift = memory_state.page_shift;
    memory_state.read_list = read_list;
    memory_state.write_list = write_list;
    memory_state.port_read_list = port_read_list;
    memory_state.port_write_list = port_write_list;
    const int count = memory_state.page_count;
    for (int i = 0; i < count; ++i) {
        memory_state.read_pages[i] = ReadPage{};
        memory_state.write_pages[i] = WritePage{};
    }
    // An offset of r.start gives the handler the same range-relative address that read_search
    // would pass; the search itself has offset 0 because it needs the full address.
    map_ranges(read_list, memory_state.read_pages, read_search, [](const MemoryReadRange& r, ReadPage& page) {
        if (r.handler.fn)
            page = {r.handler.fn, r.start};
        else if (r.handler.code == READ_ZERO)
            page = {read_zero, 0};
        else
            page = {nullptr, 0};
        return true;
    });
    map_ranges(write_list, memory_state.write_pages, write_search,
               [](const MemoryWriteRange& r, WritePage& page) {
                   if (r.handler.fn)
                       page = {r.handler.fn, r.start};
                   else if (r.handler.code == WRITE_ROM)
                       return false;  // the search raises the ROM warning
                   else if (r.handler.code == WRITE_IGNORE)
                       page = {write_ignore, 0};
                   else if (r.handler.code == WRITE_RAM_AND_OPCODES)
                       page = {write_both_spaces, 0};
                   else
                       page = {nullptr, 0};
                   return true;
               });
    plain_shared_pages(read_list, memory_state.read_pages, read_search,
                       [](const MemoryReadRange& r) { return !r.handler.fn && r.handler.code != READ_ZERO; });
    // Just plain RAM qualifies here: a ROM write must reach the search to be logged, and the other
    // two codes need more or less than one store.
    plain_shared_pages(write_list, memory_state.write_pages, write_search, [](const MemoryWriteRange& r) {
        return !r.handler.fn && r.handler.code != WRITE_IGNORE && r.handler.code != WRITE_ROM &&
               r.handler.code != WRITE_RAM_AND_OPCODES;
    });
    // Must follow both passes above, as plain_shared_pages can still clear a handler.
    for (int i = 0; i < count; ++i) {
        memory_state.read_plain[i] = memory_state.read_pages[i].handler == nullptr;
        memory_state.write_plain[i] = memory_state.write_pages[i].handler == nullptr;
    }
}

void memory_build_pages(const CpuSpec* cpu) {
    if (!cpu) {
        memory_build_pages_from(nullptr, nullptr, nullptr, nullptr);
        return;
    }
    memory_build_pages_from(cpu->read_map, cpu->write_map, cpu->port_read_map, cpu->port_write_map);
}

void memory_fill_outputs(const MemoryReadRange* read_list, const MemoryWriteRange* write_list,
                         uint8_t* space) {
    // Sizes count both ends, so 0x4000-0x43ff gives 1024, and they are filled in even when space
    // is null. Write ranges come second and win if both lists name the same variable.
    // generic_vh_start needs videoram_size from here and fails while it is 0.
    for (const MemoryReadRange* r = read_list; r && r->start != -1; ++r) {
        if (r->base_out) *r->base_out = space ? space + r->start : nullptr;
        if (r->size_out) *r->size_out = r->end - r->start + 1;
    }
    for (const MemoryWriteRange* r = write_list; r && r->start != -1; ++r) {
        if (r->base_out) *r->base_out = space ? space + r->start : nullptr;
        if (r->size_out) *r->size_out = r->end - r->start + 1;
    }
}

// ---------------------------------------------------------------- ports

int port_read_byte(int port) {
    for (const IoReadRange* r = memory_state.port_read_list; r && r->start != -1; ++r) {
        if (port < r->start || port > r->end) continue;
        // A listed range without a handler reads as 0 and logs nothing, unlike a port that no
        // range covers.
        return r->handler ? r->handler(port - r->start) & 0xff : 0;
    }
    warn("read unmapped I/O port %02x\n", port);
    return 0;
}

void port_write_byte(int port, int data) {
    for (const IoWriteRange* r = memory_state.port_write_list; r && r->start != -1; ++r) {
        if (port < r->start || port > r->end) continue;
        // A range without a handler swallows the write silently; the return keeps later ranges and
        // the warning from being reached.
        if (r->handler) r->handler(port - r->start, data);
        return;
    }
    warn("write %02x to unmapped I/O port %02x\n", data & 0xff, port);
}
