// What a frame of the Pac-Man board costs outside the Z80 core (input port
// rebuild, page tables, interrupt routine, refresh, sound step), and a whole
// headless frame of the test ROM set with the core included.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "cpu/cpu.h"
#include "cpu/memory.h"
#include "drivers/pacman/pacman.h"
#include "drivers/pacman/wavesound.h"
#include "base/bitmap.h"
#include "base/gfx.h"
#include "frontend/machine.h"
#include "base/vidram.h"
#include "input/input_ports.h"
#include "support/testrom.h"

namespace fs = std::filesystem;

namespace {

// The test set built and running, with the display side set up by hand.
struct Board {
    fs::path old_cwd, dir;
    Bitmap* screen = nullptr;
    bool ok = false;

    Board() {
        old_cwd = fs::current_path();
        char tmpl[] = "/tmp/mazerec-bench-XXXXXX";
        if (!::mkdtemp(tmpl)) return;
        dir = tmpl;
        if (!testrom::write_set((dir / "pacman").string())) return;
        fs::current_path(dir);
        char arg0[] = "mazerec";
        char* argv[] = {arg0, nullptr};
        if (machine_build("pacman", 1, argv) != 0) return;
        uint8_t palette[48], lookup[128];
        for (int s = 0; s < 2; ++s) {
            const GfxDecodeEntry& e = pacman_board.graphics_sets[s];
            GfxSet* set = gfx_unpack_set(machine.regions[e.region] + e.start, e.layout);
            set->color_lookup = color_lookup_table + e.color_base;
            set->color_count = e.color_count;
            machine.sets[s] = set;
        }
        pacman_board.palette_from_prom(palette, lookup, machine.game->prom_bytes);
        for (int i = 0; i < 16; ++i) machine.pen_of_color[i] = static_cast<uint8_t>(i);
        for (int i = 0; i < 128; ++i) color_lookup_table[i] = lookup[i];
        screen = bitmap_alloc(224, 288);
        if (!screen || pacman_board.video_begin() != 0) return;
        cpu_machine_reset();
        for (int i = 0; i < 10; ++i) {  // past the program's start-up
            ports_rebuild();
            cpu_run_one_frame();
            pacman_board.video_draw(screen);
        }
        ok = true;
    }
    ~Board() {
        testrom::release_board(screen);
        fs::current_path(old_cwd);
        if (!dir.empty()) fs::remove_all(dir);
    }
};

// The frame's work outside the core, with `changed` video cells rewritten
// per frame (a game changes a few dozen; 0 is a still picture).
void BM_FrameOutsideCore(benchmark::State& state) {
    Board board;
    if (!board.ok) {
        state.SkipWithError("test set did not boot");
        return;
    }
    const int changed = static_cast<int>(state.range(0));
    int tick = 0;
    for (auto _ : state) {
        ++tick;
        for (int i = 0; i < changed; ++i) video_ram_write((i * 37 + tick) & 0x3ff, tick + i);
        ports_rebuild();
        cpu_activate(0);
        benchmark::DoNotOptimize(pacboard_interrupt());
        pacman_board.video_draw(board.screen);
        pacman_board.sound_step();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FrameOutsideCore)->Arg(0)->Arg(32)->Arg(1024);

// The parts of that frame one by one.
void BM_Refresh(benchmark::State& state) {
    Board board;
    if (!board.ok) {
        state.SkipWithError("test set did not boot");
        return;
    }
    for (auto _ : state) {
        pacman_board.video_draw(board.screen);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Refresh);

void BM_PortsPagesInterruptSound(benchmark::State& state) {
    Board board;
    if (!board.ok) {
        state.SkipWithError("test set did not boot");
        return;
    }
    for (auto _ : state) {
        ports_rebuild();
        cpu_activate(0);
        benchmark::DoNotOptimize(pacboard_interrupt());
        pacman_board.sound_step();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PortsPagesInterruptSound);

// A whole headless frame of the test set, the Z80 core included.
void BM_TestSetFrame(benchmark::State& state) {
    Board board;
    if (!board.ok) {
        state.SkipWithError("test set did not boot");
        return;
    }
    for (auto _ : state) {
        ports_rebuild();
        cpu_run_one_frame();
        pacman_board.video_draw(board.screen);
        pacman_board.sound_step();
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TestSetFrame);

}  // namespace

BENCHMARK_MAIN();
