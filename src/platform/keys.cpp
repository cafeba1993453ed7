// Keyboard, joystick, mouse and trackball as the emulator reads them, and the
// keyboard LEDs, over the active backend.
#include "platform/keys.h"
#include "base/log.h"

#include <cstdio>
#include <strings.h>

#include "base/descriptors.h"
#include "base/stop.h"
#include "platform/backend_calls.h"
#include "platform/platform.h"

// Answers the emulator's questions about keys, joystick, mouse, trackball and LEDs by asking the
// active backend and keeping what must last between calls in input_devices. controls_poll has to
// run before joy_down gives fresh directions or joystick buttons, since joy_down reads the flags
// it stored; mouse buttons are instead read live. The trackball position is rebuilt on each read
// from the pointer and stored wrap counts. LED writes gather in led_state and reach the backend
// when a bit changes.
InputDeviceState input_devices;

namespace {

// How long the key waits sleep between two looks at the keyboard.
constexpr int64_t KEY_POLL_US = 5000;

// Indexed by key code, so the order is fixed. Codes 84 to 86 are "None" placeholders that keep F11
// at 87, and the entries after F12 are null pointers, which readers must test for.
constexpr const char* key_names[KEY_CODE_COUNT] = {
    "None",  "ESC",   "1",         "2",          "3",     "4",       "5",          "6",
    "7",     "8",     "9",         "0",          "MINUS", "EQUAL",   "BACKSPACE",  "TAB",
    "Q",     "W",     "E",         "R",          "T",     "Y",       "U",          "I",
    "O",     "P",     "OPENBRACE", "CLOSEBRACE", "ENTER", "CONTROL", "A",          "S",
    "D",     "F",     "G",         "H",          "J",     "K",       "L",          "COLON",
    "QUOTE", "TILDE", "LEFTSHIFT", "NULL",       "Z",     "X",       "C",          "V",
    "B",     "N",     "M",         "COMMA",      "STOP",  "SLASH",   "RIGHTSHIFT", "ASTERISK",
    "ALT",   "SPACE", "CAPSLOCK",  "F1",         "F2",    "F3",      "F4",         "F5",
    "F6",    "F7",    "F8",        "F9",         "F10",   "NUMLOCK", "SCRLOCK",    "HOME",
    "UP",    "PGUP",  "MINUS PAD", "LEFT",       "5 PAD", "RIGHT",   "PLUS PAD",   "END",
    "DOWN",  "PGDN",  "INS",       "DEL",        "None",  "None",    "None",       "F11",
    "F12",
    // 89..127 have no name.
};

constexpr const char* joy_names[] = {"None",     "LEFT",     "RIGHT",    "UP",       "DOWN",
                                     "Button A", "Button B", "Button C", "Button D", "Any Button"};

// Mouse buttons as the backend reports them.
constexpr int MOUSE_LEFT = 1, MOUSE_RIGHT = 2, MOUSE_MIDDLE = 4;

int mouse_buttons() {
    int x, y, b;
    be::mouse_get(&x, &y, &b);
    return b;
}

void mouse_directions() {
    InputDeviceState& s = input_devices;
    // The first of two calls returns here and leaves the previous flags standing, so a direction
    // lasts until the next measurement.
    if (++s.mouse_calls < 2) return;
    s.mouse_calls = 0;
    s.mouse_left = s.mouse_right = s.mouse_up = s.mouse_down = 0;
    int x, y, b;
    be::mouse_get(&x, &y, &b);
    int dx = x - s.mouse_ref_x, dy = y - s.mouse_ref_y;
    if (dx != 0 || dy != 0) {
        // Avoids dividing by zero on purely sideways movement: dx 10 gives ratio 2560, which is
        // right alone.
        if (dy == 0) dy = 1;
        long ratio = long(dx) * 256 / dy;
        if (dy > 0) {
            // The ratio is dx/dy in 256ths, and the limits are slopes of about 0.41 and 2.41, so
            // each diagonal gets about 45 degrees. For example dx 10, dy 10 gives 256: down and
            // right.
            if (ratio < -618)
                s.mouse_left = 1;
            else if (ratio < -106)
                s.mouse_down = s.mouse_left = 1;
            else if (ratio <= 105)
                s.mouse_down = 1;
            else if (ratio <= 617)
                s.mouse_down = s.mouse_right = 1;
            else
                s.mouse_right = 1;
        } else {
            // A negative dy flips the sign of the ratio, so left and right swap: dx -10, dy -10
            // also gives 256, but means up and left.
            if (ratio < -618)
                s.mouse_right = 1;
            else if (ratio < -106)
                s.mouse_up = s.mouse_right = 1;
            else if (ratio <= 105)
                s.mouse_up = 1;
            else if (ratio <= 617)
                s.mouse_up = s.mouse_left = 1;
            else
                s.mouse_left = 1;
        }
    }
    // Recentring makes the next reading a movement from a known point and keeps the pointer from
    // sticking at an edge. The reference must equal the position set here.
    be::mouse_set(160, 120);
    s.mouse_ref_x = 160;
    s.mouse_ref_y = 120;
}

}  // namespace

void input_devices_state_reset() { input_devices = InputDeviceState{}; }

int key_down(int code) {
    if (code < 0 || code >= KEY_CODE_COUNT) return 0;
    return be::key_down(code);
}

int key_wait_new() {
    be::key_clear();
    for (;;) {
        // A request to end the program answers every wait as Esc.
        if (stop_requested()) return KEYCODE_ESC;
        int code = be::key_read();
        // A negative code means nothing was pressed yet; the mask keeps the result within 0..127.
        if (code >= 0) return code & (KEY_CODE_COUNT - 1);
        be::sleep_us(KEY_POLL_US);
    }
}

int key_wait_any() {
    auto highest_held = []() {
        // Scans down from F12, so the highest held code wins and codes above 88 are ignored.
        for (int code = 88; code >= 0; --code)
            if (key_down(code)) return code;
        return -1;
    };
    while (highest_held() >= 0 && !stop_requested()) be::sleep_us(KEY_POLL_US);
    for (;;) {
        // Also catches a stop request that ended the release wait above, even with a key still
        // held.
        if (stop_requested()) return KEYCODE_ESC;
        int code = highest_held();
        if (code >= 0) return code;
        be::sleep_us(KEY_POLL_US);
    }
}

const char* key_name(int code) {
    if (code < 0 || code >= KEY_CODE_COUNT || !key_names[code]) return "None";
    return key_names[code];
}

int key_code_from_name(const char* name) {
    if (!name) return -1;
    // Several table entries are called "None", so the name is settled as code 0 here and skipped
    // in the search.
    if (!strcasecmp(name, "None")) return 0;
    for (int code = 1; code < KEY_CODE_COUNT; ++code)
        if (key_names[code] && strcasecmp(key_names[code], "None") && !strcasecmp(key_names[code], name))
            return code;
    return -1;
}

const char* joy_name(int code) {
    if (code < 0 || code > JOY_ANY_BUTTON) return "None";
    return joy_names[code];
}

void controls_poll() {
    if (platform_options.use_mouse) {
        mouse_directions();
    } else if (platform_options.joystick_enabled) {
        InputDeviceState& s = input_devices;
        be::joy_poll(&s.joy_left, &s.joy_right, &s.joy_up, &s.joy_down, s.joy_buttons);
    }
}

int joy_down(int code) {
    const InputDeviceState& s = input_devices;
    // With the trackball alone the directions read 0, because movement goes through
    // trackball_read. Button D has no mouse counterpart and falls to the default.
    if (platform_options.use_mouse || platform_options.use_trackball) {
        bool mouse_mode = platform_options.use_mouse;
        switch (code) {
        case JOY_LEFT: return mouse_mode ? s.mouse_left : 0;
        case JOY_RIGHT: return mouse_mode ? s.mouse_right : 0;
        case JOY_UP: return mouse_mode ? s.mouse_up : 0;
        case JOY_DOWN: return mouse_mode ? s.mouse_down : 0;
        case JOY_BUTTON_A: return (mouse_buttons() & MOUSE_LEFT) != 0;
        case JOY_BUTTON_B: return (mouse_buttons() & MOUSE_RIGHT) != 0;
        case JOY_BUTTON_C: return (mouse_buttons() & MOUSE_MIDDLE) != 0;
        case JOY_ANY_BUTTON: return (mouse_buttons() & (MOUSE_LEFT | MOUSE_RIGHT | MOUSE_MIDDLE)) != 0;
        default: return 0;
        }
    }
    switch (code) {
    case JOY_LEFT: return s.joy_left != 0;
    case JOY_RIGHT: return s.joy_right != 0;
    case JOY_UP: return s.joy_up != 0;
    case JOY_DOWN: return s.joy_down != 0;
    case JOY_BUTTON_A:
    case JOY_BUTTON_B:
    case JOY_BUTTON_C:
    // Codes 5..8 map to indexes 0..3.
    case JOY_BUTTON_D: return s.joy_buttons[code - JOY_BUTTON_A] != 0;
    case JOY_ANY_BUTTON:
        return (s.joy_buttons[0] | s.joy_buttons[1] | s.joy_buttons[2] | s.joy_buttons[3]) != 0;
    default: return 0;
    }
}

int trackball_read(int axis) {
    if (!platform_options.use_trackball) return TRACKBALL_NONE;
    InputDeviceState& s = input_devices;
    int x, y, b;
    be::mouse_get(&x, &y, &b);
    // Keep the mouse away from the edges of its 0..119 range, counting the
    // wraps, so the position can grow without bound.
    if (x > 100) {
        // Each wrap moves the pointer 80 and the count by one, so the sum is unchanged: x 105
        // becomes 25 with wrap 1, and 25 + 80 - 60 is still 45.
        ++s.wrap_x;
        x -= 80;
        be::mouse_set(x, y);
    } else if (x < 20) {
        --s.wrap_x;
        x += 80;
        be::mouse_set(x, y);
    }
    if (y > 100) {
        ++s.wrap_y;
        y -= 80;
        // x already includes any wrap made above, so this call keeps it.
        be::mouse_set(x, y);
    } else if (y < 20) {
        --s.wrap_y;
        y += 80;
        be::mouse_set(x, y);
    }
    if (axis == 1) return x + 80 * s.wrap_x - 60;
    if (axis == 2) return y + 80 * s.wrap_y - 60;
    return 0;
}

// Count and pointer are reset together, so the X position reads 0 again while Y is passed back
// untouched.
void trackball_recentre_x() {
    input_devices.wrap_x = 0;
    int x, y, b;
    be::mouse_get(&x, &y, &b);
    be::mouse_set(60, y);
}

void trackball_recentre_y() {
    input_devices.wrap_y = 0;
    int x, y, b;
    be::mouse_get(&x, &y, &b);
    be::mouse_set(x, 60);
}

void led_write(int led, int value) {
    static constexpr int led_bits[3] = {LED_NUM_LOCK, LED_CAPS_LOCK, LED_SCROLL_LOCK};
    if (led < 0 || led > 2) return;
    log_printf("LED %d = %4X\n", led, static_cast<unsigned>(value));
    int state = input_devices.led_state;
    if (value & 1)
        state |= led_bits[led];
    else
        state &= ~led_bits[led];
    // Repeated writes of the same value stop here and never reach the backend.
    if (state == input_devices.led_state) return;
    input_devices.led_state = state;
    be::set_leds(state);
}

void led0_write(int, int data) { led_write(0, data); }
void led1_write(int, int data) { led_write(1, data); }
void led2_write(int, int data) { led_write(2, data); }

void led_release() { be::set_leds(-1); }
