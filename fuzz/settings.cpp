// The settings file loader, on any bytes.
#include <cstdlib>
#include <cstring>

#include "base/descriptors.h"
#include "frontend/machine.h"
#include "fuzz_support.h"
#include "input/settings.h"

// Runs settings_load on each input, saved as pacman.cfg, with the game looked up once and its
// control table copied afresh every time.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const GameEntry* game = [] {
        const GameEntry* g = game_find("pacman");
        if (!g) std::abort();
        machine.game = g;
        return g;
    }();
    static int entries = [] {
        int n = 0;
        while ((game->control_table[n].kind & IPK_KIND_MASK) != PORT_LIST_END) n++;
        // Counts the end marker too, so the copy keeps its PORT_LIST_END.
        return n + 1;
    }();
    static InputPort* work = static_cast<InputPort*>(std::malloc(sizeof(InputPort) * entries));
    // Undoes changes an earlier input made to the ports.
    std::memcpy(work, game->control_table, sizeof(InputPort) * entries);
    machine.input_ports = work;
    settings_load(fuzz::put("pacman.cfg", data, size).c_str());
    return 0;
}
