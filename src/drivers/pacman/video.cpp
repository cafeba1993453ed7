// The Pac-Man board's video: colour PROM decoding, the screen-flip latch, and
// the refresh that redraws changed tiles into the tile layer, copies it to
// the screen and draws the eight sprites over it.
#include <cstring>

#include "drivers/pacman/pacman.h"

#include "cpu/memory.h"
#include "base/bitmap.h"
#include "base/gfx.h"
#include "base/vidram.h"
#include "tape/deck.h"
#include "tape/game_ram.h"

// ---------------------------------------------------------------- colours
void pacboard_palette_from_prom(uint8_t* palette, uint8_t* lookup, const uint8_t* prom) {
    const int palette_size = pacman_board.palette_size;
    for (int i = 0; i < palette_size; ++i) {
        int b = prom[i];
        int bit0 = b & 1, bit1 = (b >> 1) & 1, bit2 = (b >> 2) & 1;
        palette[3 * i + 0] = static_cast<uint8_t>(0x21 * bit0 + 0x47 * bit1 + 0x97 * bit2);
        bit0 = (b >> 3) & 1, bit1 = (b >> 4) & 1, bit2 = (b >> 5) & 1;
        palette[3 * i + 1] = static_cast<uint8_t>(0x21 * bit0 + 0x47 * bit1 + 0x97 * bit2);
        bit0 = (b >> 6) & 1, bit1 = (b >> 7) & 1;
        palette[3 * i + 2] = static_cast<uint8_t>(0x47 * bit0 + 0x97 * bit1);
    }
    // One lookup entry per colour of every tile colour code; the sprites share them.
    const GfxDecodeEntry& tiles = pacboard_graphics_sets[0];
    const int count = (1 << pacboard_tile_layout.bit_planes) * tiles.color_count;
    std::memcpy(lookup + tiles.color_base, prom + palette_size, static_cast<size_t>(count));
}

// ---------------------------------------------------------------- video RAM
int pacboard_video_begin() {
    pacboard.screen_flipped = 0;
    pacboard.fix_slot_a = 2;
    pacboard.fix_slot_b = 4;
    return generic_vh_start();
}

void pacboard_flip_write(int, int data) {
    int flip = data & 1;
    if (flip != pacboard.screen_flipped) {
        pacboard.screen_flipped = flip;
        vidram_mark_all_dirty();
    }
}

// Tile position (in tiles, unflipped) of each video RAM offset: the two
// bottom rows, the two top rows, and the playfield turned a quarter turn.
struct TilePlace {
    int8_t sx, sy;
};
static constexpr int VIDEO_CELLS = 1024;

struct TilePlaces {
    TilePlace at[VIDEO_CELLS];
};

static constexpr TilePlaces build_tile_places() {
    TilePlaces t{};
    for (int o = 0; o < VIDEO_CELLS; ++o) {
        int mx = o % 32, my = o / 32;
        int sx, sy;
        if (my < 2) {
            sx = 29 - mx;
            sy = my + 34;
        } else if (my >= 30) {
            sx = 29 - mx;
            sy = my - 30;
        } else {
            sx = 29 - my;
            sy = mx + 2;
        }
        t.at[o] = {static_cast<int8_t>(sx), static_cast<int8_t>(sy)};
    }
    return t;
}
static constexpr TilePlaces tile_places = build_tile_places();

// ---------------------------------------------------------------- refresh
namespace {

// The sprite slots whose origin the next refresh moves by a pixel, from the
// game's work RAM.
void take_fix_slots() {
    const MachineSpec& board = pacman_board;
    const uint8_t* mem = data_space ? data_space : machine.regions[board.processors[0].space_region];
    if (!mem) return;
    using namespace game_ram;
    pacboard.fix_slot_a = mem[ENERGIZED] ? 10 : 2;
    const int ghost_slot = mem[GHOST_SLOT_SELECT];
    pacboard.fix_slot_b = (mem[SPRITE_FIX_FLAG] && ghost_slot > 2) ? 2 * ghost_slot : 4;
}

void paint(Bitmap* screen, int fix_a, int fix_b) {
    const MachineSpec& board = pacman_board;
    Bitmap* layer = vidram.tile_layer;
    const uint8_t* vram = vidram.video_ram;
    const uint8_t* cram = vidram.color_ram;
    uint8_t* dirty = vidram.cell_dirty;

    // 1. Tiles whose bytes changed since the last drawn frame.
    if (layer && vram && cram && dirty) {
        const TilePlace* places = tile_places.at;
        const int flip = pacboard.screen_flipped;
        const GfxSet* tiles = machine.sets[0];
        int cells = vidram.videoram_size < VIDEO_CELLS ? vidram.videoram_size : VIDEO_CELLS;
        for (int o = cells - 1; o >= 0; --o) {
            // Most frames change a few cells: skip clean runs eight at a time.
            if ((o & 7) == 7) {
                uint64_t run;
                std::memcpy(&run, dirty + o - 7, sizeof run);
                if (run == 0) {
                    o -= 7;
                    continue;
                }
            }
            if (!dirty[o]) continue;
            dirty[o] = 0;
            int sx = places[o].sx, sy = places[o].sy;
            if (flip) {
                sx = 27 - sx;
                sy = 35 - sy;
            }
            element_draw(layer, tiles, vram[o], cram[o], flip, flip, 8 * sx, 8 * sy, &board.shown_area,
                         DRAW_OPAQUE, 0);
        }
    }

    // 2. The tile layer onto the screen.
    if (layer) bitmap_copy_into(screen, layer, 0, 0, 0, 0, &board.shown_area, DRAW_OPAQUE, 0);

    // 3. Sprites, 7 first so that 0 ends on top; each again 256 lines up so
    //    that one near the bottom of the range also shows at the top.
    const uint8_t* attr = pacboard.sprite_attr_ram;
    const uint8_t* pos = pacboard.sprite_pos_ram;
    if (attr && pos) {
        const GfxSet* sprites = machine.sets[1];
        for (int o = pacboard.sprite_ram_size - 2; o >= 0; o -= 2) {
            int origin = (o == fix_a || o == fix_b) ? 238 : 239;
            int a = attr[o];
            int code = a >> 2, flip_x = (a >> 1) & 1, flip_y = a & 1;
            int color = attr[o + 1];
            int x = origin - pos[o];
            int y = 272 - pos[o + 1];
            element_draw(screen, sprites, code, color, flip_x, flip_y, x, y, &PACBOARD_SPRITE_CLIP,
                         DRAW_SKIP_COLOR, 0);
            element_draw(screen, sprites, code, color, flip_x, flip_y, x, y - 256, &PACBOARD_SPRITE_CLIP,
                         DRAW_SKIP_COLOR, 0);
        }
    }
}

}  // namespace

void pacboard_paint(Bitmap* screen) { paint(screen, pacboard.shown_fix_a, pacboard.shown_fix_b); }

void pacboard_draw(Bitmap* screen) {
    pacboard.shown_fix_a = pacboard.fix_slot_a;
    pacboard.shown_fix_b = pacboard.fix_slot_b;
    paint(screen, pacboard.fix_slot_a, pacboard.fix_slot_b);
    // Fix slots for the next frame, from the game's work RAM, and the
    // finished frame to the recorder.
    take_fix_slots();
    tape_deck_frame(screen);
}

void pacboard_watch() {
    pacboard.shown_fix_a = pacboard.fix_slot_a;
    pacboard.shown_fix_b = pacboard.fix_slot_b;
    take_fix_slots();
    tape_deck_frame(nullptr);
}
