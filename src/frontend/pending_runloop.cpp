// Temporary weak definitions of what other areas provide to the run loop,
// so the tree links while they are being written. Each goes as soon as the
// real one lands.
#include "frontend/pending_runloop.h"

__attribute__((weak)) int cpu_run_frames() { return 0; }
__attribute__((weak)) void cpu_request_reset() {}

__attribute__((weak)) void settings_load(const char*) {}
__attribute__((weak)) int settings_save(const char*) { return 0; }

__attribute__((weak)) void audio_set_master_volume(int) {}
__attribute__((weak)) void audio_update() {}

// Until the menus are in, they show nothing.
__attribute__((weak)) int ui_main_menu() { return 0; }
__attribute__((weak)) void ui_show_credits() {}
__attribute__((weak)) int ui_gfx_viewer() { return 0; }
