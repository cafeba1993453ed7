// CPU set-up, machine reset, the frame loop and the CPU interface that
// drivers and the run loop use.
#include "cpu/cpu.h"

#include <climits>
#include "base/log.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/state_io.h"

#include "cpu/memory.h"
#include "platform/platform.h"

// Runs a board's processors in turn, frame by frame, on one shared Z80 register file.
// cpu_setup_all comes first, since it counts the CPUs and records their spaces; cpu_machine_reset
// then fills a saved context for each Z80. A frame activates a CPU, loads its context, runs its
// slices with the interrupt callback after each, and saves the context again. Queries answer from
// the live registers of the active CPU, while interrupt requests can also reach a saved context.
// Save states read the contexts, so they belong between frames.
CpuState cpu_state;

void cpu_state_reset() { cpu_state = CpuState{}; }

// Bits 8 to 15 are ignored, so a flag there leaves a Z80 a Z80. A bit set from 16 up gives false,
// which also covers negative kinds.
static bool kind_is_z80(int kind) {
    unsigned k = static_cast<unsigned>(kind);
    return (k & 0xff) == static_cast<unsigned>(KIND_Z80) && (k >> 16) == 0;
}

const CpuSpec* cpu_spec(int n) {
    if (!machine.board || n < 0 || n >= MAX_CPU) return nullptr;
    return &machine.board->processors[n];
}

// The kind of CPU n. Outside a machine (no board set up) the live register
// file is the Z80's, so the queries answer from it.
static int kind_of(int n) {
    if (!machine.board) return KIND_Z80;
    const CpuSpec* slot = cpu_spec(n);
    return slot ? slot->processor_kind : 0;
}
static int active_kind() { return kind_of(cpu_state.active_cpu); }

static bool active_is_z80(const char* name) {
    int kind = active_kind();
    if (kind_is_z80(kind)) return true;
    log_printf("%s: unsupported CPU type %02x\n", name, kind);
    return false;
}

// ---------------------------------------------------------------- set-up

void cpu_setup_all() {
    cpu_state.cpu_count = 0;
    cpu_state.big_address_space = 0;
    for (int n = 0; n < MAX_CPU; ++n) {
        const CpuSpec* slot = cpu_spec(n);
        // The first empty slot ends the count, so the CPUs in use are slots 0 to cpu_count - 1
        // with no gaps.
        if (!slot || slot->processor_kind == 0) break;
        if (slot->processor_kind == 5) cpu_state.big_address_space = 1;
        int region = slot->space_region;
        uint8_t* space = (region >= 0 && region < MAX_REGIONS) ? machine.regions[region] : nullptr;
        cpu_state.cpu_data[n] = space;
        // CPU 0 takes whatever opcode_space points to at this moment, so that global must be set
        // before this call; the others fetch opcodes from their data space.
        cpu_state.cpu_opcodes[n] = n == 0 ? opcode_space : space;
        memory_fill_outputs(slot->read_map, slot->write_map, space);
        cpu_state.cpu_count = n + 1;
    }
    memory_set_page_size(cpu_state.big_address_space);
}

// Leaves the registers alone; cpu_run_one_frame loads them afterwards. The page tables hold no
// pointer to a space, so CPUs with the same maps can share them and still reach their own RAM
// through data_space.
void cpu_activate(int n) {
    cpu_state.active_cpu = n;
    data_space = cpu_state.cpu_data[n];
    opcode_space = cpu_state.cpu_opcodes[n];
    memory_state.cpu_number = n;
    memory_state.cpu_pc = cpu_getpc;
    memory_build_pages(cpu_spec(n));
}

// Drops the fraction: 3072000 Hz at 60 frames and 2 slices gives 3072000 / 120 = 25600 T-states. A
// rate or slice count of zero or below counts as 1, which keeps the divisor above zero.
static int slice_length(const CpuSpec* slot) {
    int rate = machine.board->frame_rate > 0 ? machine.board->frame_rate : 1;
    int slices = slot->slices_per_frame > 0 ? slot->slices_per_frame : 1;
    return slot->clock_hz / (rate * slices);
}

void cpu_machine_reset() {
    cpu_state.reset_requested = 0;
    for (int n = 0; n < cpu_state.cpu_count; ++n) {
        const CpuSpec* slot = cpu_spec(n);
        bool idle = platform_options.sound_enabled == 0 && (slot->processor_kind & KIND_SOUND_ONLY);
        cpu_state.cpu_running[n] = idle ? 0 : 1;
        cpu_state.cpu_elapsed[n] = 0;
    }
    // The running flags are already set here, so a cpu_set_running call in the hook stands; the
    // registers are reset after it.
    if (machine.board && machine.board->on_reset) machine.board->on_reset();
    for (int n = 0; n < cpu_state.cpu_count; ++n) {
        const CpuSpec* slot = cpu_spec(n);
        int slice = slice_length(slot);
        cpu_activate(n);
        if (kind_is_z80(slot->processor_kind)) {
            z80_core_machine_reset();
            CpuContext& c = cpu_state.context[n];
            z80_core_save(&c.regs);
            c.cycles_left = slice;
            c.slice_cycles = slice;
        }
    }
}

int cpu_run_one_frame() {
    for (int n = 0; n < cpu_state.cpu_count; ++n) {
        // A request raised while the last CPU runs lets this frame finish, and the next call
        // returns 1 before running anything.
        if (cpu_state.reset_requested) return 1;
        if (!cpu_state.cpu_running[n]) continue;
        const CpuSpec* slot = cpu_spec(n);
        cpu_activate(n);
        if (kind_is_z80(slot->processor_kind)) {
            CpuContext& c = cpu_state.context[n];
            z80_core_load(&c.regs);
            z80_cycles_left = c.cycles_left;
            cpu_state.slice_cycles = c.slice_cycles;
            int slices = slot->slices_per_frame > 0 ? slot->slices_per_frame : 1;
            // Callbacks see how many slices are still to come: with 4 slices, cpu_getslicesleft
            // gives 3, 2, 1, 0.
            for (cpu_state.slices_left = slices - 1; cpu_state.slices_left >= 0; --cpu_state.slices_left) {
                cpu_state.cpu_elapsed[n] += z80_core_run(cpu_state.slice_cycles);
                int v = slot->after_slice ? slot->after_slice() : INT_NONE;
                cpu_cause_interrupt(n, v);
            }
            // The loop leaves -1 behind, which would make cpu_geticycles one slice too low between
            // frames.
            cpu_state.slices_left = 0;
            z80_core_save(&c.regs);
            c.cycles_left = z80_cycles_left;
        }
        // Keeps a change made to either global during the run, since the next cpu_activate reads
        // them back from here.
        cpu_state.cpu_data[n] = data_space;
        cpu_state.cpu_opcodes[n] = opcode_space;
    }
    return 0;
}

// A frame rerun after a reset gets its frame_begin call again. A count of zero or less returns 0
// without calling the hooks.
int cpu_step_frames(long frames) {
    for (long n = 0; n < frames;) {
        if (cpu_state.frame_begin) cpu_state.frame_begin();
        if (cpu_run_one_frame()) {  // a reset was requested: restart the machine
            cpu_machine_reset();
            continue;
        }
        ++n;
        int result = cpu_state.frame_end ? cpu_state.frame_end() : 1;
        if (result) return result;
    }
    return 0;
}

int cpu_run_frames() {
    cpu_machine_reset();
    for (;;) {
        // A result of 0 means LONG_MAX frames have run, so another batch starts. With a 32-bit
        // long at 60 frames a second that takes about 414 days.
        int result = cpu_step_frames(LONG_MAX);
        if (result) return result;
    }
}

// before_reset still finds the old machine state, since the reset waits until cpu_run_one_frame
// sees the flag.
void cpu_request_reset() {
    if (cpu_state.before_reset) cpu_state.before_reset();
    cpu_state.reset_requested = 1;
}

void cpu_set_running(int cpu, int flag) {
    if (cpu >= 0 && cpu < MAX_CPU) cpu_state.cpu_running[cpu] = flag;
}

int cpu_is_running(int cpu) {
    if (cpu < 0 || cpu >= MAX_CPU) return 0;
    return cpu_state.cpu_running[cpu];
}

// ---------------------------------------------------------------- queries

int cpu_getpc() { return active_is_z80("cpu_getpc") ? z80_core_pc() : -1; }

int cpu_getpreviouspc() {
    log_printf("cpu_getpreviouspc: unsupported CPU type %02x\n", active_kind());
    return -1;
}

// Reads the little-endian word at SP, which is the return address as long as the routine has
// pushed nothing else. With SP at 0xffff the high byte comes from 0x0000. The read goes straight
// to data_space and triggers no memory handler.
int cpu_getreturnpc() {
    if (!active_is_z80("cpu_getreturnpc") || !data_space) return -1;
    int sp = z80.sp.w;
    return data_space[sp] | (data_space[(sp + 1) & 0xffff] << 8);
}

int cpu_geticount() { return active_is_z80("cpu_geticount") ? z80_cycles_left : 0; }

// Adds the used part of the current slice to the finished ones: 51200 done, slices of 25600 and
// 10000 left give 51200 + 25600 - 10000 = 66800.
int64_t cpu_getelapsed() {
    int n = cpu_state.active_cpu;
    int64_t elapsed = (n >= 0 && n < MAX_CPU) ? cpu_state.cpu_elapsed[n] : 0;
    return elapsed + cpu_state.slice_cycles - cpu_geticount();
}

// T-states to the end of the frame: 2 slices of 25600 to come and 10000 left in this one give
// 61200.
int cpu_geticycles() {
    if (!active_is_z80("cpu_geticycles")) return -1;
    return cpu_state.slices_left * cpu_state.slice_cycles + z80_cycles_left;
}

// Can exceed the sum of the slices, which are rounded down: 3072000 Hz at 60 frames gives 51200,
// but 7 slices of 7314 make 51198.
int cpu_getframecycles() {
    const CpuSpec* slot = cpu_spec(cpu_state.active_cpu);
    if (!slot) return 0;
    int rate = machine.board->frame_rate > 0 ? machine.board->frame_rate : 1;
    return slot->clock_hz / rate;
}

void cpu_seticycles(int cycles) {
    if (active_is_z80("cpu_seticycles")) z80_cycles_left = cycles;
}

int cpu_getslicesleft() { return cpu_state.slices_left; }

// ---------------------------------------------------------------- interrupts

// Runs `op` on CPU n's register file: the live one when n is active,
// otherwise its saved copy, with the live registers put aside meanwhile.
template <typename Op>
static void on_cpu(int n, const char* name, Op op) {
    if (n < 0 || n >= MAX_CPU || (machine.board && n >= cpu_state.cpu_count)) return;  // no such CPU
    int kind = kind_of(n);
    if (!kind_is_z80(kind)) {
        log_printf("%s: unsupported CPU type %02x\n", name, kind);
        return;
    }
    // During a slice the active CPU's saved copy is out of date and is overwritten when its run
    // ends, so the request must go to the live registers.
    if (n == cpu_state.active_cpu) {
        op();
        return;
    }
    Z80State live;
    z80_core_save(&live);
    z80_core_load(&cpu_state.context[n].regs);
    op();
    z80_core_save(&cpu_state.context[n].regs);
    z80_core_load(&live);
}

void cpu_cause_interrupt(int cpu, int value) {
    on_cpu(cpu, "cpu_cause_interrupt", [value] { z80_core_raise(value); });
}

void clear_pending_interrupts(int cpu) {
    on_cpu(cpu, "clear_pending_interrupts", [] { z80_core_clear(); });
}

int interrupt() {
    if (!active_is_z80("interrupt")) return INT_NONE;
    return cpu_state.irq_enabled ? cpu_state.irq_vector : INT_NONE;
}

// Uses the same latch as interrupt(), so a program that writes 0 to it holds back this NMI too.
int nmi_interrupt() {
    if (!active_is_z80("nmi_interrupt")) return INT_NONE;
    return cpu_state.irq_enabled ? INT_NMI : INT_NONE;
}

int no_interrupt() {
    active_is_z80("interrupt");
    return INT_NONE;
}

static void clear_active_requests() {
    if (active_is_z80("clear_pending_interrupts")) z80_core_clear();
}

void irq_enable_write(int, int data) {
    cpu_state.irq_enabled = data;
    if (data == 0) clear_active_requests();
}

void irq_vector_write(int, int data) {
    // Writing the same vector again leaves a pending request alone; a new vector drops requests
    // raised with the old one.
    if (data == cpu_state.irq_vector) return;
    cpu_state.irq_vector = data;
    clear_active_requests();
}

// Notification hooks of the core; nothing in this system listens.
void z80_hook_reti() {}
void z80_hook_retn() {}
void z80_hook_patch(Z80State*) {}

// ---------------------------------------------------------------- save states

void cpu_state_save(StateWriter& w) {
    // Order and widths must match cpu_state_load. Registers come from the contexts, which
    // cpu_run_one_frame has brought up to date, not from the live file.
    w.u8(static_cast<uint32_t>(cpu_state.cpu_count));
    w.i32(cpu_state.irq_enabled);
    w.i32(cpu_state.irq_vector);
    w.u64(z80_core_state.reset_seed);
    for (int n = 0; n < cpu_state.cpu_count; ++n) {
        const CpuContext& c = cpu_state.context[n];
        w.u8(static_cast<uint32_t>(cpu_state.cpu_running[n]));
        w.i64(cpu_state.cpu_elapsed[n]);
        w.i32(c.cycles_left);
        w.i32(c.slice_cycles);
        z80_state_write(w, c.regs);
    }
}

bool cpu_state_load(StateReader& r, int version, bool apply, std::string& why) {
    if (version != 1) {
        why = "its CPU section is of version " + std::to_string(version);
        return false;
    }
    const int count = static_cast<int>(r.u8());
    if (r.ok() && count != cpu_state.cpu_count) {
        why = "it holds " + std::to_string(count) + " CPUs, the board has " +
              std::to_string(cpu_state.cpu_count);
        return false;
    }
    const int irq_enabled = r.i32();
    const int irq_vector = r.i32();
    const uint64_t seed = r.u64();
    // Everything is read into locals first, so a refused state leaves the machine as it was. The
    // count check above keeps the loop inside these arrays.
    CpuContext contexts[MAX_CPU];
    int running[MAX_CPU] = {};
    int64_t elapsed[MAX_CPU] = {};
    for (int n = 0; n < count && r.ok(); ++n) {
        running[n] = r.u8() != 0;
        elapsed[n] = r.i64();
        contexts[n].cycles_left = r.i32();
        contexts[n].slice_cycles = r.i32();
        z80_state_read(r, contexts[n].regs);
        const CpuSpec* slot = cpu_spec(n);
        // The slice length is the board's; a state with another one is not ours.
        if (r.ok() && slot && contexts[n].slice_cycles != slice_length(slot)) {
            why = "its CPU runs at another speed";
            return false;
        }
        if (contexts[n].cycles_left > contexts[n].slice_cycles || contexts[n].cycles_left < -100000) r.fail();
    }
    if (!r.ok()) {
        why = "its CPU section is damaged";
        return false;
    }
    if (!apply) return true;
    cpu_state.irq_enabled = irq_enabled;
    cpu_state.irq_vector = irq_vector;
    cpu_state.reset_requested = 0;
    cpu_state.slices_left = 0;
    z80_core_state.reset_seed = seed;
    for (int n = 0; n < count; ++n) {
        cpu_state.cpu_running[n] = running[n];
        cpu_state.cpu_elapsed[n] = elapsed[n];
        cpu_state.context[n] = contexts[n];
    }
    // The live register file is the active CPU's.
    const int a = cpu_state.active_cpu;
    if (a >= 0 && a < count) {
        z80_core_load(&cpu_state.context[a].regs);
        z80_cycles_left = cpu_state.context[a].cycles_left;
        cpu_state.slice_cycles = cpu_state.context[a].slice_cycles;
    }
    return true;
}

// The RAM a CPU sees: its read map's RAM ranges, then the RAM ranges of its
// write map that no read range covers (registers the program only writes).
template <typename Visit>
static void each_ram_range(int n, Visit visit) {
    // Saving and loading both walk the ranges through here, so a change in the order of visits
    // changes the saved format.
    const CpuSpec* slot = cpu_spec(n);
    if (!slot) return;
    for (const MemoryReadRange* e = slot->read_map; e && e->start != -1; ++e)
        if (!e->handler.fn && e->handler.code == READ_RAM) visit(e->start, e->end);
    for (const MemoryWriteRange* e = slot->write_map; e && e->start != -1; ++e) {
        if (e->handler.fn || (e->handler.code != WRITE_RAM && e->handler.code != WRITE_RAM_AND_OPCODES))
            continue;
        bool covered = false;
        // Covered means inside one single read range: 0x4000-0x47ff is skipped if 0x4000-0x4fff is
        // read as RAM. A range partly inside is visited whole, and the shared bytes are stored
        // twice.
        for (const MemoryReadRange* q = slot->read_map; q && q->start != -1; ++q)
            if (!q->handler.fn && q->handler.code == READ_RAM && q->start <= e->start && e->end <= q->end)
                covered = true;
        if (!covered) visit(e->start, e->end);
    }
}

void cpu_ram_save(StateWriter& w) {
    w.u8(static_cast<uint32_t>(cpu_state.cpu_count));
    for (int n = 0; n < cpu_state.cpu_count; ++n) {
        uint8_t* space = cpu_state.cpu_data[n];
        const size_t size_at = w.size();
        // The number of ranges is known only after the walk, so a zero holds its place until
        // patch_u32 fills it in.
        w.u32(0);
        uint32_t ranges = 0;
        each_ram_range(n, [&](int start, int end) {
            w.u32(static_cast<uint32_t>(start));
            w.u32(static_cast<uint32_t>(end));
            // Without a space, zeros of the same length are written, so the layout depends on the
            // maps alone. Ends are inclusive: 0x4000 to 0x47ff is 2048 bytes.
            if (space)
                w.bytes(space + start, static_cast<size_t>(end - start + 1));
            else
                for (int a = start; a <= end; ++a) w.u8(0);
            ++ranges;
        });
        w.patch_u32(size_at, ranges);
    }
}

bool cpu_ram_load(StateReader& r, int version, bool apply, std::string& why) {
    if (version != 1) {
        why = "its RAM section is of version " + std::to_string(version);
        return false;
    }
    const int count = static_cast<int>(r.u8());
    if (r.ok() && count != cpu_state.cpu_count) {
        why = "its RAM is for another board";
        return false;
    }
    for (int n = 0; n < count && r.ok(); ++n) {
        uint8_t* space = cpu_state.cpu_data[n];
        uint32_t expected = 0;
        each_ram_range(n, [&](int, int) { ++expected; });
        if (r.u32() != expected) r.fail();
        each_ram_range(n, [&](int start, int end) {
            // The walk cannot be stopped from inside, so after a failure the remaining ranges
            // return at once.
            if (!r.ok()) return;
            if (r.u32() != static_cast<uint32_t>(start) || r.u32() != static_cast<uint32_t>(end)) {
                r.fail();
                return;
            }
            const size_t size = static_cast<size_t>(end - start + 1);
            const uint8_t* from = r.here();
            if (!r.skip(size)) return;
            // Ranges are copied as they are read, so the ones before a failure have already
            // changed; a pass with apply false checks the section without touching RAM. The copy
            // bypasses the write handlers and marks no video cell dirty, which vidram_state_load
            // makes up for.
            if (apply && space) std::memcpy(space + start, from, size);
        });
        if (!r.ok()) {
            why = "its RAM is laid out for another board";
            return false;
        }
    }
    return true;
}
