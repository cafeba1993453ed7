// The Allegro 4 backend in a window of the X display.
//
// The emulated screen arrives as rows of 8-bit pens; they are turned into
// the window's own pixel format through a 256-entry table kept up to date
// with the palette, so the window shows exactly the colours a pen reads back
// as (each 6-bit component c widened to (c * 4) | (c / 16)).
//
// Drivers: the automatic tweaked mode and "-vesa" open a window
// (GFX_AUTODETECT_WINDOWED); "-vesa2b" covers the whole screen in the
// desktop's own mode (GFX_XWINDOWS_FULLSCREEN); "-vesa2l" switches the
// display mode for full screen (GFX_AUTODETECT_FULLSCREEN).
#include "platform/allegro/allegro_backend.h"

#include <allegro.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/descriptors.h"
#include "base/stop.h"
#include "platform/backend.h"
#include "platform/platform.h"

namespace {

// Allegro's keys for each PC scan code (a key and its keypad twin).
struct ScanMap {
    int scan;
    int key1, key2;
};
constexpr ScanMap scan_map[] = {
    {1, KEY_ESC, 0},
    {2, KEY_1, 0},
    {3, KEY_2, 0},
    {4, KEY_3, 0},
    {5, KEY_4, 0},
    {6, KEY_5, 0},
    {7, KEY_6, 0},
    {8, KEY_7, 0},
    {9, KEY_8, 0},
    {10, KEY_9, 0},
    {11, KEY_0, 0},
    {12, KEY_MINUS, 0},
    {13, KEY_EQUALS, 0},
    {14, KEY_BACKSPACE, 0},
    {15, KEY_TAB, 0},
    {16, KEY_Q, 0},
    {17, KEY_W, 0},
    {18, KEY_E, 0},
    {19, KEY_R, 0},
    {20, KEY_T, 0},
    {21, KEY_Y, 0},
    {22, KEY_U, 0},
    {23, KEY_I, 0},
    {24, KEY_O, 0},
    {25, KEY_P, 0},
    {26, KEY_OPENBRACE, 0},
    {27, KEY_CLOSEBRACE, 0},
    {28, KEY_ENTER, KEY_ENTER_PAD},
    {29, KEY_LCONTROL, KEY_RCONTROL},
    {30, KEY_A, 0},
    {31, KEY_S, 0},
    {32, KEY_D, 0},
    {33, KEY_F, 0},
    {34, KEY_G, 0},
    {35, KEY_H, 0},
    {36, KEY_J, 0},
    {37, KEY_K, 0},
    {38, KEY_L, 0},
    {39, KEY_COLON, 0},
    {40, KEY_QUOTE, 0},
    {41, KEY_TILDE, 0},
    {42, KEY_LSHIFT, 0},
    {43, KEY_BACKSLASH, KEY_BACKSLASH2},
    {44, KEY_Z, 0},
    {45, KEY_X, 0},
    {46, KEY_C, 0},
    {47, KEY_V, 0},
    {48, KEY_B, 0},
    {49, KEY_N, 0},
    {50, KEY_M, 0},
    {51, KEY_COMMA, 0},
    {52, KEY_STOP, 0},
    {53, KEY_SLASH, KEY_SLASH_PAD},
    {54, KEY_RSHIFT, 0},
    {55, KEY_ASTERISK, 0},
    {56, KEY_ALT, KEY_ALTGR},
    {57, KEY_SPACE, 0},
    {58, KEY_CAPSLOCK, 0},
    {59, KEY_F1, 0},
    {60, KEY_F2, 0},
    {61, KEY_F3, 0},
    {62, KEY_F4, 0},
    {63, KEY_F5, 0},
    {64, KEY_F6, 0},
    {65, KEY_F7, 0},
    {66, KEY_F8, 0},
    {67, KEY_F9, 0},
    {68, KEY_F10, 0},
    {69, KEY_NUMLOCK, 0},
    {70, KEY_SCRLOCK, 0},
    {71, KEY_HOME, KEY_7_PAD},
    {72, KEY_UP, KEY_8_PAD},
    {73, KEY_PGUP, KEY_9_PAD},
    {74, KEY_MINUS_PAD, 0},
    {75, KEY_LEFT, KEY_4_PAD},
    {76, KEY_5_PAD, 0},
    {77, KEY_RIGHT, KEY_6_PAD},
    {78, KEY_PLUS_PAD, 0},
    {79, KEY_END, KEY_1_PAD},
    {80, KEY_DOWN, KEY_2_PAD},
    {81, KEY_PGDN, KEY_3_PAD},
    {82, KEY_INSERT, KEY_0_PAD},
    {83, KEY_DEL, KEY_DEL_PAD},
    {87, KEY_F11, 0},
    {88, KEY_F12, 0},
};

struct AllegroState {
    bool installed;
    bool display_open;
    bool joystick;
    bool mouse;
    int depth;
    BITMAP* frame;              // what the window shows, in its pixel format
    uint32_t pen_color[256];    // pen -> pixel value
    uint8_t palette[256][3];    // 6-bit
    int16_t scan_keys[128][2];  // scan code -> Allegro keys
    int8_t allegro_to_scan[KEY_MAX];
};
AllegroState al;

// The text of the last failure, as the platform layer prints it.
char error_text[ALLEGRO_ERROR_SIZE + 64];

void set_error(const char* fallback) {
    const char* why = allegro_error[0] ? allegro_error : fallback;
    std::snprintf(error_text, sizeof error_text, "%s", why);
}

int64_t now_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The window's close button ends the program at any moment (in play, paused,
// in a menu, at a start screen) as Esc from play would: it only asks, and
// the run loop and every key wait wind down (base/stop.h).
void on_close_button() { stop_request(); }
END_OF_FUNCTION(on_close_button)

int widen(int c6) { return (c6 * 4) | (c6 / 16); }

void refresh_pen(int pen) {
    if (!al.display_open) return;
    al.pen_color[pen] = static_cast<uint32_t>(makecol_depth(
        al.depth, widen(al.palette[pen][0]), widen(al.palette[pen][1]), widen(al.palette[pen][2])));
}

int a_install() {
    if (al.installed) return 0;
    // The live audio device may have brought Allegro up already.
    error_text[0] = 0;
    allegro_error[0] = 0;
    if (!system_driver && allegro_init() != 0) {
        set_error(std::getenv("DISPLAY") ? "Cannot connect to the X display"
                                         : "No X display (DISPLAY is not set)");
        return 1;
    }
    if (install_timer() != 0 || install_keyboard() != 0) {
        set_error("Cannot install the keyboard");
        allegro_exit();
        return 1;
    }
    std::memset(al.scan_keys, 0, sizeof al.scan_keys);
    std::memset(al.allegro_to_scan, 0, sizeof al.allegro_to_scan);
    for (const ScanMap& m : scan_map) {
        al.scan_keys[m.scan][0] = static_cast<int16_t>(m.key1);
        al.scan_keys[m.scan][1] = static_cast<int16_t>(m.key2);
        al.allegro_to_scan[m.key1] = static_cast<int8_t>(m.scan);
        if (m.key2) al.allegro_to_scan[m.key2] = static_cast<int8_t>(m.scan);
    }
    LOCK_FUNCTION(on_close_button);
    // "Mazerec - " and the game's title.
    char title[160] = "Mazerec";
    if (machine.game && machine.game->title)
        std::snprintf(title, sizeof title, "Mazerec - %s", machine.game->title);
    set_window_title(title);
    set_close_button_callback(on_close_button);
    al.installed = true;
    return 0;
}

void a_display_close();

void a_shutdown() {
    if (!al.installed) return;
    a_display_close();
    if (al.joystick) remove_joystick();
    if (al.mouse) remove_mouse();
    al.joystick = al.mouse = false;
    allegro_exit();
    al.installed = false;
}

int a_display_open(int width, int height, bool fullscreen) {
    if (!al.installed) return 1;
    int driver = GFX_AUTODETECT_WINDOWED;
    if (fullscreen)
        driver = platform_options.gfx_card == GFX_CARD_VESA2B ? GFX_XWINDOWS_FULLSCREEN
                                                              : GFX_AUTODETECT_FULLSCREEN;
    // The pixel formats the pen table can fill, best first.
    const int desktop = desktop_color_depth();
    const int depths[] = {32, desktop, 24, 16, 15};
    bool ok = false;
    for (int depth : depths) {
        if (depth != 32 && depth != 24 && depth != 16 && depth != 15) continue;
        set_color_depth(depth);
        if (set_gfx_mode(driver, width, height, 0, 0) == 0) {
            al.depth = depth;
            ok = true;
            break;
        }
    }
    if (!ok) {
        set_error("No graphics mode of that size");
        return 1;
    }
    al.frame = create_bitmap(width, height);
    if (!al.frame) {
        set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
        set_error("Out of memory for the screen");
        return 1;
    }
    clear_to_color(al.frame, makecol(0, 0, 0));
    clear_to_color(screen, makecol(0, 0, 0));
    al.display_open = true;
    for (int pen = 0; pen < 256; ++pen) refresh_pen(pen);
    if (al.mouse) show_mouse(nullptr);
    return 0;
}

void a_display_close() {
    if (!al.display_open) return;
    destroy_bitmap(al.frame);
    al.frame = nullptr;
    set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
    al.display_open = false;
}

template <typename Pixel>
void convert_rows(uint8_t* const* rows, int width, int height, int x, int y) {
    const uint32_t* lut = al.pen_color;
    for (int r = 0; r < height; ++r) {
        const uint8_t* src = rows[r];
        Pixel* dst = reinterpret_cast<Pixel*>(al.frame->line[y + r]) + x;
        for (int i = 0; i < width; ++i) dst[i] = static_cast<Pixel>(lut[src[i]]);
    }
}

void convert_rows24(uint8_t* const* rows, int width, int height, int x, int y) {
    const uint32_t* lut = al.pen_color;
    for (int r = 0; r < height; ++r) {
        const uint8_t* src = rows[r];
        uint8_t* dst = al.frame->line[y + r] + 3 * x;
        for (int i = 0; i < width; ++i) {
            uint32_t c = lut[src[i]];
            dst[3 * i] = static_cast<uint8_t>(c);
            dst[3 * i + 1] = static_cast<uint8_t>(c >> 8);
            dst[3 * i + 2] = static_cast<uint8_t>(c >> 16);
        }
    }
}

void a_display_blit(uint8_t* const* rows, int width, int height, int x, int y) {
    if (!al.display_open || !rows) return;
    if (x < 0 || y < 0) return;
    if (x + width > al.frame->w) width = al.frame->w - x;
    if (y + height > al.frame->h) height = al.frame->h - y;
    if (width <= 0 || height <= 0) return;
    switch (al.depth) {
    case 32: convert_rows<uint32_t>(rows, width, height, x, y); break;
    case 24: convert_rows24(rows, width, height, x, y); break;
    default: convert_rows<uint16_t>(rows, width, height, x, y); break;
    }
    blit(al.frame, screen, x, y, x, y, width, height);
}

void a_display_flush() {}

// The X display has no retrace to wait for, and Allegro's stand-in for
// one lets frames through at barely 36 a second. So the wait is for the
// next tick of a 60 Hz clock, which is what a 60 Hz monitor's retrace gives.
void a_wait_retrace() {
    if (!al.display_open) return;
    constexpr int64_t period = 1000000000 / 60;
    int64_t next = (now_ns() / period + 1) * period;
    timespec ts{static_cast<time_t>(next / 1000000000), static_cast<long>(next % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
    }
}

void a_palette_set(int pen, int r6, int g6, int b6) {
    pen &= 255;
    al.palette[pen][0] = static_cast<uint8_t>(r6 & 63);
    al.palette[pen][1] = static_cast<uint8_t>(g6 & 63);
    al.palette[pen][2] = static_cast<uint8_t>(b6 & 63);
    refresh_pen(pen);
}

int a_key_down(int code) {
    if (!al.installed || code < 0 || code >= 128) return 0;
    int k1 = al.scan_keys[code][0], k2 = al.scan_keys[code][1];
    return (k1 && key[k1]) || (k2 && key[k2]);
}

int a_key_read() {
    if (!al.installed) return -1;
    while (keypressed()) {
        int k = readkey() >> 8;
        if (k > 0 && k < KEY_MAX && al.allegro_to_scan[k]) return al.allegro_to_scan[k];
    }
    return -1;
}

void a_key_clear() {
    if (!al.installed) return;
    clear_keybuf();
    for (int k = 0; k < KEY_MAX; ++k) key[k] = 0;
}

void a_set_leds(int state) {
    if (!al.installed) return;
    // Our LED bits (08h Scroll, 10h Num, 20h Caps) sit five places below
    // Allegro's lock flags.
    set_leds(state < 0 ? -1 : ((state & 0x38) << 5));
}

int a_joy_install() {
    if (!al.installed) return 1;
    if (install_joystick(JOY_TYPE_AUTODETECT) != 0) return 1;
    if (num_joysticks < 1) {
        remove_joystick();
        return 1;
    }
    al.joystick = true;
    return 0;
}

void a_joy_poll(int* left, int* right, int* up, int* down, int buttons[4]) {
    if (!al.joystick) return;
    poll_joystick();
    const JOYSTICK_INFO& j = joy[0];
    if (j.num_sticks > 0) {
        const JOYSTICK_STICK_INFO& s = j.stick[0];
        if (s.num_axis > 0) {
            *left = s.axis[0].d1;
            *right = s.axis[0].d2;
        }
        if (s.num_axis > 1) {
            *up = s.axis[1].d1;
            *down = s.axis[1].d2;
        }
    }
    // Buttons C and D are the joystick's third and fourth buttons.
    for (int i = 0; i < 4 && i < j.num_buttons; ++i) buttons[i] = j.button[i].b;
}

int a_mouse_install() {
    if (!al.installed) return 1;
    if (install_mouse() < 0) return 1;
    al.mouse = true;
    return 0;
}

void a_mouse_get(int* x, int* y, int* buttons) {
    if (!al.mouse) return;
    *x = mouse_x;
    *y = mouse_y;
    *buttons = mouse_b;
}

void a_mouse_set(int x, int y) {
    if (al.mouse) position_mouse(x, y);
}

void a_mouse_range(int x1, int y1, int x2, int y2) {
    if (al.mouse) set_mouse_range(x1, y1, x2, y2);
}

void a_mouse_speed(int xs, int ys) {
    if (al.mouse) set_mouse_speed(xs, ys);
}

uint64_t a_clock_ticks() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1193180u + uint64_t(ts.tv_nsec) * 1193180u / 1000000000u;
}

void a_sleep_us(int64_t us) {
    if (us <= 0) return;
    timespec ts{static_cast<time_t>(us / 1000000), static_cast<long>((us % 1000000) * 1000)};
    while (nanosleep(&ts, &ts) != 0) {
    }
}

// Snapshots through Allegro's PCX writer: the screen is copied into a memory
// bitmap and encoded into memory through a packfile of our own; the platform
// layer writes the bytes whole.
namespace pcx_memory {
std::vector<uint8_t>* sink(void* userdata) { return static_cast<std::vector<uint8_t>*>(userdata); }
int close(void*) { return 0; }
int getc(void*) { return EOF; }
int ungetc(int, void*) { return EOF; }
long fread(void*, long, void*) { return 0; }
int putc(int c, void* u) {
    sink(u)->push_back(static_cast<uint8_t>(c));
    return c & 0xff;
}
long fwrite(const void* p, long n, void* u) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    if (n > 0) sink(u)->insert(sink(u)->end(), b, b + n);
    return n;
}
int fseek(void*, int) { return -1; }
int feof(void*) { return 0; }
int ferror(void*) { return 0; }
const PACKFILE_VTABLE vtable = {close, getc, ungetc, fread, putc, fwrite, fseek, feof, ferror};
}  // namespace pcx_memory

int a_encode_pcx(std::vector<uint8_t>* out, uint8_t* const* rows, int width, int height,
                 const uint8_t (*palette6)[3]) {
    BITMAP* bmp = create_bitmap_ex(8, width, height);
    if (!bmp) return 1;
    for (int y = 0; y < height; y++) std::memcpy(bmp->line[y], rows[y], static_cast<size_t>(width));
    PALETTE pal;
    for (int i = 0; i < 256; i++) {
        pal[i].r = palette6[i][0] & 63;
        pal[i].g = palette6[i][1] & 63;
        pal[i].b = palette6[i][2] & 63;
        pal[i].filler = 0;
    }
    out->clear();
    PACKFILE* f = pack_fopen_vtable(&pcx_memory::vtable, out);
    int failed = 1;
    if (f) {
        failed = save_pcx_pf(f, bmp, pal);
        pack_fclose(f);
    }
    destroy_bitmap(bmp);
    return failed != 0 || out->empty() ? 1 : 0;
}

}  // namespace

const PlatformBackend allegro_backend = {
    "allegro",       a_install,      a_shutdown,    a_display_open,  a_display_close, a_display_blit,
    a_display_flush, a_wait_retrace, a_palette_set, a_key_down,      a_key_read,      a_key_clear,
    a_set_leds,      a_joy_install,  a_joy_poll,    a_mouse_install, a_mouse_get,     a_mouse_set,
    nullptr,  // audio: the live device is registered with the mixer
    nullptr,         nullptr,        nullptr,       a_clock_ticks,   a_sleep_us,      nullptr,
    error_text,      a_mouse_range,  a_mouse_speed, a_encode_pcx,
};

void allegro_audio_register();

void allegro_register() {
    platform_register_window_backend(&allegro_backend);
    allegro_audio_register();
}
