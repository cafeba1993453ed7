// The rewind ring.
#include "state/rewind.h"

#include <string>

#include "state/state.h"
#include "tape/deck.h"

RewindState rewind_state;

void rewind_state_reset() { rewind_state = RewindState{}; }

namespace {

int capacity(int frame_rate) {
    const int rate = frame_rate > 0 ? frame_rate : 60;
    return rate * REWIND_SECONDS / REWIND_EVERY;
}

int newest() {
    const RewindState& r = rewind_state;
    const int n = static_cast<int>(r.ring.size());
    return (r.head + n - 1) % n;
}

// Puts the newest entry in place; the frame number stays the run's.
void restore_newest() {
    RewindState& r = rewind_state;
    const std::vector<uint8_t>& s = r.ring[static_cast<size_t>(newest())];
    const StateRunHooks* run = state_module.run;
    const int64_t frame = run && run->frame ? run->frame() : 0;
    std::string why;
    state_restore(s.data(), s.size(), why);
    if (run && run->set_frame) run->set_frame(frame);
}

}  // namespace

bool rewind_frame(bool back, int frame_rate) {
    RewindState& r = rewind_state;
    const size_t cap = static_cast<size_t>(capacity(frame_rate));
    if (r.ring.size() != cap) {
        r = RewindState{};
        r.ring.resize(cap);
    }
    if (back) {
        if (r.count == 0) return false;  // nothing recorded yet
        if (!r.rewinding) {
            // As before a load: the deck stops (a recording is saved as far
            // as it got), so that no tape takes the frames run meanwhile.
            tape_deck_stop();
            r.rewinding = true;
            r.held = 0;
        } else if (++r.held % REWIND_EVERY == 0 && r.count > 1) {
            r.head = newest();  // one entry further back
            --r.count;
        }
        restore_newest();
        return true;
    }
    if (r.rewinding) {
        // Released: the game goes on from the entry it was put back to.
        r.rewinding = false;
        r.since = 0;
    }
    if (++r.since >= REWIND_EVERY) {
        r.since = 0;
        state_capture(r.ring[static_cast<size_t>(r.head)]);
        r.head = (r.head + 1) % static_cast<int>(cap);
        if (r.count < static_cast<int>(cap)) ++r.count;
    }
    return false;
}

size_t rewind_memory(int frame_rate, size_t state_size) {
    const size_t n = static_cast<size_t>(capacity(frame_rate));
    return n * (state_size + sizeof(std::vector<uint8_t>));
}
