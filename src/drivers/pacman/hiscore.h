// High-score files for the Pac-Man family: the board keeps its high score
// only in RAM (four BCD bytes at 0x4e88-0x4e8b); these callbacks put a stored
// score back once the game has drawn its title, and write the bytes out.
#pragma once
#include <string>

struct HiscoreState {
    int delay_counter = 0;  // calls of the load since the last success
};
extern HiscoreState hiscore_state;

// Called at the start of every frame until it returns 1: 0 means not yet
// (the game has not initialised itself), 1 means done (loaded, or no file).
int pacboard_scores_load(const char* path);
// Writes the four RAM bytes to `path`, whole or not at all.
void pacboard_scores_save(const char* path);

void hiscore_state_reset();

// Save-state section "HISC": the load's delay.
class StateWriter;
class StateReader;
void hiscore_state_save(StateWriter& w);
bool hiscore_state_load(StateReader& r, int version, bool apply, std::string& why);
