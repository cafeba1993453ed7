// The platform backend: what the portable platform layer (options, display
// presentation, pens, keys, joystick, mouse, LEDs, audio mixer, snapshots)
// asks of the machine underneath. Two backends implement it: the headless
// one (no window, scripted keys, frames and sound captured) and the Allegro
// one (a window of the X display, real keyboard, joystick, mouse, sound).
// Exactly one backend is active at a time (platform_set_backend).
#pragma once
#include <cstdint>
#include <vector>

struct Bitmap;

struct PlatformBackend {
    const char* name;

    // Lifecycle. install: 0 on success. shutdown undoes install.
    int (*install)();
    void (*shutdown)();

    // Display. open a surface of width x height real pixels (the window);
    // 0 on success, else the error text is in `last_error`.
    int (*display_open)(int width, int height, bool fullscreen);
    void (*display_close)();
    // Show `rows` (height pointers to width bytes of pens) on the surface at
    // (x, y), using the 256-entry palette (6-bit components, 0..63).
    void (*display_blit)(uint8_t* const* rows, int width, int height, int x, int y);
    void (*display_flush)();  // end of frame: make what was drawn visible
    void (*wait_retrace)();
    void (*palette_set)(int pen, int r6, int g6, int b6);

    // Keyboard: PC set-1 scan codes 0..127.
    int (*key_down)(int code);
    // Next buffered key press (scan code) or -1 when none is waiting.
    int (*key_read)();
    void (*key_clear)();  // empty the buffer and clear all key state flags
    // LED state as LED_* bits of platform/keys.h; -1 gives the LEDs back to
    // the keyboard's own lock state.
    void (*set_leds)(int state);

    // Joystick: 0 on success.
    int (*joy_install)();
    // Poll: direction flags and buttons A-D (nonzero while active).
    void (*joy_poll)(int* left, int* right, int* up, int* down, int buttons[4]);

    // Mouse.
    int (*mouse_install)();
    void (*mouse_get)(int* x, int* y, int* buttons);
    void (*mouse_set)(int x, int y);

    // Audio stream: interleaved stereo signed 16-bit at `rate`; 0 on success.
    // Optional (null when the backend has no sound). The mixer
    // (platform/audio.h) offers it as its live output device, number 1, when
    // no live device registered itself and a trial open succeeds; a backend
    // whose live sound registers with the mixer (Allegro) leaves these null.
    // audio_room null: the mixer hands over one emulated frame per update.
    int (*audio_open)(int rate);
    // Room for this many frames right now (0 when the device is full).
    int (*audio_room)();
    void (*audio_write)(const int16_t* frames, int count);
    void (*audio_close)();

    // Time: a monotonic clock in ticks of 1/1193180 s, and a sleep.
    uint64_t (*clock_ticks)();
    void (*sleep_us)(int64_t microseconds);

    // Called once per emulated frame by the run loop (the headless backend
    // counts frames to play its key script).
    void (*frame_tick)(long frame);

    const char* last_error;

    // Mouse range (inclusive corners) and speed; either may be null.
    void (*mouse_range)(int x1, int y1, int x2, int y2);
    void (*mouse_speed)(int x_speed, int y_speed);

    // Encodes `height` rows of `width` pens as a PCX file into `out` with the
    // 256-entry palette (6-bit components); 0 on success. The platform layer
    // writes the file whole. May be null: the platform layer's own encoder.
    int (*encode_pcx)(std::vector<uint8_t>* out, uint8_t* const* rows, int width, int height,
                      const uint8_t (*palette6)[3]);
};

void platform_set_backend(const PlatformBackend* backend);
const PlatformBackend* platform_backend();
