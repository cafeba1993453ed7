// Platform options, the display (emulated screen Bitmap and its presentation
// on the real screen) and the palette pens.
#pragma once
#include <cstdint>

struct Bitmap;
struct PlatformBackend;

// Graphics drivers (`gfx_card`).
constexpr int GFX_CARD_AUTO = 0;     // tweaked mode when the size has one, else VESA 1.x
constexpr int GFX_CARD_VESA1 = 3;    // a window of vesa_width x vesa_height
constexpr int GFX_CARD_VESA2B = 4;   // full screen at the desktop's own mode
constexpr int GFX_CARD_VESA2L = 5;   // full screen with a mode switch

struct PlatformOptions {
    int gfx_card;
    int vesa_width, vesa_height;
    int no_scanlines;
    int no_double;
    int vsync;
    int vector_scale;
    int vga_freq;
    int skip_lines;        // not reset by platform_init
    int tall_224;
    int sound_enabled;
    int joystick_enabled;
    int fm_disabled;       // static initial value, not reset
    int use_mouse;         // static initial value, not reset
    int use_trackball;     // static initial value, not reset
    int sound_card;        // -1 ask, 0 no sound, N device N
    int headless;          // "-headless": no window, scripted keys
};
extern PlatformOptions platform_options;

// Step 1 of platform_init alone: defaults, then the options of argv[1..].
void platform_parse_options(int argc, char** argv);

// Reads the options, picks the backend, opens audio and FM, installs the
// keyboard, joystick and mouse. 0 on success, 1 on failure.
int platform_init(int argc, char** argv);
// 0, or 1 when something of the run could not be finished (a sound file
// that could not be written whole).
int platform_exit();

// The window backend (Allegro) registers itself before platform_init.
void platform_register_window_backend(const PlatformBackend* backend);
const PlatformBackend* platform_window_backend();

enum DisplayMode { DISPLAY_CLOSED = 0, DISPLAY_TWEAKED = 1, DISPLAY_VESA = 2 };

constexpr int VGA_WINDOW_BYTES = 65536;

struct DisplayState {
    Bitmap* screen;         // the emulated screen
    int mode;               // DisplayMode
    int table;              // tweaked table 0..9 (A..J), -1 in VESA modes
    int surface_width;      // the real screen (window) in pixels
    int surface_height;
    int screen_left, screen_top;  // VESA: where the Bitmap's top-left lands
    int lines_shown;              // VESA: Bitmap rows copied per frame
    // What the real screen holds, one pen per byte: in tweaked modes the
    // 64 KB VGA window (rows of the Bitmap's width), in VESA modes
    // surface_width x surface_height.
    uint8_t* video_memory;
    uint8_t** video_rows;   // surface_height row pointers into video_memory
    int next_pen;
    uint8_t palette[256][3];  // 6-bit components, as the hardware holds them
    long frames_presented;
};
extern DisplayState display_state;

// Creates the emulated screen for a width x height display and opens the
// real one; null on failure. `attributes` is accepted and not used.
Bitmap* display_open(int width, int height, int attributes);
void display_close();
// Copies the emulated screen to the real one, serves Page Up/Down and F12.
void display_present();

// Next pen (stepping by 3) set to r, g, b (0..255, kept as 6-bit).
int pen_alloc(int r, int g, int b);
// A pen's colour widened back to 0..255.
void pen_read_rgb(int pen, int* r, int* g, int* b);
// Sets one palette entry directly (6-bit components).
void palette_set_entry(int pen, int r6, int g6, int b6);
