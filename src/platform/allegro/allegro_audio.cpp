// Live sound: the mixer's frames go through a FIFO into Allegro's audio
// stream (16-bit stereo, unsigned samples in Allegro's convention).
//
// The stream loops its last buffers when nobody refills them, and the
// program spends time in loops that do not service the mixer (the pause,
// the menus, the start screens). So an Allegro timer, like a sound card's
// interrupt, hands the stream its buffers every few milliseconds and fills
// up with silence when the FIFO runs short. The FIFO has one writer (the
// program, in audio_update) and one reader (the timer): two atomic counters
// and no lock.
#include "platform/allegro/allegro_audio.h"

#include <allegro.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "platform/audio.h"

namespace {

constexpr int kStreamFrames = 1024;               // one Allegro stream buffer
constexpr int kTargetFrames = 3 * kStreamFrames;  // what we keep queued
constexpr int kFifoFrames = 8192;                 // a power of two
constexpr int kTimerMs = 5;

struct LiveAudio {
    std::atomic<AUDIOSTREAM*> stream{nullptr};
    int sound_installed = 0;
    int timer_running = 0;
    int probed = 0;  // 1 usable, -1 not usable, 0 not asked yet
    int16_t fifo[kFifoFrames * 2];
    std::atomic<uint32_t> written{0};  // frames ever written (the program)
    std::atomic<uint32_t> read{0};     // frames ever taken (the timer)
};
LiveAudio live;

// The window backend installs Allegro before the audio step; without it (a
// headless run, no display) there is no live output.
bool allegro_ready() { return system_driver != nullptr; }

// The sound library under Allegro's ALSA driver prints its own complaints
// ("ALSA lib ... cannot find card '0'", eight lines on a machine without a
// sound card) on standard error while Allegro looks for a device; the
// program's one line ("No audio device found ...") says what matters. So its
// error handler is replaced by a silent one, in the library instance the
// driver will use (it is opened here and stays loaded).
extern "C" void quiet_alsa_error(const char*, int, const char*, int, const char*, ...) {}

void silence_alsa_errors() {
    static bool done = false;
    if (done) return;
    done = true;
    void* lib = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (!lib) return;  // no ALSA: nothing to silence
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    auto set_handler = reinterpret_cast<int (*)(Handler)>(dlsym(lib, "snd_lib_error_set_handler"));
    if (set_handler) set_handler(quiet_alsa_error);
}

// Installs the sound driver; 0 when a real one (not Allegro's "none") runs.
int install_digi() {
    if (live.sound_installed) return 0;
    if (!allegro_ready()) return 1;
    silence_alsa_errors();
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

// Hand the stream every buffer it asks for: queued frames first, silence
// for the rest. `pad` = 0 hands over full buffers only (the program's own
// pump, used when the timer could not be installed).
void pump(bool pad) {
    AUDIOSTREAM* s = live.stream.load(std::memory_order_acquire);
    if (!s) return;
    for (;;) {
        const uint32_t r = live.read.load(std::memory_order_relaxed);
        const uint32_t avail = live.written.load(std::memory_order_acquire) - r;
        if (!pad && avail < static_cast<uint32_t>(kStreamFrames)) return;
        auto* buf = static_cast<uint16_t*>(get_audio_stream_buffer(s));
        if (!buf) return;
        const int n = static_cast<int>(std::min<uint32_t>(avail, kStreamFrames));
        for (int i = 0; i < n; ++i) {
            const uint32_t f = (r + i) & (kFifoFrames - 1);
            buf[2 * i] = static_cast<uint16_t>(live.fifo[2 * f]) ^ 0x8000;
            buf[2 * i + 1] = static_cast<uint16_t>(live.fifo[2 * f + 1]) ^ 0x8000;
        }
        std::fill(buf + 2 * n, buf + 2 * kStreamFrames, static_cast<uint16_t>(0x8000));
        free_audio_stream_buffer(s);
        live.read.store(r + n, std::memory_order_release);
    }
}

void timer_pump() { pump(true); }

int live_probe() {
    if (live.probed == 0) {
        live.probed = install_digi() == 0 ? 1 : -1;
        remove_digi();
    }
    return live.probed > 0;
}

int live_open(int rate) {
    if (install_digi() != 0) return 1;
    live.written.store(0);
    live.read.store(0);
    AUDIOSTREAM* s = play_audio_stream(kStreamFrames, 16, 1, rate, 255, 128);
    if (!s) {
        remove_digi();
        return 1;
    }
    live.stream.store(s, std::memory_order_release);
    live.timer_running = install_timer() == 0 && install_int_ex(timer_pump, MSEC_TO_TIMER(kTimerMs)) == 0;
    return 0;
}

int live_room() {
    if (!live.timer_running) pump(false);
    const uint32_t fill =
        live.written.load(std::memory_order_relaxed) - live.read.load(std::memory_order_acquire);
    return std::max(0, kTargetFrames - static_cast<int>(fill));
}

void live_write(const int16_t* frames, int count) {
    const uint32_t w = live.written.load(std::memory_order_relaxed);
    const uint32_t fill = w - live.read.load(std::memory_order_acquire);
    const int n = std::min(count, kFifoFrames - static_cast<int>(fill));
    for (int i = 0; i < n; ++i) {
        const uint32_t f = (w + i) & (kFifoFrames - 1);
        live.fifo[2 * f] = frames[2 * i];
        live.fifo[2 * f + 1] = frames[2 * i + 1];
    }
    live.written.store(w + std::max(n, 0), std::memory_order_release);
    if (!live.timer_running) pump(false);
}

int live_close() {
    if (live.timer_running) remove_int(timer_pump);
    live.timer_running = 0;
    AUDIOSTREAM* s = live.stream.exchange(nullptr);
    if (s) stop_audio_stream(s);
    remove_digi();
    return 0;
}

const AudioDevice kLiveDevice = {
    "Allegro audio stream", live_probe, live_open, live_room, live_write, live_close};

}  // namespace

void allegro_audio_register() { audio_register_live_device(&kLiveDevice); }
