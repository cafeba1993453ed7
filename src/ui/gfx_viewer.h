// The graphics viewer (F4): the game's decoded graphics sets as a grid, one
// set at a time, in any of its colour codes.
#pragma once

struct GfxViewerState {
    int set;     // index into machine.sets and the board's graphics_sets
    int colour;  // colour code
    int line;    // first grid row shown
};
extern GfxViewerState gfx_viewer_state;

// Runs the viewer until F4 or Esc; 0. Returns at once when the board has no
// graphics sets.
int ui_gfx_viewer();
