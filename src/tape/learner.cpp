// The learner as the deck sees it before the learning player is in: it
// starts every level and plays nothing, so keys L and B arm a mode that
// leaves the joystick to the player.
#include "tape/learner.h"

void learner_begin(const char*) {}
int learner_level_start(int, int) { return 1; }
void learner_frame() {}
int learner_feed(int value) { return value; }
void learner_penalties() {}
void learner_shutdown() {}
int learner_replaying() { return 0; }
void learner_state_reset() {}
