// Program entry.
#include "frontend/machine.h"

#ifdef MAZEREC_HAVE_ALLEGRO
#include "platform/allegro/allegro_backend.h"
#endif

// Exits with the status of mazerec_main, 0 or 1.
int main(int argc, char** argv) {
#ifdef MAZEREC_HAVE_ALLEGRO
    // Done first, because platform_init runs inside mazerec_main.
    allegro_register();
#endif
    return mazerec_main(argc, argv);
}
