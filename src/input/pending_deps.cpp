// Temporary stand-ins for the platform and CPU functions the input ports use;
// the owners' real definitions replace them.
#include "input/pending_deps.h"

__attribute__((weak)) int key_down(int) { return 0; }
__attribute__((weak)) int joy_down(int) { return 0; }
__attribute__((weak)) int trackball_read(int) { return 1000000; }
__attribute__((weak)) void trackball_recentre_x() {}
__attribute__((weak)) void trackball_recentre_y() {}
__attribute__((weak)) int cpu_geticycles() { return -1; }
__attribute__((weak)) int cpu_getframecycles() { return 0; }

