// The tape deck's hooks into the board: the per-frame routine that sees every
// finished screen, and the wrappers around the reads of input ports 0 and 1
// through which a tape or the learner can replace the joystick. The deck is
// idle for now: the hook does nothing and the wrappers pass the ports through.
#pragma once

struct Bitmap;

// Per drawn frame, after the board has drawn the whole screen.
void tape_deck_frame(Bitmap* screen);
// Memory read handlers for IN0 and IN1 (offset ignored).
int tape_port0_read(int offset);
int tape_port1_read(int offset);
