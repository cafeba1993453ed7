// The board's video: palette decoding, tile placement, the sprite fix slots,
// what the refresh redraws, flipping and the orientations.
#include <gtest/gtest.h>

#include <string>

#include "drivers/pacman/games.h"
#include "drivers/pacman/pacman.h"
#include "drivers/pacman/video_harness.h"

TEST(BoardPalette, DecodesResistorWeightsAndCopiesLookup) {
    uint8_t palette[16 * 3], lookup[128];
    pacboard_palette_from_prom(palette, lookup, pacman_prom);
    struct Case {
        int index, r, g, b;
    } cases[] = {
        {0, 0, 0, 0},  {1, 255, 0, 0},    {4, 0, 0, 0},        {8, 0, 0, 0},       {9, 255, 255, 0},
        {10, 0, 0, 0}, {11, 33, 33, 222}, {15, 222, 222, 222}, {3, 255, 184, 222},  // 0xef
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(palette[3 * c.index + 0], c.r);
        EXPECT_EQ(palette[3 * c.index + 1], c.g);
        EXPECT_EQ(palette[3 * c.index + 2], c.b);
    }
    for (int i = 0; i < 128; ++i) EXPECT_EQ(lookup[i], pacman_prom[16 + i]) << i;

    pacboard_palette_from_prom(palette, lookup, pacplus_prom);
    EXPECT_EQ(palette[3 * 1 + 0], 255);  // 0x3f: red and green full, no blue
    EXPECT_EQ(palette[3 * 1 + 1], 255);
    EXPECT_EQ(palette[3 * 1 + 2], 0);
    EXPECT_EQ(lookup[6], 0x07);
}

// A PROM whose palette bytes each hold one bit: the bit lands on its own
// component with its own weight, and the other two components stay dark.
TEST(BoardPalette, EachPromBitHasItsOwnComponentAndWeight) {
    uint8_t prom[16 + 128] = {};
    for (int bit = 0; bit < 8; ++bit) prom[bit] = static_cast<uint8_t>(1 << bit);
    uint8_t palette[16 * 3], lookup[128];
    pacboard_palette_from_prom(palette, lookup, prom);
    struct Case {
        int bit, component, weight;
    } cases[] = {
        {0, 0, 33}, {1, 0, 71},  {2, 0, 151},  // red
        {3, 1, 33}, {4, 1, 71},  {5, 1, 151},  // green
        {6, 2, 71}, {7, 2, 151},               // blue
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bit);
        for (int component = 0; component < 3; ++component)
            EXPECT_EQ(palette[3 * c.bit + component], component == c.component ? c.weight : 0) << component;
    }
}

// The whole frame against the rules, unflipped and flipped, upright and
// turned by the orientation options, on the first drawn frame (fix slots 2
// and 4) and the next (slots from work RAM).
struct FrameCase {
    int flip, view;
};
class BoardFrame : public BoardVideo, public ::testing::WithParamInterface<FrameCase> {
protected:
    BoardFrame() { view = GetParam().view; }
};

TEST_P(BoardFrame, MatchesReferencePixelForPixel) {
    int flip = GetParam().flip;
    testrom::BoardRam ram = testrom::expected_ram(37, 0xfe, 0xdf, 0xc9);
    load_ram(ram);
    pacboard_flip_write(0, flip);
    space[0x4da6] = 1;
    space[0x4dd1] = 1;
    space[0x4da4] = 3;

    pacboard_draw(screen);
    EXPECT_EQ(compare(testrom::reference_frame(images, ram, flip, 2, 4, lookup, pens)), 0);
    EXPECT_EQ(pacboard.fix_slot_a, 10);
    EXPECT_EQ(pacboard.fix_slot_b, 6);

    pacboard_draw(screen);
    EXPECT_EQ(compare(testrom::reference_frame(images, ram, flip, 10, 6, lookup, pens)), 0);
}

INSTANTIATE_TEST_SUITE_P(FlipAndOrientation, BoardFrame,
                         ::testing::Values(FrameCase{0, 0}, FrameCase{1, 0},
                                           FrameCase{0, VIEW_TRANSPOSE | VIEW_MIRROR_X},
                                           FrameCase{1, VIEW_MIRROR_X | VIEW_MIRROR_Y}),
                         [](const auto& info) {
                             const FrameCase& c = info.param;
                             std::string name = c.flip ? "Flipped" : "Unflipped";
                             if (c.view & VIEW_TRANSPOSE) name += "_Transposed";
                             if (c.view & VIEW_MIRROR_X) name += "_MirrorX";
                             if (c.view & VIEW_MIRROR_Y) name += "_MirrorY";
                             return name;
                         });

TEST_F(BoardVideo, FixSlotsFollowWorkRam) {
    struct Case {
        int energized, flag, index, a, b;
    } cases[] = {
        {0, 0, 0, 2, 4}, {5, 0, 9, 10, 4},  {0, 1, 2, 2, 4},
        {0, 1, 3, 2, 6}, {1, 1, 7, 10, 14}, {0, 0, 7, 2, 4},
    };
    for (const Case& c : cases) {
        space[0x4da6] = static_cast<uint8_t>(c.energized);
        space[0x4dd1] = static_cast<uint8_t>(c.flag);
        space[0x4da4] = static_cast<uint8_t>(c.index);
        pacboard_draw(screen);
        EXPECT_EQ(pacboard.fix_slot_a, c.a) << c.energized << " " << c.flag << " " << c.index;
        EXPECT_EQ(pacboard.fix_slot_b, c.b) << c.energized << " " << c.flag << " " << c.index;
    }
}

// One tile on a blank screen lands at a fixed place.
TEST_F(BoardVideo, TilePlacement) {
    struct Case {
        int offset, flip, x, y;
    } cases[] = {
        {0x3a0, 0, 0, 16},     // playfield: my 29, mx 0 -> column 0, row 2
        {0x040, 0, 216, 16},   // my 2, mx 0 -> column 27, row 2
        {0x05f, 0, 216, 264},  // my 2, mx 31 -> column 27, row 33
        {0x3c2, 0, 216, 0},    // top rows: my 30, mx 2 -> column 27, row 0
        {0x3fd, 0, 0, 8},      // my 31, mx 29 -> column 0, row 1
        {0x002, 0, 216, 272},  // bottom rows: my 0, mx 2 -> column 27, row 34
        {0x03d, 0, 0, 280},    // my 1, mx 29 -> column 0, row 35
        {0x3a0, 1, 216, 264},  // flipped: column 27, row 33
        {0x3c2, 1, 0, 280},    // flipped top row goes to the bottom
    };
    const int code = 0x5a, color = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        std::memset(space.data() + 0x4000, 0, 0x800);
        pacboard_flip_write(0, c.flip);
        vidram_mark_all_dirty();
        space[0x4000 + c.offset] = code;
        space[0x4400 + c.offset] = color;
        pacboard_draw(screen);
        int shown = 0;
        for (int y = 0; y < 288; ++y)
            for (int x = 0; x < 224; ++x) shown += at(x, y) != pens[0];
        int expected_shown = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                int v = c.flip ? testrom::tile_pixel(images, code, 7 - x, 7 - y)
                               : testrom::tile_pixel(images, code, x, y);
                uint8_t want = pens[lookup[color * 4 + v]];
                expected_shown += want != pens[0];
                ASSERT_EQ(at(c.x + x, c.y + y), want) << "pixel " << x << "," << y;
            }
        EXPECT_EQ(shown, expected_shown);
    }
}

TEST_F(BoardVideo, CornerCellsOfTopAndBottomRowsShowNothing) {
    std::memset(space.data() + 0x4000, 0, 0x800);
    for (int o : {0x000, 0x001, 0x01e, 0x01f, 0x020, 0x03f, 0x3c0, 0x3c1, 0x3de, 0x3ff}) {
        space[0x4000 + o] = 0x5a;
        space[0x4400 + o] = 1;
    }
    vidram_mark_all_dirty();
    pacboard_draw(screen);
    for (int y = 0; y < 288; ++y)
        for (int x = 0; x < 224; ++x) ASSERT_EQ(at(x, y), pens[0]) << x << "," << y;
}

// The tile layer keeps what was drawn; only changed cells are drawn again.
TEST_F(BoardVideo, RedrawsOnlyChangedCells) {
    load_ram(testrom::expected_ram(0));
    pacboard_draw(screen);
    for (int o = 0; o < 1024; ++o) ASSERT_EQ(vidram.cell_dirty[o], 0);

    // Cell 0x3a0 is the tile at (0, 16). Scribble on the layer there: a
    // refresh that redraws the cell wipes the scribble out.
    auto scribble = [&] { vidram.tile_layer->rows[16][0] = 7; };
    scribble();
    video_ram_write(0x3a0, space[0x4000 + 0x3a0]);
    color_ram_write(0x3a0, space[0x4400 + 0x3a0]);
    pacboard_draw(screen);
    EXPECT_EQ(at(0, 16), 7) << "an unchanged byte redrew its tile";

    video_ram_write(0x3a0, space[0x4000 + 0x3a0] ^ 1);
    pacboard_draw(screen);
    EXPECT_NE(at(0, 16), 7);

    scribble();
    color_ram_write(0x3a0, space[0x4400 + 0x3a0] ^ 1);
    pacboard_draw(screen);
    EXPECT_NE(at(0, 16), 7);
    EXPECT_EQ(compare(testrom::reference_frame(images, current_ram(), 0, 2, 4, lookup, pens)), 0);
}

// After a full refresh, a change to one cell alone is drawn, also when it is
// the last cell of a group of eight (8k + 7) among clean cells.
TEST_F(BoardVideo, OneChangedCellAloneIsRedrawn) {
    for (int o : {0x3a7, 0x047, 0x3c7, 0x007, 0x3a0, 0x1e3}) {
        SCOPED_TRACE(o);
        load_ram(testrom::expected_ram(0));
        space[0x4000 + o] = 0;  // a blank cell (colour 0 is all black)
        space[0x4400 + o] = 0;
        pacboard_draw(screen);
        const std::vector<uint8_t> before =
            testrom::reference_frame(images, current_ram(), 0, 2, 4, lookup, pens);
        video_ram_write(o, 0x5a);
        color_ram_write(o, 1);
        const std::vector<uint8_t> after =
            testrom::reference_frame(images, current_ram(), 0, 2, 4, lookup, pens);
        ASSERT_NE(before, after);
        pacboard_draw(screen);
        EXPECT_EQ(vidram.cell_dirty[o], 0);
        EXPECT_EQ(compare(after), 0);
    }
}

TEST_F(BoardVideo, FlipMarksEveryCellOncePerChange) {
    pacboard_draw(screen);
    auto dirty_count = [&] {
        int n = 0;
        for (int o = 0; o < 1024; ++o) n += vidram.cell_dirty[o] != 0;
        return n;
    };
    pacboard_flip_write(0, 1);
    EXPECT_EQ(dirty_count(), 1024);
    pacboard_draw(screen);
    pacboard_flip_write(0, 1);
    pacboard_flip_write(0, 0xff);  // bit 0 still 1
    EXPECT_EQ(dirty_count(), 0);
    pacboard_flip_write(0, 0x02);  // bit 0 clear: back upright
    EXPECT_EQ(pacboard.screen_flipped, 0);
    EXPECT_EQ(dirty_count(), 1024);
}

// A sprite at position (239, 16) lands at (0, 256); its second copy at
// (0, 0) is cut away by the sprite clip.
TEST_F(BoardVideo, SpriteWrapCopyAndClip) {
    std::memset(space.data() + 0x4000, 0, 0x800);  // blank tiles (colour 0 is all black)
    for (int o = 0; o < 16; o += 2) {
        space[0x4ff0 + o] = 0;
        space[0x4ff1 + o] = 0;
        space[0x5060 + o] = 0;  // x = 239: off the right edge
        space[0x5061 + o] = 0;
    }
    space[0x4ff0] = 1 << 2;  // sprite 0: code 1, colour 1
    space[0x4ff1] = 1;
    space[0x5060] = 239;
    space[0x5061] = 16;
    vidram_mark_all_dirty();
    pacboard_draw(screen);
    int drawn = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t p = pens[lookup[4 + testrom::sprite_pixel(images, 1, x, y)]];
            if (p != pens[0]) {
                ++drawn;
                EXPECT_EQ(at(x, 256 + y), p) << x << "," << y;
            }
        }
    EXPECT_GT(drawn, 0);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 224; ++x) ASSERT_EQ(at(x, y), pens[0]) << x << "," << y;

    // Moved up by 10 lines, the first copy reaches into the bottom rows the
    // clip keeps clear, and the wrap copy shows rows 10-15 at the top of
    // the clip.
    space[0x5061] = 10;  // y = 262
    pacboard_draw(screen);
    for (int y = 272; y < 288; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(at(x, y), pens[0]);
    for (int y = 16; y < 22; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t p = pens[lookup[4 + testrom::sprite_pixel(images, 1, x, y - 6)]];
            EXPECT_EQ(at(x, y), p) << x << "," << y;  // transparent pixels show the blank tiles
        }
}
