// The Pac-Man board: one Z80 at 3.072 MHz, 1 KB each of video, colour and
// work RAM, memory-mapped inputs, the waveform sound chip, 8x8 tiles and
// 16x16 sprites on a 224x288 upright screen, one interrupt per frame whose
// vector the program writes to I/O port 0. Every supported game runs on it.
#pragma once
#include <cstdint>
#include <string>

#include "base/descriptors.h"

extern const MachineSpec pacman_board;

// Its pieces, exposed for tests and tools.
extern const MemoryReadRange pacboard_read_map[];
extern const MemoryWriteRange pacboard_write_map[];
extern const IoWriteRange pacboard_port_write_map[];
extern const GfxLayoutSpec pacboard_tile_layout;
extern const GfxLayoutSpec pacboard_sprite_layout;
extern const GfxDecodeEntry pacboard_graphics_sets[];

// Sprites never cover the two top and two bottom tile rows.
constexpr ClipRect PACBOARD_SPRITE_CLIP{0, 223, 16, 271};
constexpr int PACBOARD_SPRITE_COUNT = 8;

struct PacBoardState {
    // Filled from the write map when the CPU is set up.
    uint8_t* sprite_attr_ram = nullptr;  // 0x4ff0-0x4fff: code<<2 | flipx<<1 | flipy, colour
    int sprite_ram_size = 0;             // 16
    uint8_t* sprite_pos_ram = nullptr;   // 0x5060-0x506f: x, y counted from right and bottom
    // Run-time values.
    bool speedup_available = false;  // the program has the patchable bytes
    int screen_flipped = 0;          // bit 0 of the last write to 0x5003
    int fix_slot_a = 2;              // sprite RAM offsets drawn one pixel further left
    int fix_slot_b = 4;
    int shown_fix_a = 2;  // the fix slots of the last frame run (drawn or not)
    int shown_fix_b = 4;
};
extern PacBoardState pacboard;

// The board's on_reset, part of the emulated machine reset: decides whether
// the speed-up patch can be applied.
void pacboard_machine_reset();
// The CPU's after_slice: applies or removes the speed-up patch, then
// returns what the standard interrupt callback returns.
int pacboard_interrupt();

// Video.
void pacboard_palette_from_prom(uint8_t* palette, uint8_t* lookup, const uint8_t* prom);
int pacboard_video_begin();
void pacboard_flip_write(int offset, int data);
void pacboard_draw(Bitmap* screen);
// The picture of the last frame run alone: tiles, tile layer and sprites,
// without taking the next fix slots and without the deck's hook.
void pacboard_paint(Bitmap* screen);
// A frame that is not drawn: what the refresh does besides drawing (the fix
// slots for the next frame, the tape deck's hook without a picture).
void pacboard_watch();

// Back to the program start: no RAM pointers (the CPU set-up fills them),
// run-time values at their power-on state.
void pacboard_state_reset();

// Save-state section "BORD": the flip latch and the sprite fix slots (those
// of the next frame and those the last frame was drawn with).
class StateWriter;
class StateReader;
void pacboard_state_save(StateWriter& w);
bool pacboard_state_load(StateReader& r, int version, bool apply, std::string& why);
