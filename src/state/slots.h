// Save-state files: a state written whole to a file, a file read whole and
// checked before it replaces the running machine, and the ten slots of the
// keys F5 (save), F6 (next slot) and F7 (load), files "<game>.S0n" in the
// current folder beside the tapes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int STATE_SLOTS = 10;

struct StateSlots {
    int slot = 0;                  // the current slot, 0-9
    char message[128] = "";        // the last thing the slots did, for the screen
    long messages = 0;             // counts messages, so the run loop sees a new one
    std::vector<uint8_t> scratch;  // the file being written or read
};
extern StateSlots state_slots;
void state_slots_state_reset();

// "<game>.S0n" for slot n of the running game.
std::string state_slot_path(int slot);

// Captures the machine and writes it whole to `path`; false with the reason
// (the old file, if any, is then as it was).
bool state_save_file(const char* path, std::string& why);
// Reads `path` whole, checks it, and only then: stops the deck (a recording
// is saved as far as it got), asks about other DIP settings as a tape does
// (Enter takes the state's, another key keeps the current ones) and puts the
// state in place. false with the reason when refused; the game is then
// untouched.
bool state_load_file(const char* path, std::string& why);

// Reads `path` whole and checks it, changing nothing.
bool state_file_check(const char* path, std::string& why);

// The keys' actions; each leaves its message in state_slots and the log.
void state_slot_save();
void state_slot_load();
void state_slot_next();
