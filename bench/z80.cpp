// Speed of the Z80 core on a fixed instruction mix, through the real memory
// paths: the CP/M runner's flat RAM map, and a one-CPU board run frame by
// frame by the scheduler.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "cpu/cpm.h"
#include "cpu/cpu.h"
#include "cpu/memory.h"
#include "z80_mix_program.h"

namespace {

std::vector<uint8_t> mix_with_passes(int passes) {
    std::vector<uint8_t> image(mix_program, mix_program + sizeof mix_program);
    image[MIX_PASSES_OFFSET] = static_cast<uint8_t>(passes & 0xff);
    image[MIX_PASSES_OFFSET + 1] = static_cast<uint8_t>(passes >> 8);
    return image;
}

void BM_CpmInstructionMix(benchmark::State& state) {
    std::vector<uint8_t> image = mix_with_passes(static_cast<int>(state.range(0)));
    CpmOptions options{nullptr, nullptr, 0};
    uint64_t tstates = 0, instructions = 0;
    for (auto _ : state) {
        CpmRun run = cpm_run_image(image.data(), image.size(), options);
        if (run.status != CPM_DONE) state.SkipWithError("the mix program did not finish");
        tstates += run.tstates;
        instructions += run.instructions;
    }
    state.counters["Tstates/s"] =
        benchmark::Counter(static_cast<double>(tstates), benchmark::Counter::kIsRate);
    state.counters["instr/s"] =
        benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CpmInstructionMix)->Arg(200)->Unit(benchmark::kMillisecond);

// The same program as the game CPU of a 3.072 MHz, 60 frames per second
// board with one slice a frame: page tables rebuilt and registers swapped
// every frame, as in a game run.
uint8_t board_ram[0x10000];
const MemoryReadRange board_reads[] = {{0, 0xffff, READ_RAM, nullptr, nullptr},
                                       {-1, 0, READ_ZERO, nullptr, nullptr}};
const MemoryWriteRange board_writes[] = {{0, 0xffff, WRITE_RAM, nullptr, nullptr},
                                         {-1, 0, WRITE_IGNORE, nullptr, nullptr}};
void ignore_port(int, int) {}
const IoWriteRange board_ports[] = {{0, 0xff, ignore_port}, {-1, 0, nullptr}};

MachineSpec make_board() {
    MachineSpec board_desc{};
    board_desc.processors[0] =
        CpuSpec{KIND_Z80, 3072000, 0, board_reads, board_writes, nullptr, board_ports, interrupt, 1};
    board_desc.frame_rate = 60;
    return board_desc;
}
const MachineSpec frame_board = make_board();

void BM_BoardFrames(benchmark::State& state) {
    std::vector<uint8_t> image = mix_with_passes(60000);
    std::memset(board_ram, 0, sizeof board_ram);
    std::memcpy(board_ram + 0x100, image.data(), image.size());
    // the program starts at 0100h and reads its stack top from 0006h
    const uint8_t boot[] = {0xc3, 0x00, 0x01, 0x00, 0x00, 0xc9, 0x00, 0xf0};
    std::memcpy(board_ram, boot, sizeof boot);
    machine.board = &frame_board;
    machine.regions[0] = board_ram;
    data_space = opcode_space = board_ram;
    cpu_state_reset();
    cpu_setup_all();
    cpu_machine_reset();
    int64_t frames = 0;
    for (auto _ : state) {
        cpu_run_one_frame();
        ++frames;
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["Tstates/s"] =
        benchmark::Counter(static_cast<double>(cpu_state.cpu_elapsed[0]), benchmark::Counter::kIsRate);
    machine.board = nullptr;
    machine.regions[0] = nullptr;
    data_space = opcode_space = nullptr;
    cpu_state_reset();
}
BENCHMARK(BM_BoardFrames);

}  // namespace

BENCHMARK_MAIN();
