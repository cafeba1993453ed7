// The graphics viewer (F4): the game's decoded graphics sets as a grid, one
// set at a time, in any of its colour codes.
#pragma once

struct GfxViewerState {
    int set = 0;     // index into machine.sets and the board's graphics_sets
    int colour = 0;  // colour code
    int line = 0;    // first grid row shown
};
extern GfxViewerState gfx_viewer_state;
// Back to the first set, colour and line (each opening of the viewer does it).
void gfx_viewer_state_reset();

// Runs the viewer until F4 or Esc; 0. Returns at once when the board has no
// graphics sets.
int ui_gfx_viewer();
