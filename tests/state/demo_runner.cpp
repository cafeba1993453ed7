// The demo game's in-process runner (tests/demo), shared with these tests.
#include "demo/demo_run.cpp"
