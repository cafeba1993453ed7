// The headless backend: no window, no audio device, keys from a script.
#include "platform/headless/headless.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/number.h"
#include "platform/keys.h"

HeadlessOptions headless_options;
HeadlessState headless_state;

namespace {

// release_at values besides a frame number.
constexpr long RELEASE_AT_WAIT = -1;  // a press taken during a wait: up at the next wait step
constexpr long NOT_HELD = HEADLESS_NOT_HELD;
constexpr long HELD_FROM_OUTSIDE = LONG_MAX;  // headless_hold: up when let go

// Key polls without a frame or a sleep in between after which the program
// is taken to be spinning on a key, i.e. waiting.
constexpr long SPIN_POLLS = 20000;

// Frames a scripted press outlasts its hold while the program has not looked
// at the key (frame skipping draws one frame in four at most).
constexpr long UNSEEN_PRESS_FRAMES = 8;

// Answers to a wait once the script has run out: ENTER this many times in a
// row, then ESC.
constexpr int FALLBACK_ENTERS = 3;

uint64_t monotonic_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

void release(int code) {
    HeadlessState& s = headless_state;
    s.held[code] = false;
    s.release_at[code] = NOT_HELD;
}

void press(int code, long release_at) {
    HeadlessState& s = headless_state;
    if (code <= 0 || code >= KEY_CODE_COUNT) return;
    if (!s.held[code] || release_at == RELEASE_AT_WAIT || release_at > s.release_at[code])
        s.release_at[code] = release_at;
    s.held[code] = true;
    s.seen[code] = false;
    s.buffer.push_back(code);
}

void keep(int code, long release_at) {
    HeadlessState& s = headless_state;
    if (!s.keep_taken) return;
    if (release_at == RELEASE_AT_WAIT)
        s.taken.push_back(KeyPress{s.frame + 1, code, 1});
    else
        s.taken.push_back(KeyPress{s.frame, code, release_at - s.frame});
}

// The program waits for a press: take the next one of the script at once.
void take_press_for_wait() {
    HeadlessState& s = headless_state;
    int code;
    if (s.next_press < s.script.size()) {
        code = s.script[s.next_press++].code;
    } else {
        code = s.fallback_answers < FALLBACK_ENTERS ? KEYCODE_ENTER : KEYCODE_ESC;
        ++s.fallback_answers;
    }
    keep(code, RELEASE_AT_WAIT);
    press(code, RELEASE_AT_WAIT);
}

void note_poll() {
    HeadlessState& s = headless_state;
    if (++s.polls_since_step > SPIN_POLLS) headless_wait_step();
}

// ---------------------------------------------------------------- backend entries

int hl_install() {
    headless_state.clock_base_ns = monotonic_ns();
    return 0;
}
void hl_shutdown() {}

int hl_display_open(int width, int height, bool) {
    headless_state.display_width = width;
    headless_state.display_height = height;
    return 0;
}
void hl_display_close() {
    headless_state.display_width = 0;
    headless_state.display_height = 0;
}
void hl_display_blit(uint8_t* const*, int, int, int, int) { ++headless_state.frames_shown; }
void hl_display_flush() {}
void hl_wait_retrace() {}
void hl_palette_set(int pen, int r6, int g6, int b6) {
    if (pen < 0 || pen > 255) return;
    headless_state.palette[pen][0] = static_cast<uint8_t>(r6);
    headless_state.palette[pen][1] = static_cast<uint8_t>(g6);
    headless_state.palette[pen][2] = static_cast<uint8_t>(b6);
}

int hl_key_down(int code) {
    if (code < 0 || code >= KEY_CODE_COUNT) return 0;
    HeadlessState& s = headless_state;
    s.queried[code] = true;
    if (s.held[code]) s.seen[code] = true;
    note_poll();
    return s.held[code] ? 1 : 0;
}
int hl_key_read() {
    HeadlessState& s = headless_state;
    note_poll();
    if (s.buffer.empty()) return -1;
    const int code = s.buffer.front();
    s.buffer.erase(s.buffer.begin());
    return code;
}
void hl_key_clear() {
    HeadlessState& s = headless_state;
    s.buffer.clear();
    for (int code = 0; code < KEY_CODE_COUNT; ++code)
        if (s.held[code]) release(code);
}
void hl_set_leds(int state) { headless_state.leds = state; }

int hl_joy_install() { return 1; }  // no joystick
void hl_joy_poll(int* l, int* r, int* u, int* d, int buttons[4]) {
    *l = *r = *u = *d = 0;
    buttons[0] = buttons[1] = buttons[2] = buttons[3] = 0;
}

int hl_mouse_install() { return 1; }  // no mouse
void hl_mouse_get(int* x, int* y, int* buttons) {
    *x = headless_state.mouse_x;
    *y = headless_state.mouse_y;
    *buttons = 0;
}
void hl_mouse_set(int x, int y) {
    headless_state.mouse_x = x;
    headless_state.mouse_y = y;
}

// No audio device: the stream cannot be opened.
int hl_audio_open(int) { return 1; }
int hl_audio_room() { return 0; }
void hl_audio_write(const int16_t*, int count) {
    if (count > 0) headless_state.audio_frames += count;
}
void hl_audio_close() {}

uint64_t hl_clock_ticks() {
    const uint64_t ns = monotonic_ns();
    const uint64_t sec = ns / 1000000000ull, rest = ns % 1000000000ull;
    return sec * 1193180ull + rest * 1193180ull / 1000000000ull;
}

// The program sleeps only while it waits for something from the player, so
// a sleep is a wait step of the script; no real time needs to pass.
void hl_sleep_us(int64_t) { headless_wait_step(); }

void hl_frame_tick(long frame) {
    HeadlessState& s = headless_state;
    s.frame = frame;
    s.waiting = false;
    s.fallback_answers = 0;
    s.polls_since_step = 0;
    std::memset(s.queried, 0, sizeof s.queried);
    // A scripted press lasts until the program has looked at the key: keys
    // read only on drawn frames (F12, F10, F11) are not missed when frames
    // are skipped. A key nobody looks at goes up a few frames late.
    for (int code = 0; code < KEY_CODE_COUNT; ++code)
        if (s.held[code] && s.release_at[code] <= frame &&
            (s.seen[code] || s.release_at[code] < 0 || frame - s.release_at[code] >= UNSEEN_PRESS_FRAMES))
            release(code);
    while (s.next_press < s.script.size() && s.script[s.next_press].frame <= frame) {
        const KeyPress& p = s.script[s.next_press++];
        keep(p.code, frame + p.hold);
        press(p.code, frame + p.hold);
    }
}

}  // namespace

const PlatformBackend headless_backend = {
    "headless",       hl_install,
    hl_shutdown,      hl_display_open,
    hl_display_close, hl_display_blit,
    hl_display_flush, hl_wait_retrace,
    hl_palette_set,   hl_key_down,
    hl_key_read,      hl_key_clear,
    hl_set_leds,      hl_joy_install,
    hl_joy_poll,      hl_mouse_install,
    hl_mouse_get,     hl_mouse_set,
    hl_audio_open,    hl_audio_room,
    hl_audio_write,   hl_audio_close,
    hl_clock_ticks,   hl_sleep_us,
    hl_frame_tick,    "no audio device in headless mode",
    nullptr,          nullptr,
    nullptr,  // snapshots: the platform layer's own PCX writer
};

void headless_state_reset() {
    headless_state = HeadlessState{};
    headless_state.clock_base_ns = monotonic_ns();
}

void headless_options_state_reset() { headless_options = HeadlessOptions{}; }

void headless_set_script(const std::vector<KeyPress>& presses) {
    headless_state.script = presses;
    headless_state.next_press = 0;
}

void headless_hold(int code, bool down) {
    if (code <= 0 || code >= KEY_CODE_COUNT) return;
    HeadlessState& s = headless_state;
    if (!down) {
        if (s.release_at[code] == HELD_FROM_OUTSIDE) release(code);
        return;
    }
    s.held[code] = true;
    s.release_at[code] = HELD_FROM_OUTSIDE;
}

void headless_start_at_frame(long frame) {
    HeadlessState& s = headless_state;
    for (int code = 0; code < KEY_CODE_COUNT; ++code) release(code);
    s.buffer.clear();
    s.next_press = 0;
    while (s.next_press < s.script.size() && s.script[s.next_press].frame < frame) {
        const KeyPress& p = s.script[s.next_press++];
        const long up = p.frame + p.hold;
        if (up > frame && p.code > 0 && p.code < KEY_CODE_COUNT) {
            // Still down at `frame`: held for what is left of it.
            if (!s.held[p.code] || up > s.release_at[p.code]) s.release_at[p.code] = up;
            s.held[p.code] = true;
            s.seen[p.code] = false;
        }
    }
    s.frame = frame - 1;
}

void headless_wait_step() {
    HeadlessState& s = headless_state;
    s.polls_since_step = 0;
    if (!s.waiting) {
        // The first step of a wait after a frame. What the program looked at
        // during the frame (the game's controls) is not what it waits on: if
        // it read a key the script holds, see what it keeps asking about from
        // now on before letting anything go or taking a new press.
        s.waiting = true;
        bool held_key_read = false;
        for (int code = 0; code < KEY_CODE_COUNT; ++code)
            if (s.held[code] && s.queried[code]) held_key_read = true;
        if (held_key_read) {
            std::memset(s.queried, 0, sizeof s.queried);
            return;
        }
    }
    // Keys the program was looking at are let go (it waits for their
    // release), and so is a press taken at the previous wait step.
    bool released = false;
    for (int code = 0; code < KEY_CODE_COUNT; ++code) {
        if (s.held[code] && (s.queried[code] || s.release_at[code] == RELEASE_AT_WAIT)) {
            release(code);
            released = true;
        }
    }
    std::memset(s.queried, 0, sizeof s.queried);
    if (!released) take_press_for_wait();
}

int headless_parse_options(int argc, char** argv) {
    HeadlessOptions& o = headless_options;
    o = HeadlessOptions{};
    headless_state_reset();
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!a) continue;
        if (!std::strcmp(a, "-headless")) {
            o.headless = true;
        } else if (!std::strcmp(a, "-nothrottle")) {
            o.no_throttle = true;
        } else if (!std::strcmp(a, "-frames")) {
            const char* v = i + 1 < argc ? argv[++i] : nullptr;
            long long n = 0;
            if (parse_decimal(v, 1, FRAME_LIMIT_MAX, &n) != 0) {
                std::fprintf(stderr, "%s\n", number_refused("-frames", v, 1, FRAME_LIMIT_MAX).c_str());
                return 1;
            }
            o.frame_limit = static_cast<long>(n);
        } else if (!std::strcmp(a, "-keys")) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "-keys needs the name of a key script\n");
                return 1;
            }
            o.keys_path = argv[++i];
        }
    }
    if (o.keys_path.empty()) return 0;

    FILE* file = std::fopen(o.keys_path.c_str(), "rb");
    KeyScript script{};
    if (file) {
        script = key_script_read(file);
        std::fclose(file);
    } else {
        script.read_errno = errno;
    }
    if (script.read_errno) {
        std::fprintf(stderr, "Unable to read key script %s: %s\n", shown_text(o.keys_path, 200).c_str(),
                     std::strerror(script.read_errno));
        return 1;
    }
    if (script.error_line) {
        std::fprintf(stderr, "%s:%d: %s\n", shown_text(o.keys_path, 200).c_str(), script.error_line,
                     script.error.c_str());
        return 1;
    }
    headless_set_script(script.presses);
    return 0;
}
