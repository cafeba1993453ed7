// A simple player for the demo game that looks at the game's RAM: it heads
// for the nearest food (or an edible ghost) and keeps away from the others.
// The scripted game and the recordings of the end-to-end tests are played
// by it.
#pragma once

#include "demo_run.h"

namespace demo {

// Stick directions as the game codes them.
constexpr int UP = 1, LEFT = 2, RIGHT = 4, DOWN = 8;

// The direction to hold now.
int autopilot(const Run& r);

// The PC scan code and the key-script name of a stick direction.
int key_of(int d);
const char* key_name(int d);

// Holds `key` down for the next emulated frame (in the
// headless backend, between two frames).
void hold_for_next_frame(const Run& r, int key);

}  // namespace demo
