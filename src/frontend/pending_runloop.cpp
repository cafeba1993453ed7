// Temporary weak definitions of what other areas provide to the run loop,
// so the tree links while they are being written. Each goes as soon as the
// real one lands.
#include "frontend/pending_runloop.h"

// Until the menus are in, they show nothing.
__attribute__((weak)) int ui_main_menu() { return 0; }
__attribute__((weak)) void ui_show_credits() {}
__attribute__((weak)) int ui_gfx_viewer() { return 0; }
