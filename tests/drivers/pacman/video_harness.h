// A board without a CPU: a 64 KB data space with the board's RAM pointers set
// into it, the test ROM set's graphics decoded into the machine's two sets,
// pens that differ from the palette indices, and a screen Bitmap.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "cpu/memory.h"
#include "drivers/pacman/games.h"
#include "drivers/pacman/pacman.h"
#include "base/bitmap.h"
#include "base/gfx.h"
#include "base/vidram.h"
#include "support/testrom.h"

class BoardVideo : public ::testing::Test {
protected:
    std::vector<uint8_t> space = std::vector<uint8_t>(65536, 0);
    testrom::Images images = testrom::build();
    uint8_t palette[16 * 3]{};
    uint8_t lookup[128]{};
    uint8_t pens[16]{};
    Bitmap* screen = nullptr;
    uint8_t* saved_data_space = nullptr;
    int view = 0;  // orientation bits in force while the board runs

    void SetUp() override {
        machine = MachineState{};
        machine.view_flags = view;
        machine.board = &pacman_board;
        saved_data_space = data_space;
        data_space = space.data();
        vidram_state_reset();
        vidram.video_ram = space.data() + 0x4000;
        vidram.color_ram = space.data() + 0x4400;
        vidram.videoram_size = 1024;
        pacboard_state_reset();
        pacboard.sprite_attr_ram = space.data() + 0x4ff0;
        pacboard.sprite_ram_size = 16;
        pacboard.sprite_pos_ram = space.data() + 0x5060;

        pacboard_palette_from_prom(palette, lookup, pacman_prom);
        for (int i = 0; i < 16; ++i) {
            pens[i] = static_cast<uint8_t>(40 + 3 * i);
            machine.pen_of_color[i] = pens[i];
        }
        for (int i = 0; i < 128; ++i) color_lookup_table[i] = pens[lookup[i]];
        for (int s = 0; s < 2; ++s) {
            const GfxDecodeEntry& e = pacboard_graphics_sets[s];
            GfxSet* set = gfx_unpack_set(images.graphics.data() + e.start, e.layout);
            ASSERT_NE(set, nullptr);
            set->color_lookup = color_lookup_table + e.color_base;
            set->color_count = e.color_count;
            machine.sets[s] = set;
        }
        screen = bitmap_alloc(224, 288);
        ASSERT_NE(screen, nullptr);
        ASSERT_EQ(pacboard_video_begin(), 0);
    }

    void TearDown() override {
        generic_video_release();
        bitmap_release(screen);
        for (GfxSet*& s : machine.sets) {
            gfx_release_set(s);
            s = nullptr;
        }
        vidram_state_reset();
        pacboard_state_reset();
        data_space = saved_data_space;
        machine = MachineState{};
        machine.board = nullptr;
    }

    // Loads board RAM as the program would leave it.
    void load_ram(const testrom::BoardRam& r) {
        std::memcpy(space.data() + 0x4000, r.video, 1024);
        std::memcpy(space.data() + 0x4400, r.color, 1024);
        std::memcpy(space.data() + 0x4ff0, r.sprite_attr, 16);
        std::memcpy(space.data() + 0x5060, r.sprite_pos, 16);
        vidram_mark_all_dirty();
    }

    testrom::BoardRam current_ram() const {
        testrom::BoardRam r;
        std::memcpy(r.video, space.data() + 0x4000, 1024);
        std::memcpy(r.color, space.data() + 0x4400, 1024);
        std::memcpy(r.sprite_attr, space.data() + 0x4ff0, 16);
        std::memcpy(r.sprite_pos, space.data() + 0x5060, 16);
        return r;
    }

    // The screen pixel at game coordinates (x, y), through the orientation.
    uint8_t at(int x, int y) const {
        if (view & VIEW_TRANSPOSE) std::swap(x, y);
        if (view & VIEW_MIRROR_X) x = screen->width - 1 - x;
        if (view & VIEW_MIRROR_Y) y = screen->height - 1 - y;
        return screen->rows[y][x];
    }

    // Number of pixels that differ from the reference, with the first one reported.
    int compare(const std::vector<uint8_t>& want) const {
        int bad = 0;
        for (int y = 0; y < 288; ++y)
            for (int x = 0; x < 224; ++x)
                if (at(x, y) != want[static_cast<size_t>(y * 224 + x)]) {
                    if (bad++ == 0)
                        ADD_FAILURE()
                            << "first difference at (" << x << ", " << y << "): got " << int(at(x, y))
                            << ", want " << int(want[static_cast<size_t>(y * 224 + x)]);
                }
        return bad;
    }
};
