// The machine's CPUs as a group: set-up, machine reset, the frame loop with
// its time slices and interrupt callbacks, reset requests, queries on the
// active CPU, interrupt requests and the driver's interrupt latch.
#pragma once
#include <cstdint>
#include <string>

#include "cpu/z80.h"
#include "base/descriptors.h"

// Interrupt values: none, non-maskable, otherwise the data-bus byte.
constexpr int INT_NONE = -1;
constexpr int INT_NMI = -2;

struct CpuContext {
    Z80State regs{};
    int cycles_left = 0;   // z80_cycles_left when the CPU last stopped
    int slice_cycles = 0;  // T-states per slice
};

struct CpuState {
    int active_cpu = 0;
    int cpu_count = 0;
    uint8_t* cpu_data[MAX_CPU] = {};
    uint8_t* cpu_opcodes[MAX_CPU] = {};
    int cpu_running[MAX_CPU] = {};
    int64_t cpu_elapsed[MAX_CPU] = {};  // T-states since the last machine reset
    CpuContext context[MAX_CPU];
    int slice_cycles = 0;  // of the CPU being run
    int slices_left = 0;   // slices of this frame still to come after the current one
    int reset_requested = 0;
    int big_address_space = 0;
    // The driver's interrupt latch, one for the machine; not touched by a
    // machine reset. The program starts with it enabled and the vector 0xFF.
    int irq_enabled = 1;
    int irq_vector = 0xff;
    // What the frame loop calls around each frame, installed by the run
    // loop: frame_begin before the CPUs run (null: nothing), frame_end after
    // (0 to go on, nonzero to end the run; null ends it after one frame).
    void (*frame_begin)() = nullptr;
    int (*frame_end)() = nullptr;
    // Called by a reset request before the machine is reset (null: nothing).
    void (*before_reset)() = nullptr;
};
extern CpuState cpu_state;

// Back to the values at program start (no CPUs, latch enabled, vector 0xFF).
void cpu_state_reset();

// The CpuSpec of CPU n of the running machine, or null.
const CpuSpec* cpu_spec(int n);

// Once, after ROM loading: counts the CPUs, records their spaces and fills
// the ranges' base_out / size_out variables.
void cpu_setup_all();
// Makes CPU n active: its spaces become data_space / opcode_space and the
// page tables are rebuilt for it.
void cpu_activate(int n);
// Machine reset: every CPU back to its power-on state.
void cpu_machine_reset();
// Runs one frame of every CPU (without the input rebuild and frame_update);
// returns 1 when a reset request cut the frame short.
int cpu_run_one_frame();
// Resets the machine and runs frames until frame_end returns nonzero, and
// returns that value.
int cpu_run_frames();
// Runs `frames` frames with the frame hooks (frame_begin, the frame,
// frame_end), without resetting first: 0 when all ran, else the nonzero
// result of frame_end that ended them. A reset request restarts the machine
// and runs the frame again, as cpu_run_frames does; the cut frame does not
// count.
int cpu_step_frames(long frames);

// Asks for a machine reset at the end of the current slice; before_reset is
// called first.
void cpu_request_reset();
void cpu_set_running(int cpu, int flag);
int cpu_is_running(int cpu);

// Queries on the active CPU.
int cpu_getpc();
int cpu_getpreviouspc();
int cpu_getreturnpc();
int64_t cpu_getelapsed();
int cpu_geticount();
int cpu_geticycles();
int cpu_getframecycles();
void cpu_seticycles(int cycles);
int cpu_getslicesleft();

// Interrupt requests, to the active CPU or to another one.
void cpu_cause_interrupt(int cpu, int value);
void clear_pending_interrupts(int cpu);

// Interrupt callbacks for a CpuSpec's after_slice.
int interrupt();
int nmi_interrupt();
int no_interrupt();

// The program's interrupt enable latch and vector (memory or port writes).
void irq_enable_write(int offset, int data);
void irq_vector_write(int offset, int data);

// Save-state sections: "CPU " (every CPU's registers, its T-state position
// in the slice, its running flag and T-states since reset, the interrupt
// latch, the generator behind R) and "RAM " (the RAM ranges of every CPU's
// maps). Captured and restored between frames.
class StateWriter;
class StateReader;
void cpu_state_save(StateWriter& w);
bool cpu_state_load(StateReader& r, int version, bool apply, std::string& why);
void cpu_ram_save(StateWriter& w);
bool cpu_ram_load(StateReader& r, int version, bool apply, std::string& why);
