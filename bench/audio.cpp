// What the sound costs per emulated frame: mixing one frame (735 stereo
// samples at 44100 Hz) with the board's three voices or all sixteen, and the
// chip's update plus the mixer's service as the run loop calls them.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "drivers/pacman/wavesound.h"
#include "platform/audio.h"
#include "platform/fm.h"

namespace {

int open_ok(int) { return 0; }
volatile int64_t sink;
void write_sum(const int16_t* f, int n) { sink = sink + f[0] + f[2 * n - 1]; }
int close_ok() { return 0; }
const AudioDevice kSink = {"bench", nullptr, open_ok, nullptr, write_sum, close_ok};

char* kArgs[] = {const_cast<char*>("mazerec"), nullptr};

void open_mixer() {
    audio_state_reset();
    fm_state_reset();
    audio_register_live_device(&kSink);
    int fm_off = 1;
    audio_open_from_options(AUDIO_DEVICE_LIVE, 1, kArgs, &fm_off);
}

void BM_MixFrame(benchmark::State& state) {
    open_mixer();
    const int voices = static_cast<int>(state.range(0));
    for (int v = 0; v < voices; ++v)
        audio_play_waveform(v, WAVEFORM_TABLE + 32 * (v & 7), 32, 3000 + 7919 * v, 255, 1);
    int16_t out[735 * 2];
    for (auto _ : state) {
        audio_mix(out, 735);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * 735);
    audio_state_reset();
}
BENCHMARK(BM_MixFrame)->Arg(3)->Arg(16);

// A frame in which the game changes a frequency and a volume, as music does.
void BM_SoundStepFrame(benchmark::State& state) {
    open_mixer();
    wavesound_state_reset();
    wavesound_enable_write(0, 1);
    for (int v = 0; v < 3; ++v) {
        wavesound_register_write(0x05 + 5 * v, v + 2);
        wavesound_register_write(0x13 + 5 * v, 1 + v);
        wavesound_register_write(0x15 + 5 * v, 12);
    }
    int n = 0;
    for (auto _ : state) {
        wavesound_register_write(0x12, n & 15);
        wavesound_register_write(0x1a, (n >> 2) & 15);
        ++n;
        wavesound_update();
        audio_update();
    }
    audio_state_reset();
    wavesound_state_reset();
}
BENCHMARK(BM_SoundStepFrame);

}  // namespace

BENCHMARK_MAIN();
