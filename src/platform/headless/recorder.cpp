// The session recorder: the window's keys as a key script.
#include "platform/headless/recorder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/number.h"
#include "base/save_report.h"
#include "base/stop.h"
#include "platform/backend.h"
#include "platform/keys.h"

RecorderState recorder_state;

namespace {

constexpr long NO_PRESS = -1;
// Looks at the keys without a frame or a sleep in between after which the
// program is taken to be spinning on a key, i.e. waiting (as the headless
// backend counts them).
constexpr long SPIN_POLLS = 20000;

// The window recorder's working values.
struct Tap {
    const PlatformBackend* inner = nullptr;
    PlatformBackend table{};
    bool latched[KEY_CODE_COUNT] = {};    // the keys as the frame sees them
    bool live_seen[KEY_CODE_COUNT] = {};  // the keys as a wait last saw them
    long open[KEY_CODE_COUNT] = {};       // index of the press a held key makes, or NO_PRESS
    long last_frame = -1;                 // the frame announced last
    long polls = 0;                       // key looks since the last frame
    bool waiting = true;                  // the start screens come before the first frame
};
Tap tap;

void add_wait_press(int code) {
    if (code <= 0 || code >= KEY_CODE_COUNT) return;
    recorder_state.presses.push_back(KeyPress{tap.last_frame + 1, code, 1});
}

int live_down(int code) { return tap.inner->key_down ? tap.inner->key_down(code) : 0; }

void begin_wait() {
    if (tap.waiting) return;
    tap.waiting = true;
    std::memcpy(tap.live_seen, tap.latched, sizeof tap.live_seen);
}

// ---------------------------------------------------------------- the table's own entries

int t_key_down(int code) {
    if (code < 0 || code >= KEY_CODE_COUNT) return 0;
    if (!tap.waiting && ++tap.polls > SPIN_POLLS) begin_wait();
    if (!tap.waiting) return tap.latched[code] ? 1 : 0;
    const bool down = live_down(code) != 0;
    if (down && !tap.live_seen[code]) add_wait_press(code);
    tap.live_seen[code] = down;
    return down ? 1 : 0;
}

int t_key_read() {
    const int code = tap.inner->key_read ? tap.inner->key_read() : -1;
    if (code >= 0) {
        const int c = code & (KEY_CODE_COUNT - 1);
        add_wait_press(c);
        tap.live_seen[c] = true;  // the same press seen by key_down is not a second one
    }
    return code;
}

void t_key_clear() {
    if (tap.inner->key_clear) tap.inner->key_clear();
    std::memset(tap.live_seen, 0, sizeof tap.live_seen);
}

void t_sleep_us(int64_t us) {
    begin_wait();
    if (tap.inner->sleep_us) tap.inner->sleep_us(us);
}

void t_frame_tick(long frame) {
    if (tap.inner->frame_tick) tap.inner->frame_tick(frame);
    std::vector<KeyPress>& presses = recorder_state.presses;
    for (int code = 1; code < KEY_CODE_COUNT; ++code) {
        const bool down = live_down(code) != 0;
        if (down && !tap.latched[code]) {
            tap.open[code] = long(presses.size());
            presses.push_back(KeyPress{frame, code, 1});
        } else if (!down && tap.latched[code]) {
            if (tap.open[code] != NO_PRESS) {
                KeyPress& p = presses[size_t(tap.open[code])];
                p.hold = std::max(1L, frame - p.frame);
            }
            tap.open[code] = NO_PRESS;
        }
        tap.latched[code] = down;
    }
    tap.last_frame = frame;
    tap.waiting = false;
    tap.polls = 0;
}

}  // namespace

void recorder_state_reset() {
    recorder_state = RecorderState{};
    tap = Tap{};
    for (long& o : tap.open) o = NO_PRESS;
    headless_state.keep_taken = false;
    headless_state.taken.clear();
}

int recorder_parse_options(int argc, char** argv) {
    recorder_state_reset();
    for (int i = 1; argv && i < argc; ++i) {
        if (!argv[i] || std::strcmp(argv[i], "-record") != 0) continue;
        const char* value = i + 1 < argc ? argv[++i] : nullptr;
        if (!value || !*value) {
            std::printf("-record needs the name of a file\n");
            return 1;
        }
        recorder_state.path = value;
    }
    return 0;
}

const PlatformBackend* recorder_wrap(const PlatformBackend* backend) {
    if (recorder_state.path.empty() || !backend) return backend;
    recorder_state.active = true;
    if (backend == &headless_backend) {
        recorder_state.headless = true;
        headless_state.keep_taken = true;
        headless_state.taken.clear();
        return backend;
    }
    tap = Tap{};
    for (long& o : tap.open) o = NO_PRESS;
    tap.inner = backend;
    tap.table = *backend;
    tap.table.key_down = t_key_down;
    tap.table.key_read = t_key_read;
    tap.table.key_clear = t_key_clear;
    tap.table.sleep_us = t_sleep_us;
    tap.table.frame_tick = t_frame_tick;
    return &tap.table;
}

std::vector<KeyPress> recorder_session() {
    std::vector<KeyPress> presses = recorder_state.headless ? headless_state.taken : recorder_state.presses;
    const long last = recorder_state.headless ? headless_state.frame : tap.last_frame;
    const bool waiting = recorder_state.headless ? headless_state.waiting : tap.waiting;
    if (!recorder_state.headless) {
        // Keys still held at the end are held to the end.
        for (int code = 1; code < KEY_CODE_COUNT; ++code)
            if (tap.open[code] != NO_PRESS) {
                KeyPress& p = presses[size_t(tap.open[code])];
                p.hold = std::max(1L, last + 1 - p.frame);
            }
    }
    // The replay ends where the session did: Esc seen by the frame after the
    // last one announced (the run ended in that frame), and during a wait
    // first when it ended in one. A run that ended by itself (Esc, a menu's
    // quit) ends the replay before these are taken.
    if (waiting && last >= 0) presses.push_back(KeyPress{last + 1, KEYCODE_ESC, 1});
    if (last >= 0) presses.push_back(KeyPress{waiting ? last + 1 : last, KEYCODE_ESC, 1});
    std::stable_sort(presses.begin(), presses.end(),
                     [](const KeyPress& a, const KeyPress& b) { return a.frame < b.frame; });
    return presses;
}

int recorder_close() {
    if (!recorder_state.active) return 0;
    recorder_state.active = false;
    const std::vector<KeyPress> presses = recorder_session();
    const std::string comment =
        "A session recorded by Mazerec: FRAME KEY [HOLD] per press.\n"
        "Play it again with: mazerec GAME -headless -keys FILE";
    if (key_script_write(recorder_state.path.c_str(), presses, comment) != 0) {
        save_report_failure("key script", shown_text(recorder_state.path, 200).c_str(), errno);
        return 1;
    }
    return 0;
}
