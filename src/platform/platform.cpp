// Platform options, start-up and shutdown of the platform layer, and the
// display: opening it (tweaked or VESA), presenting frames, the palette pens.
#include "platform/platform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "base/bitmap.h"
#include "base/descriptors.h"
#include "base/stop.h"
#include "platform/audio.h"
#include "platform/backend.h"
#include "platform/backend_calls.h"
#include "platform/headless/headless.h"
#include "platform/headless/recorder.h"
#include "platform/keys.h"
#include "platform/snapshot.h"
#include "platform/vga.h"
#include "platform/video/video_out.h"

PlatformOptions platform_options;
DisplayState display_state;

namespace {

const PlatformBackend* active_backend = nullptr;
const PlatformBackend* window_backend = nullptr;

// Row pointers of the part of the real screen that display_present writes,
// each starting at column screen_left (VESA modes); what the backend blits.
uint8_t** blit_rows = nullptr;
int blit_width = 0, blit_height = 0;
// Set when a pen's colour changes and at a mode switch: the next frame
// shows the whole screen, so the parts the copy never writes (borders, scan
// lines) take the colour of pen 0 as they would on the card.
bool whole_screen_due = true;

struct ResolutionOption {
    const char* name;
    int width, height;
};
constexpr ResolutionOption resolutions[] = {
    {"-224x288", 224, 288}, {"-224", 224, 288},     {"-320x240", 320, 240}, {"-320", 320, 240},
    {"-512x384", 512, 384}, {"-512", 512, 384},     {"-640x480", 640, 480}, {"-640x400", 640, 400},
    {"-640", 640, 480},     {"-800x600", 800, 600}, {"-800", 800, 600},     {"-1024x768", 1024, 768},
    {"-1024", 1024, 768},
};

// The leading digits of a signed decimal number; none give 0.
int parse_int(const char* text) {
    long v = 0;
    int sign = 1;
    const char* p = text;
    if (*p == '-' || *p == '+') {
        if (*p == '-') sign = -1;
        ++p;
    }
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p - '0');
        if (v > 100000000L) v = 100000000L;  // far beyond any sensible value
        ++p;
    }
    return static_cast<int>(sign * v);
}

void free_video_memory() {
    std::free(display_state.video_memory);
    std::free(display_state.video_rows);
    std::free(blit_rows);
    display_state.video_memory = nullptr;
    display_state.video_rows = nullptr;
    blit_rows = nullptr;
    blit_width = blit_height = 0;
}

// Video memory of `bytes` bytes seen as `rows` rows of `stride` bytes.
bool alloc_video_memory(size_t bytes, int stride, int rows) {
    display_state.video_memory = static_cast<uint8_t*>(std::calloc(bytes, 1));
    display_state.video_rows = static_cast<uint8_t**>(std::calloc(rows, sizeof(uint8_t*)));
    blit_rows = static_cast<uint8_t**>(std::calloc(rows, sizeof(uint8_t*)));
    if (!display_state.video_memory || !display_state.video_rows || !blit_rows) {
        free_video_memory();
        return false;
    }
    for (int y = 0; y < rows; ++y)
        display_state.video_rows[y] = display_state.video_memory + size_t(y) * stride;
    return true;
}

// Copies n source pixels (n a multiple of 4), 32 bits at a time.
inline void copy_row(uint8_t* dst, const uint8_t* src, int n) { std::memcpy(dst, src, size_t(n)); }

// Writes n source pixels (n a multiple of 4) doubled: p0 p0 p1 p1 ...;
// sixteen at a time where the vector unit has byte interleaving, the rest
// four at a time, each 16-bit pair of source pixels becoming one 32-bit word.
inline void double_row(uint8_t* dst, const uint8_t* src, int n) {
    int i = 0;
#ifdef __SSE2__
    for (; i + 16 <= n; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i), _mm_unpacklo_epi8(v, v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i + 16), _mm_unpackhi_epi8(v, v));
    }
#endif
    for (; i < n; i += 4) {
        uint32_t a = src[i], b = src[i + 1], c = src[i + 2], d = src[i + 3];
        uint32_t w0 = a | (a << 8) | (b << 16) | (b << 24);
        uint32_t w1 = c | (c << 8) | (d << 16) | (d << 24);
        std::memcpy(dst + 2 * i, &w0, 4);
        std::memcpy(dst + 2 * i + 4, &w1, 4);
    }
}

}  // namespace

void platform_set_backend(const PlatformBackend* backend) { active_backend = backend; }
const PlatformBackend* platform_backend() { return active_backend; }

void platform_register_window_backend(const PlatformBackend* backend) { window_backend = backend; }
const PlatformBackend* platform_window_backend() { return window_backend; }

void platform_options_state_reset() { platform_options = PlatformOptions{}; }

void platform_parse_options(int argc, char** argv) {
    PlatformOptions& o = platform_options;
    const PlatformOptions kept = o;
    o = PlatformOptions{};
    o.skip_lines = kept.skip_lines;
    o.fm_disabled = kept.fm_disabled;
    o.use_mouse = kept.use_mouse;
    o.use_trackball = kept.use_trackball;
    display_state.next_pen = 0;

    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!a) continue;
        // The value of an option that takes one: the next argument, skipped.
        auto value = [&]() {
            if (i + 1 < argc && argv[i + 1]) return parse_int(argv[++i]);
            return 0;
        };
        if (!std::strcmp(a, "-vesa")) {
            o.gfx_card = GFX_CARD_VESA1;
            continue;
        }
        if (!std::strcmp(a, "-vesa2b")) {
            o.gfx_card = GFX_CARD_VESA2B;
            continue;
        }
        if (!std::strcmp(a, "-vesa2l")) {
            o.gfx_card = GFX_CARD_VESA2L;
            continue;
        }
        if (!std::strcmp(a, "-skiplines")) {
            o.skip_lines = value();
            continue;
        }
        bool resolution = false;
        for (const ResolutionOption& r : resolutions) {
            if (std::strcmp(a, r.name)) continue;
            if (r.width == 224) {
                o.tall_224 = 1;
            } else {
                if (o.gfx_card == GFX_CARD_AUTO) o.gfx_card = GFX_CARD_VESA1;
                o.vesa_width = r.width;
                o.vesa_height = r.height;
            }
            resolution = true;
            break;
        }
        if (resolution) continue;
        if (!std::strcmp(a, "-noscanlines")) {
            o.no_scanlines = 1;
            continue;
        }
        if (!std::strcmp(a, "-nodouble")) {
            o.no_double = 1;
            continue;
        }
        if (!std::strcmp(a, "-vsync")) {
            o.vsync = 1;
            continue;
        }
        if (!std::strcmp(a, "-vg")) {
            o.vector_scale = 1;
            continue;
        }
        if (!std::strcmp(a, "-soundcard")) {
            o.sound_card = value();
            continue;
        }
        if (!std::strcmp(a, "-vgafreq")) {
            o.vga_freq = std::clamp(value(), 0, 3);
            continue;
        }
        if (!std::strcmp(a, "-nojoy")) {
            o.joystick_enabled = 0;
            continue;
        }
        if (!std::strcmp(a, "-nofm")) {
            o.fm_disabled = 1;
            continue;
        }
        if (!std::strcmp(a, "-mouse")) {
            o.use_mouse = 1;
            o.joystick_enabled = 0;
            continue;
        }
        if (!std::strcmp(a, "-trak")) {
            o.use_mouse = 0;
            o.joystick_enabled = 1;
            o.use_trackball = 1;
            continue;
        }
        if (!std::strcmp(a, "-headless")) {
            o.headless = 1;
            continue;
        }
    }
}

int platform_init(int argc, char** argv) {
    platform_parse_options(argc, argv);
    if (headless_parse_options(argc, argv)) return 1;
    if (video_parse_options(argc, argv)) return 1;
    if (recorder_parse_options(argc, argv)) return 1;

    // The backend: the headless one when asked for, else the window.
    const PlatformBackend* backend = platform_options.headless ? &headless_backend : window_backend;
    if (!backend) {
        std::printf("No display available (use -headless to run without one)\n");
        return 1;
    }
    backend = recorder_wrap(backend);  // -record: the session's keys are written down
    platform_set_backend(backend);
    if (backend->install && backend->install() != 0) {
        std::printf("%s\n", be::last_error());
        platform_set_backend(nullptr);
        return 1;
    }

    // Audio and the FM chip.
    if (audio_open_from_options(platform_options.sound_card, argc, argv, &platform_options.fm_disabled)) {
        if (backend->shutdown) backend->shutdown();
        platform_set_backend(nullptr);
        return 1;
    }
    // Allegro takes SIGINT and SIGTERM for itself when it starts: ours again.
    stop_signals_reclaim();
    platform_options.sound_enabled = audio_sound_enabled();

    // Keyboard LEDs all off; from now on the lamps drive them.
    input_devices_state_reset();
    be::set_leds(0);

    if (platform_options.joystick_enabled) {
        if (!backend->joy_install || backend->joy_install() != 0) platform_options.joystick_enabled = 0;
    }
    if (platform_options.use_mouse || platform_options.use_trackball) {
        if (!backend->mouse_install || backend->mouse_install() != 0) {
            platform_options.use_mouse = 0;
            platform_options.use_trackball = 0;
        } else if (platform_options.use_mouse) {
            be::mouse_speed(0, 0);
            be::mouse_set(160, 120);
            input_devices.mouse_ref_x = 160;
            input_devices.mouse_ref_y = 120;
        }
    }
    return 0;
}

int platform_exit() {
    // A sound file or a video that could not be written whole is a failed run.
    int failed = video_close();
    if (platform_options.sound_enabled && audio_close() != 0) failed = 1;
    if (recorder_close() != 0) failed = 1;
    platform_options.sound_enabled = 0;
    led_release();
    const PlatformBackend* backend = platform_backend();
    if (display_state.mode != DISPLAY_CLOSED) display_close();
    if (backend && backend->shutdown) backend->shutdown();
    platform_set_backend(nullptr);
    return failed != 0 ? 1 : 0;
}

namespace {

// The video memory behind a surface the backend has just opened; without
// memory for it the surface is closed again.
bool back_surface(const PlatformBackend* b, size_t bytes, int stride, int rows) {
    if (alloc_video_memory(bytes, stride, rows)) return true;
    if (b->display_close) b->display_close();
    return false;
}

// Tweaked mode: a screen of exactly the Bitmap's size, w x h.
bool open_tweaked(int w, int h) {
    const PlatformOptions& o = platform_options;
    DisplayState& d = display_state;
    const PlatformBackend* b = platform_backend();
    if (!b || !b->display_open || b->display_open(w, h, false) != 0) {
        // The mode switch failed; say why when the backend knows.
        if (b && *be::last_error()) std::printf("%s\n", be::last_error());
        return false;
    }
    if (!back_surface(b, VGA_WINDOW_BYTES, w, h)) return false;
    vga_reset();
    d.table = vga_choose_table(w, h, o.no_scanlines, o.tall_224, o.vsync, o.vga_freq);
    vga_program_tweaked(d.table, o.vga_freq, o.tall_224);
    d.mode = DISPLAY_TWEAKED;
    d.surface_width = w;
    d.surface_height = h;
    d.screen_left = d.screen_top = 0;
    d.lines_shown = h;
    for (int y = 0; y < h; ++y) blit_rows[y] = d.video_rows[y];
    blit_width = w;
    blit_height = h;
    return true;
}

// VESA modes: the Bitmap of w x h, doubled when it fits twice, centred on a
// screen of vesa_width x vesa_height.
bool open_vesa(int w, int h) {
    PlatformOptions& o = platform_options;
    DisplayState& d = display_state;
    const PlatformBackend* b = platform_backend();
    const int W = o.vesa_width, H = o.vesa_height;
    const bool opened =
        b && b->display_open && W > 0 && H > 0 && b->display_open(W, H, o.gfx_card != GFX_CARD_VESA1) == 0;
    if (!opened) {
        std::printf("%dx%d not possible\n", W, H);
        std::printf("%s\n", be::last_error());
        return false;
    }
    if (!back_surface(b, size_t(W) * H, W, H)) return false;
    int top, left, lines;
    if (w > W / 2 || o.no_double) {
        o.no_double = 1;
        top = (H - h) / 2;
        left = (W - w) / 2;
        lines = std::min(h, H);
    } else {
        top = (H - 2 * h) / 2;
        left = (W - 2 * w) / 2;
        lines = std::min(h, H / 2);
    }
    left = left / 4 * 4;
    if (top < 0) top = 0;
    if (left < 0) left = 0;
    if (lines + o.skip_lines > h) o.skip_lines = h - lines;
    if (o.skip_lines < 0) o.skip_lines = 0;
    d.mode = DISPLAY_VESA;
    d.table = -1;
    d.surface_width = W;
    d.surface_height = H;
    d.screen_left = left;
    d.screen_top = top;
    d.lines_shown = lines;
    // The part of the screen the copy writes, kept inside the screen.
    int cols = o.no_double ? w : 2 * w;
    blit_width = std::min(cols, W - left) / 4 * 4;
    int rows = o.no_double ? lines : (o.no_scanlines ? 2 * lines : 2 * lines - 1);
    blit_height = std::max(0, std::min(rows, H - top));
    for (int y = 0; y < blit_height; ++y) blit_rows[y] = d.video_rows[top + y] + left;
    return true;
}

}  // namespace

Bitmap* display_open(int width, int height, int /*attributes*/) {
    PlatformOptions& o = platform_options;
    DisplayState& d = display_state;
    if (d.mode != DISPLAY_CLOSED) display_close();

    if (o.vector_scale && width > 0 && height > 0) {
        double sw = o.vesa_width, sh = o.vesa_height;
        double scale = (machine.view_flags & VIEW_TRANSPOSE) ? std::min(sw / height, sh / width)
                                                             : std::min(sw / width, sh / height);
        width = static_cast<int>(width * scale) / 4 * 4;
        height = static_cast<int>(height * scale) / 4 * 4;
    }

    Bitmap* screen = bitmap_alloc(width, height);
    if (!screen) return nullptr;
    const int w = screen->width, h = screen->height;

    if (o.gfx_card == GFX_CARD_AUTO && !vga_size_is_tweaked(w, h)) o.gfx_card = GFX_CARD_VESA1;
    const bool opened = o.gfx_card == GFX_CARD_AUTO ? open_tweaked(w, h) : open_vesa(w, h);
    if (!opened) {
        bitmap_release(screen);
        return nullptr;
    }
    d.screen = screen;
    whole_screen_due = true;

    if (o.use_trackball) {
        be::mouse_speed(0, 0);
        be::mouse_range(0, 0, 119, 119);
        be::mouse_set(60, 60);
    }
    return screen;
}

void display_close() {
    DisplayState& d = display_state;
    if (d.mode == DISPLAY_CLOSED) return;
    const PlatformBackend* b = platform_backend();
    if (b && b->display_close) b->display_close();
    free_video_memory();
    bitmap_release(d.screen);
    d.screen = nullptr;
    d.mode = DISPLAY_CLOSED;
    d.table = -1;
}

void display_state_reset() {
    display_close();
    display_state = DisplayState{};
}

void display_present() {
    DisplayState& d = display_state;
    PlatformOptions& o = platform_options;
    if (d.mode == DISPLAY_CLOSED || !d.screen) return;
    const PlatformBackend* b = platform_backend();
    if (o.vsync) be::wait_retrace();

    const Bitmap* s = d.screen;
    const int w = s->width, h = s->height;
    if (d.mode == DISPLAY_TWEAKED) {
        copy_row(d.video_memory, s->pixels, w * h);
    } else {
        // Source columns that fit on the screen, in groups of four.
        const int W = d.surface_width, H = d.surface_height;
        const int room = W - d.screen_left;
        const int n = std::min(w, o.no_double ? room : room / 2) / 4 * 4;
        int y = d.screen_top;
        int r = o.skip_lines < 0 ? 0 : o.skip_lines;
        for (int i = 0; i < d.lines_shown && r < h && y < H; ++i, ++r) {
            const uint8_t* src = s->rows[r];
            uint8_t* dst = d.video_rows[y] + d.screen_left;
            if (o.no_double) {
                copy_row(dst, src, n);
                y += 1;
            } else {
                double_row(dst, src, n);
                if (o.no_scanlines && y + 1 < H) copy_row(d.video_rows[y + 1] + d.screen_left, dst, 2 * n);
                y += 2;
            }
        }
    }
    if (b && b->display_blit) {
        if (d.mode == DISPLAY_VESA && whole_screen_due)
            b->display_blit(d.video_rows, d.surface_width, d.surface_height, 0, 0);
        else if (blit_height > 0 && blit_width > 0)
            b->display_blit(blit_rows, blit_width, blit_height, d.screen_left, d.screen_top);
    }
    whole_screen_due = false;
    if (b && b->display_flush) b->display_flush();
    ++d.frames_presented;
    if (video_options.kind != VIDEO_NONE) video_take_picture(s, d.palette);

    if (d.mode == DISPLAY_VESA) {
        if (key_down(KEYCODE_PGDN) && o.skip_lines + d.lines_shown < h) ++o.skip_lines;
        if (key_down(KEYCODE_PGUP) && o.skip_lines > 0) --o.skip_lines;
    }
    if (key_down(KEYCODE_F12)) snapshot_save();
}

void palette_set_entry(int pen, int r6, int g6, int b6) {
    pen &= 255;
    display_state.palette[pen][0] = static_cast<uint8_t>(r6 & 63);
    display_state.palette[pen][1] = static_cast<uint8_t>(g6 & 63);
    display_state.palette[pen][2] = static_cast<uint8_t>(b6 & 63);
    whole_screen_due = true;
    be::palette_set(pen, r6 & 63, g6 & 63, b6 & 63);
}

int pen_alloc(int r, int g, int b) {
    int pen = display_state.next_pen & 255;
    palette_set_entry(pen, std::clamp(r, 0, 255) / 4, std::clamp(g, 0, 255) / 4, std::clamp(b, 0, 255) / 4);
    display_state.next_pen = (pen + 3) % 256;
    return pen;
}

void pen_read_rgb(int pen, int* r, int* g, int* b) {
    const uint8_t* c = display_state.palette[pen & 255];
    if (r) *r = (c[0] * 4) | (c[0] / 16);
    if (g) *g = (c[1] * 4) | (c[1] / 16);
    if (b) *b = (c[2] * 4) | (c[2] / 16);
}
