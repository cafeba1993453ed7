// Save states on the demo game at frame 1000 of its scripted game:
// state_capture and state_restore, a state's size, a headless frame, and
// what rewind's recording adds to a frame (one capture every few frames)
// with the memory its ring takes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "demo_runner.h"
#include "frontend/run_loop.h"
#include "state/rewind.h"
#include "state/state.h"

namespace {

// The demo game at frame 1000, in play.
bool at_frame_1000(demo::Run& run, benchmark::State& state) {
    if (!run.ok()) {
        state.SkipWithError("the demo set is not built");
        return false;
    }
    while (run_state.frames_run < 1000) run.frame();
    return true;
}

void BM_StateCapture(benchmark::State& state) {
    demo::Run run(game_script(), {"-soundcard", "0"});
    if (!at_frame_1000(run, state)) return;
    std::vector<uint8_t> bytes;
    size_t size = state_capture(bytes);
    for (auto _ : state) {
        size = state_capture(bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_StateCapture)->Unit(benchmark::kMicrosecond);

void BM_StateRestore(benchmark::State& state) {
    demo::Run run(game_script(), {"-soundcard", "0"});
    if (!at_frame_1000(run, state)) return;
    std::vector<uint8_t> bytes;
    state_capture(bytes);
    std::string why;
    for (auto _ : state)
        if (!state_restore(bytes.data(), bytes.size(), why)) state.SkipWithError(why.c_str());
}
BENCHMARK(BM_StateRestore)->Unit(benchmark::kMicrosecond);

// A whole headless frame of the scripted game (rewind's recording included,
// as in every run).
void BM_HeadlessFrame(benchmark::State& state) {
    demo::Run run(game_script(), {"-soundcard", "0"});
    if (!at_frame_1000(run, state)) return;
    for (auto _ : state)
        if (!run.frame()) state.SkipWithError("the run ended");
}
BENCHMARK(BM_HeadlessFrame)->Unit(benchmark::kMicrosecond);

// Rewind's share of a frame while it records: its per-frame call, a state
// captured into the ring every REWIND_EVERY calls.
void BM_RewindRecordingPerFrame(benchmark::State& state) {
    demo::Run run(game_script(), {"-soundcard", "0"});
    if (!at_frame_1000(run, state)) return;
    for (auto _ : state) rewind_frame(false, 60);
    std::vector<uint8_t> bytes;
    state.counters["ring_bytes"] = static_cast<double>(rewind_memory(60, state_capture(bytes)));
}
BENCHMARK(BM_RewindRecordingPerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
