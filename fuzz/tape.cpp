// The tape file loader, on any bytes, and the loaded tape played back
// through the transport over a few lives.
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "base/descriptors.h"
#include "frontend/machine.h"
#include "fuzz_support.h"
#include "input/input_ports.h"
#include "tape/deck.h"
#include "tape/transport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        // The tape is read from the current folder: the scratch folder (so
        // the corpus must be named by full paths, as fuzz/run.sh does).
        machine.game = game_find("pacman");
        if (!machine.game || chdir(fuzz::scratch().c_str()) != 0) std::abort();
        return true;
    }();
    (void)ready;
    // The difficulty switch recorded in a tape matches the current one, so
    // the loader runs to its end instead of stopping at the alert (which
    // needs a screen and a player).
    std::vector<uint8_t> bytes(data, data + size);
    if (bytes.size() > 12)
        bytes[12] = static_cast<uint8_t>((bytes[12] & ~0x40) | (port_read_value(2) & 0x40));
    fuzz::put("pacman.T01", bytes.data(), bytes.size());

    tape_deck_state_reset();
    if (!tape_load(1)) return 0;
    tape_start();
    tape_deck.mode = DECK_PLAYBACK;
    // Enough reads to run a tape of 2047 one-read entries off its end.
    static const int phases[][2] = {{GS_READY, 3}, {GS_PLAY, 2100}, {GS_DIE, 3},
                                    {GS_READY, 3}, {GS_PLAY, 50},   {GS_WIN, 3}};
    for (const auto& phase : phases) {
        tape_deck.game_state = phase[0];
        for (int i = 0; i < phase[1]; ++i) tape_transport_read(0xff);
    }
    return 0;
}
