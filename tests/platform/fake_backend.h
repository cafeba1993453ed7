// A backend for the platform tests: keys, mouse and joystick are set by the
// test, and every display, palette and LED call is recorded.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/backend.h"

namespace fake {

// Stands in for the real platform by keeping all input and all recorded calls in one shared State.
// A test sets keys, mouse, joystick or result codes there, runs the code under test through the
// backend's function table, and then reads the counters and last arguments. Call reset() before
// each test, as nothing else clears the record.
struct State {
    bool held[128] = {};
    std::vector<int> buffer;  // keys waiting to be read
    int key_clears = 0;
    int sleeps = 0;
    std::function<void()> on_sleep;  // runs at every sleep (time passing)
    int mouse_x = 0, mouse_y = 0, mouse_buttons = 0;
    int range_x1 = 0, range_y1 = 0, range_x2 = 0, range_y2 = 0;
    int joy[4] = {};  // left right up down
    int joy_buttons[4] = {};
    int joy_install_result = 0, mouse_install_result = 0;
    int display_open_result = 0;
    int open_width = 0, open_height = 0;
    bool open_fullscreen = false;
    int opens = 0, closes = 0;
    int blits = 0;
    int blit_x = 0, blit_y = 0, blit_w = 0, blit_h = 0;
    int retraces = 0;
    std::vector<int> led_calls;
    uint8_t palette[256][3] = {};
    int palette_sets = 0;
};
// An inline variable, so all sources that include this header share one object.
inline State state;

// Also drops the on_sleep hook and any result codes a test has set.
inline void reset() { state = State{}; }

// Filled by position, so the entries must stay in the order of PlatformBackend's members. The
// lambdas capture nothing, which lets them convert to plain function pointers.
inline const PlatformBackend backend = {
    "fake",
    [] { return 0; },
    [] {},
    [](int w, int h, bool fs) {
        state.open_width = w;
        state.open_height = h;
        state.open_fullscreen = fs;
        // Counted before the result is returned, so refused opens count too.
        ++state.opens;
        return state.display_open_result;
    },
    [] { ++state.closes; },
    [](uint8_t* const*, int w, int h, int x, int y) {
        // Each blit overwrites the last rectangle, and the pixel rows are ignored.
        ++state.blits;
        state.blit_w = w;
        state.blit_h = h;
        state.blit_x = x;
        state.blit_y = y;
    },
    [] {},
    [] { ++state.retraces; },
    [](int pen, int r, int g, int b) {
        // The pen is used as an index unchecked and must be 0 to 255.
        state.palette[pen][0] = uint8_t(r);
        state.palette[pen][1] = uint8_t(g);
        state.palette[pen][2] = uint8_t(b);
        ++state.palette_sets;
    },
    [](int code) { return code >= 0 && code < 128 && state.held[code] ? 1 : 0; },
    [] {
        // -1 means no key is waiting; otherwise keys leave in the order they were added.
        if (state.buffer.empty()) return -1;
        int c = state.buffer.front();
        state.buffer.erase(state.buffer.begin());
        return c;
    },
    [] {
        ++state.key_clears;
        state.buffer.clear();
        // Clearing lets go of held keys as well as emptying the buffer.
        for (bool& h : state.held) h = false;
    },
    [](int leds) { state.led_calls.push_back(leds); },
    [] { return state.joy_install_result; },
    [](int* l, int* r, int* u, int* d, int b[4]) {
        *l = state.joy[0];
        *r = state.joy[1];
        *u = state.joy[2];
        *d = state.joy[3];
        for (int i = 0; i < 4; ++i) b[i] = state.joy_buttons[i];
    },
    [] { return state.mouse_install_result; },
    [](int* x, int* y, int* b) {
        *x = state.mouse_x;
        *y = state.mouse_y;
        *b = state.mouse_buttons;
    },
    [](int x, int y) {
        state.mouse_x = x;
        state.mouse_y = y;
    },
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    [] { return uint64_t(0); },
    [](int64_t) {
        ++state.sleeps;
        // Calling an empty std::function would throw, hence the test.
        if (state.on_sleep) state.on_sleep();
    },
    nullptr,
    "fake display refused",
    [](int x1, int y1, int x2, int y2) {
        state.range_x1 = x1;
        state.range_y1 = y1;
        state.range_x2 = x2;
        state.range_y2 = y2;
    },
    nullptr,
    nullptr,
};

}  // namespace fake
