// Generic video RAM: the dirty-cell buffer and the tile layer, and the
// write handlers that mark a changed cell for redrawing.
#include "base/vidram.h"
#include "base/log.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/state_io.h"

#include "base/bitmap.h"

VideoRamState vidram;

// videoram_size and machine.board must be set first. A failed allocation leaves both buffers null,
// a state in which the write handlers still store their bytes.
int generic_vh_start() {
    if (vidram.videoram_size <= 0) {
        log_text("Error: generic_vh_start() called but videoram_size not initialized\n");
        return 1;
    }
    const MachineSpec* board = machine.board;
    if (!board) return 1;

    generic_video_release();  // a second start must not leak the first
    vidram.cell_dirty = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(vidram.videoram_size)));
    if (!vidram.cell_dirty) return 1;
    // Nothing has been drawn on the new layer yet, so no cell may count as up to date.
    std::memset(vidram.cell_dirty, 1, static_cast<size_t>(vidram.videoram_size));

    vidram.tile_layer = bitmap_alloc(board->display_width, board->display_height);
    if (!vidram.tile_layer) {
        std::free(vidram.cell_dirty);
        vidram.cell_dirty = nullptr;
        return 1;
    }
    return 0;
}

void generic_video_release() {
    std::free(vidram.cell_dirty);
    vidram.cell_dirty = nullptr;
    bitmap_release(vidram.tile_layer);
    vidram.tile_layer = nullptr;
}

// Only a real change marks the cell. The data is cut to a byte before the comparison, so writing
// 0x120 over a stored 0x20 changes nothing.
void video_ram_write(int offset, int data) {
    uint8_t v = static_cast<uint8_t>(data);
    if (vidram.video_ram[offset] != v) {
        if (vidram.cell_dirty) vidram.cell_dirty[offset] = 1;
        vidram.video_ram[offset] = v;
    }
}

// Colour shares the dirty buffer with video RAM: a change at offset 5 marks the same cell as a
// tile change there.
void color_ram_write(int offset, int data) {
    uint8_t v = static_cast<uint8_t>(data);
    if (vidram.color_ram[offset] != v) {
        if (vidram.cell_dirty) vidram.cell_dirty[offset] = 1;
        vidram.color_ram[offset] = v;
    }
}

void vidram_mark_all_dirty() {
    if (vidram.cell_dirty) std::memset(vidram.cell_dirty, 1, static_cast<size_t>(vidram.videoram_size));
}

void vidram_state_reset() {
    // Must come before the assignment, which would lose the pointers that have to be freed.
    generic_video_release();
    vidram = VideoRamState{};
}

// The dirty marks of the video and colour RAM cells (the RAM itself is in
// the CPU's RAM section). A load marks every cell dirty whatever the state
// says: the tile layer is not part of the state, and the picture it holds
// belongs to another moment.
void vidram_state_save(StateWriter& w) {
    const int n = vidram.cell_dirty ? vidram.videoram_size : 0;
    w.u32(static_cast<uint32_t>(n));
    if (n > 0) w.bytes(vidram.cell_dirty, static_cast<size_t>(n));
}

bool vidram_state_load(StateReader& r, int version, bool apply, std::string& why) {
    if (version != 1) {
        why = "its video RAM section is of version " + std::to_string(version);
        return false;
    }
    const uint32_t n = r.u32();
    if (!r.ok() || n > 0x10000 || !r.skip(n)) {
        why = "its video RAM section is damaged";
        return false;
    }
    if (apply) vidram_mark_all_dirty();
    return true;
}
