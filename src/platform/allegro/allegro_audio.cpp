// Live sound: the mixer's frames go through a small FIFO into Allegro's
// audio stream (16-bit stereo, unsigned samples in Allegro's convention).
#include "platform/allegro/allegro_audio.h"

#include <allegro.h>

#include <algorithm>
#include <cstdint>

#include "platform/audio.h"

namespace {

constexpr int kStreamFrames = 1024;     // one Allegro stream buffer
constexpr int kTargetFrames = 3 * kStreamFrames;  // what we keep queued
constexpr int kFifoFrames = 8192;

struct LiveAudio {
    AUDIOSTREAM* stream = nullptr;
    int sound_installed = 0;
    int probed = 0;       // 1 usable, -1 not usable, 0 not asked yet
    int16_t fifo[kFifoFrames * 2];
    int head = 0;  // next frame to hand to Allegro
    int fill = 0;  // frames queued
};
LiveAudio live;

// The window backend installs Allegro before the audio step; without it (a
// headless run, no display) there is no live output.
bool allegro_ready() { return system_driver != nullptr; }

// Installs the sound driver; 0 when a real one (not Allegro's "none") runs.
int install_digi() {
    if (live.sound_installed) return 0;
    if (!allegro_ready()) return 1;
    if (install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr) != 0) return 1;
    if (!digi_driver || digi_driver->id == DIGI_NONE) {
        remove_sound();
        return 1;
    }
    live.sound_installed = 1;
    return 0;
}

void remove_digi() {
    if (live.sound_installed) remove_sound();
    live.sound_installed = 0;
}

// Hand full stream buffers to Allegro while it asks for them.
void pump() {
    if (!live.stream) return;
    while (live.fill >= kStreamFrames) {
        auto* buf = static_cast<uint16_t*>(get_audio_stream_buffer(live.stream));
        if (!buf) return;
        for (int i = 0; i < kStreamFrames; ++i) {
            const int f = (live.head + i) % kFifoFrames;
            buf[2 * i] = static_cast<uint16_t>(live.fifo[2 * f]) ^ 0x8000;
            buf[2 * i + 1] = static_cast<uint16_t>(live.fifo[2 * f + 1]) ^ 0x8000;
        }
        free_audio_stream_buffer(live.stream);
        live.head = (live.head + kStreamFrames) % kFifoFrames;
        live.fill -= kStreamFrames;
    }
}

int live_probe() {
    if (live.probed == 0) {
        live.probed = install_digi() == 0 ? 1 : -1;
        remove_digi();
    }
    return live.probed > 0;
}

int live_open(int rate) {
    if (install_digi() != 0) return 1;
    live.head = live.fill = 0;
    live.stream = play_audio_stream(kStreamFrames, 16, 1, rate, 255, 128);
    if (!live.stream) {
        remove_digi();
        return 1;
    }
    return 0;
}

int live_room() {
    pump();
    return std::max(0, kTargetFrames - live.fill);
}

void live_write(const int16_t* frames, int count) {
    const int n = std::min(count, kFifoFrames - live.fill);
    for (int i = 0; i < n; ++i) {
        const int f = (live.head + live.fill + i) % kFifoFrames;
        live.fifo[2 * f] = frames[2 * i];
        live.fifo[2 * f + 1] = frames[2 * i + 1];
    }
    live.fill += n;
    pump();
}

int live_close() {
    if (live.stream) stop_audio_stream(live.stream);
    live.stream = nullptr;
    live.head = live.fill = 0;
    remove_digi();
    return 0;
}

const AudioDevice kLiveDevice = {"Allegro audio stream", live_probe, live_open, live_room,
                                 live_write, live_close};

}  // namespace

void allegro_audio_register() { audio_register_live_device(&kLiveDevice); }
