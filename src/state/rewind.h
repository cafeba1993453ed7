// Rewind: a ring of in-memory states, one every REWIND_EVERY frames for the
// last REWIND_SECONDS seconds. While Backspace is held the game steps back
// through them, as fast as it went forward; released, it goes on from there.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int REWIND_EVERY = 4;
constexpr int REWIND_SECONDS = 10;

struct RewindState {
    std::vector<std::vector<uint8_t>> ring;  // each entry keeps its capacity once filled
    int head = 0;                            // the entry written next
    int count = 0;                           // entries held, the newest just before head
    int since = 0;                           // frames since the last entry was written
    bool rewinding = false;
    int held = 0;  // frames the rewind has gone on
};
extern RewindState rewind_state;
// Frees the ring.
void rewind_state_reset();

// Once per frame, between frames. `back` false: records (an entry every
// REWIND_EVERY frames). `back` true: the game is put back to the newest
// entry, one entry further back every REWIND_EVERY frames, never past the
// oldest; the entries after it are dropped. A rewind stops the deck first, as
// a load does. The run's frame number goes on
// counting. Returns true while rewinding.
bool rewind_frame(bool back, int frame_rate);

// The bytes the ring takes when full, at `frame_rate`, for a state of
// `state_size` bytes.
size_t rewind_memory(int frame_rate, size_t state_size);
