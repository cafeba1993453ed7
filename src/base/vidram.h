// Generic video RAM: the write handlers that store a tile or colour byte and
// mark its cell dirty, the dirty buffer, and the back Bitmap the board draws
// its tile layer into. A board's memory map points its video and colour RAM
// ranges at video_ram_write / color_ram_write and fills video_ram, color_ram
// and videoram_size through the ranges' base_out / size_out.
#pragma once
#include <cstdint>
#include <string>

#include "base/descriptors.h"

struct VideoRamState {
    uint8_t* video_ram = nullptr;   // into the CPU's data space (base_out)
    uint8_t* color_ram = nullptr;   // into the CPU's data space (base_out)
    int videoram_size = 0;          // size_out of the video RAM range
    uint8_t* cell_dirty = nullptr;  // videoram_size bytes; nonzero: redraw the cell
    Bitmap* tile_layer = nullptr;   // display_width x display_height, oriented
};
extern VideoRamState vidram;

// Allocates the dirty buffer (all cells dirty) and the tile layer.
// 0 on success, 1 on failure (videoram_size unset, or out of memory).
int generic_vh_start();
// Frees the dirty buffer and the tile layer; safe to call twice.
void generic_video_release();

// Memory write handlers; the offset counts from the start of the range they
// are mapped to, so two windows onto the same RAM update the same cells.
void video_ram_write(int offset, int data);
void color_ram_write(int offset, int data);

// Marks every cell dirty (after a change that affects every tile).
void vidram_mark_all_dirty();

// Releases the buffers and forgets the RAM pointers (for tests).
void vidram_state_reset();

// Save-state section "VRAM": the dirty marks. A load marks every cell dirty
// (the tile layer is redrawn whole).
class StateWriter;
class StateReader;
void vidram_state_save(StateWriter& w);
bool vidram_state_load(StateReader& r, int version, bool apply, std::string& why);
