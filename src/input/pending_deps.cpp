// Temporary stand-ins for the CPU queries the input ports use; the CPU
// area's real definitions replace them.
#include "input/pending_deps.h"

__attribute__((weak)) int cpu_geticycles() { return -1; }
__attribute__((weak)) int cpu_getframecycles() { return 0; }
