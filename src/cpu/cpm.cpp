// The CP/M machine: a flat RAM map, BDOS and warm boot reached through two
// output ports of small resident stubs.
#include "cpu/cpm.h"

#include <chrono>
#include <cstring>
#include <vector>

#include "cpu/cpu.h"
#include "cpu/memory.h"

namespace {

constexpr int PORT_BDOS = 0;
constexpr int PORT_BOOT = 1;

// Shared between the run loop and the port handlers, whose two int arguments have no room for it.
// The options pointer refers to the caller's object and is meant for use during the run only.
struct CpmState {
    const CpmOptions* options;
    bool finished;
    int budget;       // of the z80_core_run call in progress
    int used_at_end;  // T-states of that call up to the warm boot
};
CpmState cpm_state;

void emit(int ch) {
    if (cpm_state.options->echo) std::fputc(ch, cpm_state.options->echo);
    if (cpm_state.options->capture) cpm_state.options->capture->push_back(static_cast<char>(ch));
}

// The function number is in C, as CP/M programs pass it. Function 2 prints the character in E;
// function 9 prints from DE up to a '$', which is not printed. The address wraps at 64K, and the
// count n ends a string that has no '$' after one full pass through memory.
void bdos_call(int, int) {
    switch (z80.bc.l) {
    case 2: emit(z80.de.l); break;
    case 9:
        for (int a = z80.de.w, n = 0; n < 0x10000; ++n, a = (a + 1) & 0xffff) {
            int ch = memory_read_byte(a);
            if (ch == '$') break;
            emit(ch);
        }
        break;
    default: break;  // other functions are not provided
    }
}

// The T-states used have to be worked out before the counter is zeroed: a budget of 1000 with 300
// left gives 700. Zeroing it leaves the core no cycles to go on with.
void warm_boot(int, int) {
    cpm_state.finished = true;
    cpm_state.used_at_end = cpm_state.budget - z80_cycles_left;
    cpu_seticycles(0);
}

const MemoryReadRange cpm_reads[] = {
    {0x0000, 0xffff, READ_RAM, nullptr, nullptr},
    {-1, 0, READ_ZERO, nullptr, nullptr},
};
const MemoryWriteRange cpm_writes[] = {
    {0x0000, 0xffff, WRITE_RAM, nullptr, nullptr},
    {-1, 0, WRITE_IGNORE, nullptr, nullptr},
};
const IoWriteRange cpm_port_writes[] = {
    {PORT_BDOS, PORT_BDOS, bdos_call},
    {PORT_BOOT, PORT_BOOT, warm_boot},
    {-1, 0, nullptr},
};

MachineSpec make_board() {
    MachineSpec board_desc{};
    board_desc.processors[0] =
        CpuSpec{KIND_Z80, 4000000, 0, cpm_reads, cpm_writes, nullptr, cpm_port_writes, no_interrupt, 1};
    board_desc.frame_rate = 60;
    return board_desc;
}
const MachineSpec cpm_board = make_board();

}  // namespace

// Builds a 64K image with the program and three stubs, points the global machine at it, runs the
// Z80 in slices until a warm boot, a dead halt or the T-state limit, then puts the borrowed
// globals back. A bad size returns before any global is touched.
CpmRun cpm_run_image(const uint8_t* program, size_t size, const CpmOptions& options) {
    CpmRun run{CPM_BAD_PROGRAM, 0, 0, 0.0};
    if (!program || size == 0 || size > CPM_MAX_PROGRAM) return run;

    std::vector<uint8_t> ram(0x10000, 0);
    std::memcpy(ram.data() + CPM_LOAD_ADDRESS, program, size);
    // 0000: OUT (1),A ; HALT -- warm boot ends the run
    const uint8_t boot[] = {0xd3, PORT_BOOT, 0x76};
    std::memcpy(ram.data(), boot, sizeof boot);
    // 0005: JP bdos; the word at 0006 is also the top of the program's memory
    const uint8_t entry[] = {0xc3, CPM_BDOS_ADDRESS & 0xff, CPM_BDOS_ADDRESS >> 8};
    std::memcpy(ram.data() + 5, entry, sizeof entry);
    // bdos: OUT (0),A ; RET
    const uint8_t bdos[] = {0xd3, PORT_BDOS, 0xc9};
    std::memcpy(ram.data() + CPM_BDOS_ADDRESS, bdos, sizeof bdos);

    // Borrow the machine for the run.
    const MachineSpec* saved_machine = machine.board;
    uint8_t* saved_region = machine.regions[0];
    uint8_t* saved_data = data_space;
    uint8_t* saved_opcodes = opcode_space;
    CpuState saved_cpu = cpu_state;

    machine.board = &cpm_board;
    machine.regions[0] = ram.data();
    // Opcodes and data come from the same bytes, so code that the program writes or patches is
    // what gets executed.
    data_space = opcode_space = ram.data();
    cpu_setup_all();
    cpu_activate(0);
    z80_core_machine_reset();
    // Set after the reset, which would otherwise overwrite the start address.
    z80.pc.w = CPM_LOAD_ADDRESS;
    // A RET from the program returns to 0 like the command processor would.
    z80.sp.w = CPM_BDOS_ADDRESS - 2;
    // This zero word is what that RET pops; the stub at 0 then writes to PORT_BOOT and the run
    // ends as CPM_DONE.
    ram[CPM_BDOS_ADDRESS - 2] = ram[CPM_BDOS_ADDRESS - 1] = 0;

    // Must be filled in before the first slice, since emit follows the options pointer.
    cpm_state = {&options, false, 0, 0};
    const uint64_t first_instruction = z80_core_state.instructions;
    const auto started = std::chrono::steady_clock::now();
    run.status = CPM_DONE;
    while (!cpm_state.finished) {
        // With interrupts off and no NMI pending nothing can wake the processor, so without this
        // test a run with no limit would never end.
        if (z80.halted && !z80.iff1 && !z80.pending_nmi) {
            run.status = CPM_HALTED;
            break;
        }
        // A max_tstates of 0 means no limit. Leaving here once the limit is reached also keeps the
        // unsigned subtraction below from wrapping.
        if (options.max_tstates && run.tstates >= options.max_tstates) {
            run.status = CPM_LIMIT;
            break;
        }
        int budget = 1 << 24;
        // The last slice is cut to what remains: with a limit of 20000000 and a first slice of
        // exactly 16777216, the second gets 3222784.
        if (options.max_tstates && options.max_tstates - run.tstates < static_cast<uint64_t>(budget))
            budget = static_cast<int>(options.max_tstates - run.tstates);
        cpm_state.budget = budget;
        int used = z80_core_run(budget);
        // After a warm boot the counter was zeroed by hand, so the core's own figure would include
        // cycles the program never used.
        if (cpm_state.finished) used = cpm_state.used_at_end;
        run.tstates += static_cast<uint64_t>(used);
    }
    const auto stopped = std::chrono::steady_clock::now();
    run.seconds = std::chrono::duration<double>(stopped - started).count();
    run.instructions = z80_core_state.instructions - first_instruction;
    if (options.echo) std::fflush(options.echo);

    // ram is freed on return, so the region and both space pointers must stop pointing into it
    // before then.
    machine.board = saved_machine;
    machine.regions[0] = saved_region;
    data_space = saved_data;
    opcode_space = saved_opcodes;
    cpu_state = saved_cpu;
    memory_state_reset();
    return run;
}

// Reading stops soon after the size passes CPM_MAX_PROGRAM, and the oversized image is still
// handed on so that cpm_run_image refuses it. An empty file is refused there too.
CpmRun cpm_run_file(const char* path, const CpmOptions& options) {
    CpmRun bad{CPM_BAD_PROGRAM, 0, 0, 0.0};
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) return bad;
    std::vector<uint8_t> image;
    uint8_t chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        image.insert(image.end(), chunk, chunk + n);
        if (image.size() > CPM_MAX_PROGRAM) break;
    }
    // The error flag belongs to the stream, so it is read before fclose.
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return bad;
    return cpm_run_image(image.data(), image.size(), options);
}
