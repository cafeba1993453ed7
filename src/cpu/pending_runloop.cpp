// Stand-ins until the run loop lands: no frame work, end after one frame.
#include "frontend/run_loop.h"

__attribute__((weak)) bool scores_loaded = false;
__attribute__((weak)) char scores_path[256] = {};
__attribute__((weak)) int frame_update() { return 1; }
