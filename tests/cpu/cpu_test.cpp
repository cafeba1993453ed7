// The CPU interface: set-up, the frame loop with its slices and interrupt
// callbacks, reset requests, queries, interrupts to active and idle CPUs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "cpu/memory.h"
#include "z80_fixture.h"
#include "frontend/run_loop.h"
#include "platform/platform.h"

namespace {

// Runs the frame loop on tiny Z80 programs placed in ram and records what happens. A test fills
// ram and edits rig, calls build to connect them to the global machine and CPU state, and then, in
// many cases, calls run for a number of frames. Slice, reset and frame callbacks append to events,
// and the port handlers add probes or request a reset, so the order of events can be compared as a
// list. All of this state is global; SetUp clears the records before each test.
uint8_t ram[2][0x10000];
std::vector<std::string> events;
int slice_calls[2];
int after_result[2];  // what each CPU's callback returns (INT_NONE, or 1 for `interrupt`)
int frames_to_run;
int resets;

// What the CPU queries answer in the middle of a slice. The values are taken inside a port write,
// while the core is still executing.
struct Probe {
    int slices_left, icycles, icount, cycles_left;
    int64_t elapsed;
};
std::vector<Probe> probes;

void probe_write(int, int) {
    probes.push_back(
        {cpu_getslicesleft(), cpu_geticycles(), cpu_geticount(), z80_cycles_left, cpu_getelapsed()});
}
int reset_requests_left;  // the program asks this many times, then no more
void reset_write(int, int) {
    if (reset_requests_left <= 0) return;
    --reset_requests_left;
    events.push_back("reset request");
    cpu_request_reset();
}

// The entry starting at -1 ends the table; the one before it covers the full 64K as RAM.
const MemoryReadRange reads[] = {{0, 0xffff, READ_RAM, nullptr, nullptr},
                                 {-1, 0, READ_ZERO, nullptr, nullptr}};
const MemoryWriteRange writes[] = {{0, 0xffff, WRITE_RAM, nullptr, nullptr},
                                   {-1, 0, WRITE_IGNORE, nullptr, nullptr}};
// The port number given to load_out_program picks the handler: 0 records a probe, 1 requests a
// reset.
const IoWriteRange port_writes[] = {{0, 0, probe_write}, {1, 1, reset_write}, {-1, 0, nullptr}};

template <int N>
int after_slice() {
    ++slice_calls[N];
    events.push_back("slice " + std::to_string(N));
    // The returned value is the interrupt to request after the slice. Calling interrupt() here
    // makes the request depend on the enable latch and the vector.
    return after_result[N] == 1 ? interrupt() : after_result[N];
}
void on_reset() {
    ++resets;
    events.push_back("machine reset");
}
// A machine whose reset never ends keeps beginning frames without ending
// one; past this many the run is stopped (by an exception out of the frame
// loop) and the test fails instead of hanging.
constexpr int FRAMES_BEGUN_LIMIT = 100;
int frames_begun;
struct EndlessResets {};
void frame_begin() {
    events.push_back("frame");
    // Counts frames begun, not ended, because a machine that keeps resetting may never reach
    // frame_end.
    if (++frames_begun > FRAMES_BEGUN_LIMIT) throw EndlessResets{};
}
// Any nonzero value ends the loop; 7 is easy to recognise when run returns it. With frames_to_run
// at 5, the fifth call gives 7.
int frame_end() { return --frames_to_run <= 0 ? 7 : 0; }

MachineSpec rig;

// Interrupt counter: IM 1; EI; loop INC HL / JR; at 38h count into 8000h.
void load_counting_program(uint8_t* m) {
    // The last byte, FD, is a jump of -3 from offset 6, back to the INC HL at offset 3, so IM 1
    // and EI run once.
    const uint8_t main[] = {0xed, 0x56, 0xfb, 0x23, 0x18, 0xfd};
    // Loads, increments and stores the counter, then EI and RETI. Without that EI, interrupts
    // would stay off after the first one and the count would stop at 1.
    const uint8_t handler[] = {0x3a, 0x00, 0x80, 0x3c, 0x32, 0x00, 0x80, 0xfb, 0xed, 0x4d};
    std::memcpy(m, main, sizeof main);
    std::memcpy(m + 0x38, handler, sizeof handler);
}
// OUT (port),A once, then a busy loop.
void load_out_program(uint8_t* m, int port) {
    // The jump goes back to the INC HL at offset 2, past the OUT, so the port is written once
    // after each machine reset.
    const uint8_t code[] = {0xd3, static_cast<uint8_t>(port), 0x23, 0x18, 0xfd};
    std::memcpy(m, code, sizeof code);
}

// Holds a one-CPU machine that tests may change before build. The log goes to a temporary file
// that log_text reads back.
class Scheduler : public ::testing::Test {
protected:
    FILE* log = nullptr;
    int saved_sound = 0;

    void SetUp() override {
        std::memset(ram, 0, sizeof ram);
        events.clear();
        probes.clear();
        slice_calls[0] = slice_calls[1] = 0;
        after_result[0] = after_result[1] = 1;
        resets = 0;
        reset_requests_left = 0;
        rig = MachineSpec{};
        rig.processors[0] =
            CpuSpec{KIND_Z80, 3072000, 0, reads, writes, nullptr, port_writes, after_slice<0>, 1};
        // 3072000 cycles a second at 60 frames a second make 51200 cycles a frame, the figure used
        // throughout the tests.
        rig.frame_rate = 60;
        rig.on_reset = on_reset;
        // The sound option belongs to the whole process, so it is saved here and put back in
        // TearDown.
        saved_sound = platform_options.sound_enabled;
        platform_options.sound_enabled = 1;
        log = std::tmpfile();
        log_file = log;
    }
    void TearDown() override {
        platform_options.sound_enabled = saved_sound;
        // Cleared before the stream is closed, so that log_file never refers to a closed file.
        log_file = nullptr;
        std::fclose(log);
        machine.board = nullptr;
        machine.regions[0] = machine.regions[1] = nullptr;
        data_space = opcode_space = nullptr;
        cpu_state_reset();
        memory_state_reset();
    }
    void build() {
        cpu_state_reset();
        memory_state_reset();
        z80_core_state_reset();
        machine.board = &rig;
        machine.regions[0] = ram[0];
        machine.regions[1] = ram[1];
        data_space = opcode_space = ram[0];
        cpu_setup_all();
        // These hooks live in cpu_state, so they are set after its reset. A test that wants other
        // hooks must likewise assign them after build.
        cpu_state.frame_begin = frame_begin;
        cpu_state.frame_end = frame_end;
    }
    int run(int frames) {
        frames_to_run = frames;
        frames_begun = 0;
        try {
            return cpu_run_frames();
        } catch (const EndlessResets&) {
            ADD_FAILURE() << "the machine kept resetting: " << resets << " resets in " << FRAMES_BEGUN_LIMIT
                          << " frames";
            return -1;
        }
    }
    std::string log_text() { return file_text(log); }
};

TEST_F(Scheduler, OneSliceAFrameWithTheInterruptTakenNextFrame) {
    load_counting_program(ram[0]);
    build();
    EXPECT_EQ(cpu_state.cpu_count, 1);
    EXPECT_EQ(run(5), 7);  // frame_end's value comes back
    EXPECT_EQ(slice_calls[0], 5);
    EXPECT_EQ(cpu_state.context[0].slice_cycles, 51200);
    // Five slices make five requests, but the last is still waiting when the run ends, so the
    // handler has counted 4.
    EXPECT_EQ(ram[0][0x8000], 4);  // each request is taken in the following frame
    EXPECT_GE(cpu_state.cpu_elapsed[0], 5 * 51200);
    // A slice can run over its end by part of an instruction; the bound allows 23 cycles a frame,
    // the length of the longest Z80 instruction.
    EXPECT_LT(cpu_state.cpu_elapsed[0], 5 * 51200 + 5 * 23);
    EXPECT_EQ(cpu_getframecycles(), 51200);
    EXPECT_EQ(resets, 1);
}

TEST_F(Scheduler, WithoutAFrameEndTheLoopStopsAfterOneFrame) {
    load_counting_program(ram[0]);
    build();
    cpu_state.frame_begin = nullptr;
    cpu_state.frame_end = nullptr;
    EXPECT_NE(cpu_run_frames(), 0);
    EXPECT_EQ(slice_calls[0], 1);
}

TEST_F(Scheduler, DisabledLatchLatchesNothing) {
    load_counting_program(ram[0]);
    build();
    irq_enable_write(0, 0);
    EXPECT_EQ(interrupt(), INT_NONE);
    EXPECT_EQ(nmi_interrupt(), INT_NONE);
    run(4);
    EXPECT_EQ(ram[0][0x8000], 0);
    irq_enable_write(0, 1);
    EXPECT_EQ(interrupt(), 0xff);
    EXPECT_EQ(nmi_interrupt(), INT_NMI);
}

TEST_F(Scheduler, LatchWritesDropPendingRequests) {
    build();
    cpu_activate(0);
    z80_core_machine_reset();
    z80_core_raise(0x10);
    irq_vector_write(0, 0xff);  // unchanged vector: nothing happens
    EXPECT_EQ(z80.pending_irq, 0x10);
    irq_vector_write(0, 0xcf);
    EXPECT_EQ(z80.pending_irq, INT_NONE);
    EXPECT_EQ(cpu_state.irq_vector, 0xcf);
    z80_core_raise(0x10);
    z80_core_raise(INT_NMI);
    // Writing 1 keeps what is pending; writing 0 below drops both the interrupt and the NMI.
    irq_enable_write(0, 1);
    EXPECT_EQ(z80.pending_irq, 0x10);
    irq_enable_write(0, 0);
    EXPECT_EQ(z80.pending_irq, INT_NONE);
    EXPECT_EQ(z80.pending_nmi, 0);
}

TEST_F(Scheduler, FourSlicesAFrame) {
    load_out_program(ram[0], 0);
    rig.processors[0].slices_per_frame = 4;
    after_result[0] = INT_NONE;
    build();
    run(2);
    EXPECT_EQ(slice_calls[0], 8);
    EXPECT_EQ(cpu_state.context[0].slice_cycles, 12800);
    // Eight slices give a single probe, because the OUT lies outside the program's loop.
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_EQ(probes[0].slices_left, 3);
    EXPECT_EQ(probes[0].icount, probes[0].cycles_left);
    EXPECT_EQ(probes[0].icycles, 3 * 12800 + probes[0].cycles_left);
    // The 11 cycles of the OUT are already charged when the handler runs: 12789 are left in the
    // slice, and with three more slices of 12800 that makes 51189 for the frame.
    EXPECT_EQ(probes[0].cycles_left, 12800 - 11);  // after OUT (n),A
    EXPECT_EQ(probes[0].elapsed, 11);
}

TEST_F(Scheduler, ResetRequestTakesEffectBeforeTheNextCpu) {
    // CPU 0 asks for a reset during its slice; CPU 1 must not run in that
    // frame, and the machine restarts with elapsed counts back at 0.
    load_out_program(ram[0], 1);
    load_counting_program(ram[1]);
    rig.processors[1] = CpuSpec{KIND_Z80, 3072000, 1, reads, writes, nullptr, port_writes, after_slice<1>, 1};
    // The program starts again after the reset and repeats its OUT. With only one request allowed,
    // the second pass runs through.
    reset_requests_left = 1;
    build();
    EXPECT_EQ(cpu_state.cpu_count, 2);
    // One frame is enough although two begin: the frame cut short by the reset doesn't reach
    // frame_end, which would have ended the run.
    run(1);
    const std::vector<std::string> expected = {
        "machine reset", "frame", "reset request", "slice 0",  // CPU 1 is skipped
        "machine reset", "frame", "slice 0",       "slice 1",
    };
    EXPECT_EQ(events, expected);
    EXPECT_EQ(slice_calls[1], 1);
    EXPECT_EQ(resets, 2);
    EXPECT_LT(cpu_state.cpu_elapsed[0], 51200 + 23);  // counted from the second reset
}

TEST_F(Scheduler, ResetFromBetweenFramesHappensAfterTheInputRebuild) {
    load_counting_program(ram[0]);
    build();
    cpu_state.frame_end = [] {
        events.push_back("end");
        // True after the first of the two frames. The next frame begins, the reset is carried out
        // before any slice, and the frame is begun again, which is why "frame" stands on both
        // sides of the second "machine reset".
        if (--frames_to_run == 1) cpu_request_reset();
        return frames_to_run <= 0 ? 1 : 0;
    };
    run(2);
    const std::vector<std::string> expected = {"machine reset", "frame", "slice 0", "end", "frame",
                                               "machine reset", "frame", "slice 0", "end"};
    EXPECT_EQ(events, expected);
    EXPECT_EQ(resets, 2);
}

TEST_F(Scheduler, SoundOnlyCpuIdlesWithoutSound) {
    load_counting_program(ram[0]);
    load_counting_program(ram[1]);
    rig.processors[1] =
        CpuSpec{KIND_Z80 | KIND_SOUND_ONLY, 3072000, 1, reads, writes, nullptr, nullptr, after_slice<1>, 1};
    platform_options.sound_enabled = 0;
    build();
    run(3);
    EXPECT_EQ(slice_calls[0], 3);
    EXPECT_EQ(slice_calls[1], 0);
    EXPECT_EQ(cpu_is_running(1), 0);
    EXPECT_EQ(cpu_is_running(0), 1);
    // Changed without another build: the next run takes up the new setting and CPU 1 gets its
    // slices.
    platform_options.sound_enabled = 1;
    slice_calls[0] = 0;
    run(3);
    EXPECT_EQ(slice_calls[1], 3);
}

TEST_F(Scheduler, InterruptToAnIdleCpuChangesOnlyItsSavedRegisters) {
    rig.processors[1] = CpuSpec{KIND_Z80, 3072000, 1, reads, writes, nullptr, nullptr, after_slice<1>, 1};
    build();
    cpu_machine_reset();
    cpu_activate(0);
    // CPU 0's registers are now the live ones in z80, while CPU 1 has only its saved set. The
    // value put in BC would be lost if a call for CPU 1 loaded other registers over them.
    z80_core_load(&cpu_state.context[0].regs);
    z80.bc.w = 0x1234;
    cpu_cause_interrupt(1, 0x22);
    EXPECT_EQ(cpu_state.context[1].regs.pending_irq, 0x22);
    EXPECT_EQ(z80.pending_irq, INT_NONE);
    EXPECT_EQ(z80.bc.w, 0x1234);
    cpu_cause_interrupt(1, INT_NMI);
    EXPECT_EQ(cpu_state.context[1].regs.pending_nmi, 1);
    clear_pending_interrupts(1);
    EXPECT_EQ(cpu_state.context[1].regs.pending_irq, INT_NONE);
    EXPECT_EQ(cpu_state.context[1].regs.pending_nmi, 0);
    cpu_cause_interrupt(0, 0x33);
    EXPECT_EQ(z80.pending_irq, 0x33);
    cpu_cause_interrupt(4, 0x44);  // no such CPU: nothing
    cpu_cause_interrupt(-1, 0x44);
    EXPECT_EQ(log_text(), "");
}

TEST_F(Scheduler, OtherCpuTypesRunNothingAndAnswerUnsupported) {
    // A kind without a core still passes set-up and the frame loop, but gets no slices. Each query
    // then gives a neutral answer and logs one line; the run itself logs nothing.
    rig.processors[0].processor_kind = 2;
    build();
    run(2);
    EXPECT_EQ(slice_calls[0], 0);
    cpu_activate(0);
    EXPECT_EQ(cpu_getpc(), -1);
    EXPECT_EQ(cpu_getreturnpc(), -1);
    EXPECT_EQ(cpu_geticount(), 0);
    EXPECT_EQ(cpu_geticycles(), -1);
    EXPECT_EQ(interrupt(), INT_NONE);
    cpu_cause_interrupt(0, 1);
    EXPECT_EQ(log_text(),
              "cpu_getpc: unsupported CPU type 02\n"
              "cpu_getreturnpc: unsupported CPU type 02\n"
              "cpu_geticount: unsupported CPU type 02\n"
              "cpu_geticycles: unsupported CPU type 02\n"
              "interrupt: unsupported CPU type 02\n"
              "cpu_cause_interrupt: unsupported CPU type 02\n");
}

TEST_F(Scheduler, QueriesOnTheZ80) {
    build();
    cpu_machine_reset();
    cpu_activate(0);
    z80_core_load(&cpu_state.context[0].regs);
    // The low byte of the return address is read at FFFF and the high byte at 0000, giving 0x1234.
    z80.sp.w = 0xffff;
    ram[0][0xffff] = 0x34;
    ram[0][0x0000] = 0x12;  // the return address wraps
    EXPECT_EQ(cpu_getreturnpc(), 0x1234);
    // This query has no answer even for a Z80: it returns -1 and logs the CPU type.
    EXPECT_EQ(cpu_getpreviouspc(), -1);
    EXPECT_EQ(log_text(), "cpu_getpreviouspc: unsupported CPU type 01\n");
    cpu_seticycles(77);
    EXPECT_EQ(z80_cycles_left, 77);
    cpu_set_running(7, 1);  // out of range: ignored
    EXPECT_EQ(cpu_is_running(7), 0);
    EXPECT_EQ(cpu_is_running(-1), 0);
}

int saves;
char saved_path[64];
void save_scores(const char* path) {
    ++saves;
    std::snprintf(saved_path, sizeof saved_path, "%s", path);
}

TEST_F(Scheduler, ResetRequestSavesLoadedScoresFirst) {
    GameEntry game{};
    game.scores_save = save_scores;
    const GameEntry* saved_game = machine.game;
    machine.game = &game;
    // Connects the run loop to the CPU interface, so that cpu_request_reset reaches the score
    // saving.
    run_loop_hook_cpu();
    saves = 0;
    std::snprintf(scores_path, sizeof scores_path, "%s", "pacman/pacman.hi");
    // The flag decides whether a request saves. The first request clears it, so the second finds
    // nothing to save.
    scores_loaded = true;
    cpu_request_reset();
    EXPECT_EQ(saves, 1);
    EXPECT_STREQ(saved_path, "pacman/pacman.hi");
    EXPECT_FALSE(scores_loaded);
    EXPECT_EQ(cpu_state.reset_requested, 1);
    cpu_request_reset();  // not loaded: nothing saved
    EXPECT_EQ(saves, 1);
    // game is a local variable, so the global pointer must be restored before the test returns.
    machine.game = saved_game;
}

}  // namespace
