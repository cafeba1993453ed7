// Keyboard, joystick, mouse/trackball and the keyboard LEDs.
//
// Key codes are PC keyboard scan codes (set 1), 0..127, everywhere in the
// program; the backend maps them to its own keys. Joystick codes: 1 left,
// 2 right, 3 up, 4 down, 5-8 buttons A-D, 9 any button, 0 no control.
#pragma once
#include <cstdint>

constexpr int KEY_CODE_COUNT = 128;

// Key codes with a fixed meaning somewhere in the program.
constexpr int KEYCODE_ESC = 1, KEYCODE_TAB = 15, KEYCODE_P = 25, KEYCODE_ENTER = 28, KEYCODE_F3 = 61,
              KEYCODE_BACKSPACE = 14, KEYCODE_F5 = 63, KEYCODE_F6 = 64, KEYCODE_F7 = 65, KEYCODE_F4 = 62,
              KEYCODE_F8 = 66, KEYCODE_F9 = 67, KEYCODE_F10 = 68, KEYCODE_UP = 72, KEYCODE_PGUP = 73,
              KEYCODE_MINUS_PAD = 74, KEYCODE_LEFT = 75, KEYCODE_RIGHT = 77, KEYCODE_PLUS_PAD = 78,
              KEYCODE_DOWN = 80, KEYCODE_PGDN = 81, KEYCODE_F11 = 87, KEYCODE_F12 = 88;

constexpr int JOY_LEFT = 1, JOY_RIGHT = 2, JOY_UP = 3, JOY_DOWN = 4, JOY_BUTTON_A = 5, JOY_BUTTON_B = 6,
              JOY_BUTTON_C = 7, JOY_BUTTON_D = 8, JOY_ANY_BUTTON = 9;

// What the trackball read gives when there is no trackball.
constexpr int TRACKBALL_NONE = 1000000;

// LED state bits, as the backend's LED setting takes them (shifted right by
// three they are the keyboard's set-LED byte).
constexpr int LED_SCROLL_LOCK = 0x08, LED_NUM_LOCK = 0x10, LED_CAPS_LOCK = 0x20;

// The state of the input devices. Reset by platform_init.
struct InputDeviceState {
    // Mouse standing in for the joystick: direction flags, the call counter
    // (directions are worked out on every second poll) and the remembered
    // mouse position.
    int mouse_left = 0, mouse_right = 0, mouse_up = 0, mouse_down = 0;
    int mouse_calls = 0;
    int mouse_ref_x = 160, mouse_ref_y = 120;
    // Trackball wrap counts.
    int wrap_x = 0, wrap_y = 0;
    // Joystick flags and buttons A-D of the last poll.
    int joy_left = 0, joy_right = 0, joy_up = 0, joy_down = 0;
    int joy_buttons[4] = {};
    // Keyboard LEDs (LED_* bits).
    int led_state = 0;
};
extern InputDeviceState input_devices;
void input_devices_state_reset();

int key_down(int code);
// Empties the key buffer and all key flags, then waits for the next key press
// and returns its code.
int key_wait_new();
// Waits until no key is held, then until one is, and returns the highest
// held code.
int key_wait_any();
// Name of a key code ("ESC", "F12", ...; "None" for codes without a name).
const char* key_name(int code);
// The code whose name this is (letter case ignored), or -1.
int key_code_from_name(const char* name);
// Name of a joystick code ("LEFT", "Button A", ...; "None" otherwise).
const char* joy_name(int code);

// Once per frame: work out the mouse directions or poll the joystick.
void controls_poll();
int joy_down(int code);

// Axis 1 (X) or 2 (Y): an unbounded position, 0 where the trackball started;
// TRACKBALL_NONE when the trackball is off.
int trackball_read(int axis);
void trackball_recentre_x();
void trackball_recentre_y();

// LED 0 Num Lock, 1 Caps Lock, 2 Scroll Lock; bit 0 of value lights it.
void led_write(int led, int value);
// Memory write handlers for the board's lamp outputs.
void led0_write(int offset, int data);
void led1_write(int offset, int data);
void led2_write(int offset, int data);
// Gives the LEDs back to the keyboard's own lock state.
void led_release();
