// Platform options, the display (emulated screen Bitmap and its presentation
// on the real screen) and the palette pens.
#pragma once
#include <cstdint>

struct Bitmap;
struct PlatformBackend;

// Graphics drivers (`gfx_card`).
constexpr int GFX_CARD_AUTO = 0;    // tweaked mode when the size has one, else VESA 1.x
constexpr int GFX_CARD_VESA1 = 3;   // a window of vesa_width x vesa_height
constexpr int GFX_CARD_VESA2B = 4;  // full screen at the desktop's own mode
constexpr int GFX_CARD_VESA2L = 5;  // full screen with a mode switch

struct PlatformOptions {
    int gfx_card = GFX_CARD_AUTO;
    int vesa_width = 800, vesa_height = 600;
    int no_scanlines = 0;
    int no_double = 0;
    int vsync = 0;
    int vector_scale = 0;
    int vga_freq = 0;
    int skip_lines = 0;  // kept by platform_parse_options
    int tall_224 = 0;
    int sound_enabled = 1;
    int joystick_enabled = 1;
    int fm_disabled = 0;    // kept by platform_parse_options
    int use_mouse = 0;      // kept by platform_parse_options
    int use_trackball = 0;  // kept by platform_parse_options
    int sound_card = -1;    // -1 ask, 0 no sound, N device N
    int headless = 0;       // "-headless": no window, scripted keys
};
extern PlatformOptions platform_options;

// Back to the program start's options.
void platform_options_state_reset();

// Step 1 of platform_init alone: defaults (but the options marked kept keep
// the value an earlier parse gave them), then the options of argv[1..].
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
    Bitmap* screen = nullptr;   // the emulated screen
    int mode = DISPLAY_CLOSED;  // DisplayMode
    int table = 0;              // tweaked table 0..9 (A..J), -1 in VESA modes
    int surface_width = 0;      // the real screen (window) in pixels
    int surface_height = 0;
    int screen_left = 0, screen_top = 0;  // VESA: where the Bitmap's top-left lands
    int lines_shown = 0;                  // VESA: Bitmap rows copied per frame
    // What the real screen holds, one pen per byte: in tweaked modes the
    // 64 KB VGA window (rows of the Bitmap's width), in VESA modes
    // surface_width x surface_height.
    uint8_t* video_memory = nullptr;
    uint8_t** video_rows = nullptr;  // surface_height row pointers into video_memory
    int next_pen = 0;
    uint8_t palette[256][3] = {};  // 6-bit components, as the hardware holds them
    long frames_presented = 0;
};
extern DisplayState display_state;

// Creates the emulated screen for a width x height display and opens the
// real one; null on failure. `attributes` is accepted and not used.
Bitmap* display_open(int width, int height, int attributes);
void display_close();
// Closes the display and returns its record to the program start.
void display_state_reset();
// Copies the emulated screen to the real one, serves Page Up/Down and F12.
void display_present();

// Next pen (stepping by 3) set to r, g, b (0..255, kept as 6-bit).
int pen_alloc(int r, int g, int b);
// A pen's colour widened back to 0..255.
void pen_read_rgb(int pen, int* r, int* g, int* b);
// Sets one palette entry directly (6-bit components).
void palette_set_entry(int pen, int r6, int g6, int b6);
