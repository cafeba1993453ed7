// The demo game's in-process runner and its simple player (tests/demo),
// shared with these tests.
#include "demo/demo_autopilot.cpp"
#include "demo/demo_run.cpp"
