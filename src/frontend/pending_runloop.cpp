// Temporary weak definitions of what other areas provide to the run loop,
// so the tree links while they are being written. Each goes as soon as the
// real one lands.
#include "frontend/pending_runloop.h"
#include "platform/audio.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "ui/gfx_viewer.h"
#include "ui/menus.h"

__attribute__((weak)) int cpu_run_frames() { return 0; }
__attribute__((weak)) void cpu_request_reset() {}

__attribute__((weak)) int key_wait_any() { return KEYCODE_ENTER; }
__attribute__((weak)) int key_wait_new() { return KEYCODE_ESC; }
__attribute__((weak)) void controls_poll() {}

__attribute__((weak)) void audio_set_master_volume(int) {}
__attribute__((weak)) void audio_update() {}

// Setup menus, credits and the graphics viewer come with their own work;
// until then they show nothing.
__attribute__((weak)) int ui_main_menu() { return 0; }
__attribute__((weak)) void ui_show_credits() {}
__attribute__((weak)) int ui_gfx_viewer() { return 0; }

__attribute__((weak)) Bitmap* display_open(int, int, int) { return nullptr; }
__attribute__((weak)) void display_close() {}
__attribute__((weak)) void display_present() {}
__attribute__((weak)) int pen_alloc(int, int, int) { return 0; }
__attribute__((weak)) void pen_read_rgb(int, int* r, int* g, int* b) { *r = *g = *b = 0; }
__attribute__((weak)) const PlatformBackend* platform_backend() { return nullptr; }
