// Temporary stand-ins for the headless backend until it is in the tree.
#include "platform/headless/headless.h"

extern const PlatformBackend headless_backend __attribute__((weak)) = {};
__attribute__((weak)) int headless_parse_options(int, char**) { return 0; }
