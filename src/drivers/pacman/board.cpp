// The Pac-Man board description: memory and port maps, graphics layouts, the
// MachineSpec, and the board's reset and interrupt routines.
#include "drivers/pacman/pacman.h"

#include <string>

#include "base/state_io.h"
#include "cpu/cpu.h"
#include "cpu/memory.h"
#include "drivers/pacman/wavesound.h"
#include "base/vidram.h"
#include "input/input_ports.h"
#include "platform/keys.h"
#include "tape/deck.h"

PacBoardState pacboard;

// ---------------------------------------------------------------- memory maps
const MemoryReadRange pacboard_read_map[] = {
    {0x0000, 0x3fff, READ_ROM, nullptr, nullptr},         // program ROM
    {0x4000, 0x47ff, READ_RAM, nullptr, nullptr},         // video and colour RAM
    {0x4c00, 0x4fff, READ_RAM, nullptr, nullptr},         // work RAM, sprite attributes at the top
    {0x5000, 0x503f, tape_port0_read, nullptr, nullptr},  // IN0
    {0x5040, 0x507f, tape_port1_read, nullptr, nullptr},  // IN1
    {0x5080, 0x50bf, port_handler_2, nullptr, nullptr},   // DSW1
    {0x8000, 0x9fff, READ_ROM, nullptr, nullptr},         // upper program ROM area
    {-1, 0, READ_ZERO, nullptr, nullptr},
};

const MemoryWriteRange pacboard_write_map[] = {
    {0x0000, 0x3fff, WRITE_ROM, nullptr, nullptr},
    {0x4000, 0x43ff, video_ram_write, &vidram.video_ram, &vidram.videoram_size},
    {0x4400, 0x47ff, color_ram_write, &vidram.color_ram, nullptr},
    {0x4c00, 0x4fef, WRITE_RAM, nullptr, nullptr},
    {0x4ff0, 0x4fff, WRITE_RAM, &pacboard.sprite_attr_ram, &pacboard.sprite_ram_size},
    {0x5000, 0x5000, irq_enable_write, nullptr, nullptr},
    {0x5001, 0x5001, wavesound_enable_write, nullptr, nullptr},
    {0x5002, 0x5002, WRITE_IGNORE, nullptr, nullptr},
    {0x5003, 0x5003, pacboard_flip_write, nullptr, nullptr},
    {0x5004, 0x5004, led0_write, nullptr, nullptr},
    {0x5005, 0x5005, led1_write, nullptr, nullptr},
    {0x5006, 0x5007, WRITE_IGNORE, nullptr, nullptr},
    {0x5040, 0x505f, wavesound_register_write, &wavesound_state.registers, nullptr},
    {0x5060, 0x506f, WRITE_RAM, &pacboard.sprite_pos_ram, nullptr},
    {0x50c0, 0x50c0, WRITE_IGNORE, nullptr, nullptr},  // watchdog
    {0x8000, 0x9fff, WRITE_ROM, nullptr, nullptr},
    // Second windows onto the same video and colour RAM: the handlers index
    // the arrays of the 0x4000 / 0x4400 entries with their own offsets.
    {0xc000, 0xc3ff, video_ram_write, nullptr, nullptr},
    {0xc400, 0xc7ef, color_ram_write, nullptr, nullptr},
    {-1, 0, WRITE_IGNORE, nullptr, nullptr},
};

const IoWriteRange pacboard_port_write_map[] = {
    {0, 0, irq_vector_write},  // the vector the next interrupt delivers
    {-1, 0, nullptr},
};

// ---------------------------------------------------------------- graphics
const GfxLayoutSpec pacboard_tile_layout = {
    8, 8, 256, 2, {0, 4}, {56, 48, 40, 32, 24, 16, 8, 0}, {64, 65, 66, 67, 0, 1, 2, 3}, 128,
};

const GfxLayoutSpec pacboard_sprite_layout = {
    16,
    16,
    64,
    2,
    {0, 4},
    {312, 304, 296, 288, 280, 272, 264, 256, 56, 48, 40, 32, 24, 16, 8, 0},
    {64, 65, 66, 67, 128, 129, 130, 131, 192, 193, 194, 195, 0, 1, 2, 3},
    512,
};

const GfxDecodeEntry pacboard_graphics_sets[] = {
    {1, 0x0000, &pacboard_tile_layout, 0, 32},
    {1, 0x1000, &pacboard_sprite_layout, 0, 32},
    {-1, 0, nullptr, 0, 0},
};

// ---------------------------------------------------------------- the board
const MachineSpec pacman_board = {
    {
        {KIND_Z80, 3072000, 0, pacboard_read_map, pacboard_write_map, nullptr, pacboard_port_write_map,
         pacboard_interrupt, 1},
        {},
        {},
        {},
        {},
    },
    60,                      // frame_rate
    pacboard_machine_reset,  // on_reset
    224,
    288,               // display size
    {0, 223, 0, 287},  // shown_area
    pacboard_graphics_sets,
    16,   // palette_size
    128,  // lookup_size
    pacboard_palette_from_prom,
    2,        // display_flags
    nullptr,  // video_prepare
    pacboard_video_begin,
    generic_video_release,  // video_end
    pacboard_draw,
    WAVEFORM_TABLE,  // sound_data
    nullptr,
    nullptr,
    nullptr,           // sound_prepare, sound_begin, sound_end
    wavesound_update,  // sound_step
    pacboard_watch,    // video_watch
    pacboard_paint,    // video_paint
};

// ---------------------------------------------------------------- speed-up patch
// Two bytes of the program that the "Speedup Cheat" switch rewrites; a program
// without either known pair is never touched.
static constexpr int SPEEDUP_ADDR_A = 0x180b;
static constexpr int SPEEDUP_ADDR_B = 0x1ffd;

static uint8_t* board_space() {
    if (data_space) return data_space;
    return machine.regions[pacman_board.processors[0].space_region];
}

void pacboard_machine_reset() {
    const uint8_t* mem = board_space();
    pacboard.speedup_available = false;
    if (!mem) return;
    uint8_t a = mem[SPEEDUP_ADDR_A], b = mem[SPEEDUP_ADDR_B];
    pacboard.speedup_available = (a == 0xbe && b == 0x00) || (a == 0x01 && b == 0xbd);
}

int pacboard_interrupt() {
    if (pacboard.speedup_available) {
        uint8_t* mem = board_space();
        if (mem) {
            // Straight into the data space, past the map's ROM protection.
            if (port_read_value(3) & 0x01) {
                mem[SPEEDUP_ADDR_A] = 0x01;
                mem[SPEEDUP_ADDR_B] = 0xbd;
            } else {
                mem[SPEEDUP_ADDR_A] = 0xbe;
                mem[SPEEDUP_ADDR_B] = 0x00;
            }
        }
    }
    return interrupt();
}

void pacboard_state_reset() { pacboard = PacBoardState{}; }

// ---------------------------------------------------------------- save states

// Version 2 adds the fix slots the last frame was drawn with, which a picture
// painted on demand uses; a version 1 state takes them from the next
// frame's, as its program did.
void pacboard_state_save(StateWriter& w) {
    w.u8(static_cast<uint32_t>(pacboard.screen_flipped));
    w.u8(static_cast<uint32_t>(pacboard.fix_slot_a));
    w.u8(static_cast<uint32_t>(pacboard.fix_slot_b));
    w.u8(static_cast<uint32_t>(pacboard.shown_fix_a));
    w.u8(static_cast<uint32_t>(pacboard.shown_fix_b));
}

bool pacboard_state_load(StateReader& r, int version, bool apply, std::string& why) {
    if (version != 1 && version != 2) {
        why = "its board section is of version " + std::to_string(version);
        return false;
    }
    const int flipped = static_cast<int>(r.u8());
    const int a = static_cast<int>(r.u8());
    const int b = static_cast<int>(r.u8());
    const int shown_a = version >= 2 ? static_cast<int>(r.u8()) : a;
    const int shown_b = version >= 2 ? static_cast<int>(r.u8()) : b;
    // The fix slots are offsets of sprites in the sprite RAM.
    constexpr int slots = 2 * PACBOARD_SPRITE_COUNT;
    if (!r.ok() || flipped > 1 || a >= slots || b >= slots || shown_a >= slots || shown_b >= slots) {
        why = "its board section is damaged";
        return false;
    }
    if (!apply) return true;
    if (flipped != pacboard.screen_flipped) vidram_mark_all_dirty();
    pacboard.screen_flipped = flipped;
    pacboard.fix_slot_a = a;
    pacboard.fix_slot_b = b;
    pacboard.shown_fix_a = shown_a;
    pacboard.shown_fix_b = shown_b;
    return true;
}
