// Headless frames of the test ROM set through the real run loop and the
// headless backend: a whole frame (input rebuild, the Z80's slice, the run
// loop's frame work with drawing and presentation), the frame without the
// Z80, and the same with every tile cell dirty.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "cpu/cpu.h"
#include "base/descriptors.h"
#include "frontend/machine.h"
#include "frontend/run_loop.h"
#include "base/vidram.h"
#include "input/input_ports.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "support/testrom.h"

namespace fs = std::filesystem;

namespace {

// The program brought up as "mazerec pacman -headless -nothrottle".
struct Run {
    fs::path old_cwd, dir;
    bool ok = false;

    Run() {
        old_cwd = fs::current_path();
        char tmpl[] = "/tmp/mazerec-bench-frame-XXXXXX";
        if (!::mkdtemp(tmpl)) return;
        dir = tmpl;
        if (!testrom::write_set((dir / "pacman").string())) return;
        fs::current_path(dir);
        static char a0[] = "mazerec", a1[] = "pacman", a2[] = "-headless", a3[] = "-nothrottle",
                    a4[] = "-soundcard", a5[] = "0";
        static char* argv[] = {a0, a1, a2, a3, a4, a5, nullptr};
        const int argc = 6;
        if (machine_build("pacman", argc, argv) != 0) return;
        if (platform_init(argc, argv) != 0) return;
        run_loop_state_reset();
        if (screen_open() != 0) return;
        const MachineSpec* m = machine.board;
        if (m->video_begin && m->video_begin() != 0) return;
        if (m->sound_begin && m->sound_begin() != 0) return;
        cpu_machine_reset();
        headless_backend.frame_tick(0);
        ok = true;
    }
    ~Run() {
        const MachineSpec* m = machine.board;
        if (ok && m->sound_end) m->sound_end();
        if (ok && m->video_end) m->video_end();
        screen_close();
        platform_exit();
        machine_release();
        fs::current_path(old_cwd);
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
};

Run& run() {
    static Run r;
    return r;
}

void BM_HeadlessFrame(benchmark::State& state) {
    if (!run().ok) {
        state.SkipWithError("the test set did not start");
        return;
    }
    for (auto _ : state) {
        ports_rebuild();
        cpu_run_one_frame();
        benchmark::DoNotOptimize(frame_update());
    }
    state.SetItemsProcessed(state.iterations());  // frames per second
}
BENCHMARK(BM_HeadlessFrame);

// Everything of a frame but the Z80's slice.
void BM_FrameOutsideCore(benchmark::State& state) {
    if (!run().ok) {
        state.SkipWithError("the test set did not start");
        return;
    }
    for (auto _ : state) {
        ports_rebuild();
        benchmark::DoNotOptimize(frame_update());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameOutsideCore);

// The same when every tile has to be redrawn (worst case of the refresh).
void BM_FrameOutsideCoreAllDirty(benchmark::State& state) {
    if (!run().ok) {
        state.SkipWithError("the test set did not start");
        return;
    }
    for (auto _ : state) {
        vidram_mark_all_dirty();
        ports_rebuild();
        benchmark::DoNotOptimize(frame_update());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameOutsideCoreAllDirty);

}  // namespace

BENCHMARK_MAIN();
