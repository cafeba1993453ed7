// The tape deck's cost per drawn frame — its hook plus the port-0 reads of
// one frame — idle, recording and playing back, next to one headless frame of
// the demo game (the whole emulated frame: input rebuild, the Z80's slice,
// drawing, the hook and presentation).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/bitmap.h"
#include "base/descriptors.h"
#include "cpu/memory.h"
#include "input/input_ports.h"
#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "tape/deck.h"
#include "tape/game_ram.h"
#include "tape/transport.h"

#include "demo_runner.h"

namespace {

// One headless frame of the demo game in its attract mode, which plays by
// itself (the deck's hook included, idle).
void BM_DemoHeadlessFrame(benchmark::State& state) {
    demo::Run run("", {"-soundcard", "0", "-nothrottle"});
    if (!run.ok()) {
        state.SkipWithError("the demo set is not built");
        return;
    }
    for (int f = 0; f < 300; ++f) run.frame();  // past the start screens
    for (auto _ : state)
        if (!run.frame()) {
            state.SkipWithError("the run ended");
            return;
        }
}
BENCHMARK(BM_DemoHeadlessFrame)->Unit(benchmark::kMicrosecond);

// A deck on fake board memory in the middle of a level: the phase cell shows
// play, a tape runs in `mode`, and the screen and character set are real
// Bitmaps so that the indicator letter is drawn as in the program.
class DeckBench {
public:
    explicit DeckBench(int mode) {
        tape_deck_state_reset();
        platform_set_backend(&headless_backend);  // no key is held
        headless_state_reset();
        saved_space_ = data_space;
        saved_machine_ = machine;
        data_space = ram_.data();
        machine = MachineState{};
        board_.shown_area = {0, 223, 0, 287};
        machine.board = &board_;
        for (int i = 0; i < 128; ++i) lookup_[i] = static_cast<uint8_t>(i);
        letters_.width = letters_.height = 8;
        letters_.elem_count = 256;
        letters_.colors_per_code = 4;
        letters_.color_count = 32;
        letters_.color_lookup = lookup_;
        letters_.pixels = bitmap_alloc(8, 8 * 256);
        machine.sets[0] = &letters_;
        screen_ = bitmap_alloc(224, 288);
        port_state.port_bytes[0] = 0xff;
        port_state.port_bytes[2] = 0xc9;

        ram_[game_ram::PHASE_CELL] = game_ram::PHASE_PLAY;
        tape_deck.game_state = tape_deck.previous_state = GS_PLAY;
        tape_deck.level = 1;
        if (mode != DECK_IDLE) {
            tape_deck.mode = mode;
            tape_deck.tape_running = 1;
        }
        // A tape of long runs, so that playback moves on now and then.
        for (int i = 0; i < TAPE_ENTRIES - 1; ++i)
            tape_transport.tape_buffer[i] = static_cast<uint16_t>(((i & 1) ? 0xd000 : 0xe000) | 37);
        tape_start();
    }
    ~DeckBench() {
        bitmap_release(screen_);
        bitmap_release(letters_.pixels);
        data_space = saved_space_;
        machine = saved_machine_;
        tape_deck_state_reset();
        platform_set_backend(nullptr);
    }
    // One drawn frame: the game's port-0 reads, then the hook. The joystick
    // turns every 50 reads; the tape is rewound before it could fill up.
    void frame(int reads) {
        for (int i = 0; i < reads; ++i) {
            if (++read_ % 50 == 0) port_state.port_bytes[0] ^= 0x03;
            benchmark::DoNotOptimize(tape_port0_read(0));
        }
        if (tape_transport.cursor > 2000) tape_start();
        tape_deck_frame(screen_);
    }

private:
    std::vector<uint8_t> ram_ = std::vector<uint8_t>(0x10000, 0);
    uint8_t* saved_space_ = nullptr;
    MachineState saved_machine_{};
    MachineSpec board_{};
    uint8_t lookup_[128] = {};
    GfxSet letters_{};
    Bitmap* screen_ = nullptr;
    long read_ = 0;
};

// Args: deck mode, port-0 reads per frame (the demo game reads IN0 twice a
// frame; 16 stands for a game that polls it more often).
void BM_DeckFrame(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    const int reads = static_cast<int>(state.range(1));
    DeckBench deck(mode);
    for (auto _ : state) deck.frame(reads);
    if (tape_deck.mode != mode) state.SkipWithError("the deck stopped during the run");
}
BENCHMARK(BM_DeckFrame)
    ->ArgNames({"mode", "reads"})
    ->Args({DECK_IDLE, 2})
    ->Args({DECK_RECORD, 2})
    ->Args({DECK_PLAYBACK, 2})
    ->Args({DECK_IDLE, 16})
    ->Args({DECK_RECORD, 16})
    ->Args({DECK_PLAYBACK, 16})
    ->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
