// Graphics decoding and element drawing: hand-checked decodes, the fast row
// loops against a plain per-pixel reference for every mode, flip, colour
// lookup and orientation, and the orientation itself against a picture
// turned after drawing.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "base/bitmap.h"
#include "base/gfx.h"

namespace {

// Tests decoding and drawing through the global machine state: view_flags selects the orientation
// and pen_of_color maps colours to pens. Sets and bitmaps take their shape from the flags in force
// when they are created, so each test sets the flags first and draws under the same ones. The
// layouts give small elements that can be worked out by hand, while random ROM bytes feed two
// broader checks, one against reference_draw and one against an upright picture turned point by
// point. The fixture resets the flags and pens around each test.
struct GfxTest : ::testing::Test {
    void SetUp() override {
        machine.view_flags = 0;
        // Pens differ from colour numbers except at 0 and 128, so mixing up the two shows. The
        // cast wraps (colour 86 gives 258, stored as 2), yet all 256 pens stay distinct.
        for (int i = 0; i < 256; i++) machine.pen_of_color[i] = static_cast<uint8_t>(i * 3);
    }
    void TearDown() override {
        machine.view_flags = 0;
        std::memset(machine.pen_of_color, 0, sizeof machine.pen_of_color);
    }
};

// 4 x 2 pixels, two planes four bits apart, one byte per row, two bytes per element.
GfxLayoutSpec small_layout() {
    GfxLayoutSpec l{};
    l.width = 4;
    l.height = 2;
    l.elem_count = 2;
    l.bit_planes = 2;
    // The high four bits of a byte are plane 0 and the low four plane 1, bit 0 being the leftmost.
    l.plane_bits[0] = 0;
    l.plane_bits[1] = 4;
    for (int x = 0; x < 4; x++) l.column_bits[x] = x;
    l.row_bits[0] = 0;
    l.row_bits[1] = 8;
    l.element_stride = 16;
    return l;
}

// 16 x 8 pixels, two planes side by side, 32 bytes per element.
GfxLayoutSpec wide_layout(int count) {
    GfxLayoutSpec l{};
    l.width = 16;
    l.height = 8;
    l.elem_count = count;
    l.bit_planes = 2;
    // The two bits of a pixel are adjacent, so a byte holds four pixels: 0x1b is 00 01 10 11, the
    // values 0, 1, 2, 3.
    l.plane_bits[0] = 0;
    l.plane_bits[1] = 1;
    for (int x = 0; x < 16; x++) l.column_bits[x] = 2 * x;
    // Offsets are in bits: 32 per row is 4 bytes, and eight rows make the stride of 256.
    for (int y = 0; y < 8; y++) l.row_bits[y] = 32 * y;
    l.element_stride = 256;
    return l;
}

// Elements are stacked downwards in one bitmap, so row y of element n is bitmap row n x height +
// y.
std::vector<int> element_pixels(const GfxSet* s, int n) {
    std::vector<int> v;
    for (int y = 0; y < s->height; y++)
        for (int x = 0; x < s->width; x++) v.push_back(s->pixels->rows[n * s->height + y][x]);
    return v;
}

// The drawing rules, one pixel at a time, with nothing shared with the
// fast routine.
void reference_draw(Bitmap* d, const GfxSet* s, int code, int color, int fx, int fy, int x, int y,
                    const ClipRect* clip, int mode, int transparent) {
    if (!s || mode < 0 || mode > 3) return;
    const int W = d->width, H = d->height, w = s->width, h = s->height;
    const int f = machine.view_flags;
    // The default clip is already in screen coordinates, which is why only a clip passed by the
    // caller is turned below.
    ClipRect c = clip ? *clip : ClipRect{0, W - 1, 0, H - 1};
    // The swap comes before the mirrors, since W, H, w and h are already the turned sizes. In the
    // other order x would be mirrored against the wrong dimension.
    if (f & VIEW_TRANSPOSE) {
        std::swap(x, y);
        std::swap(fx, fy);
        if (clip) c = ClipRect{c.top, c.bottom, c.left, c.right};
    }
    if (f & VIEW_MIRROR_X) {
        // Mirrors the whole element's box, not just its corner: with W = 20, w = 16 and x = 0 it
        // starts at 4 and covers columns 4 to 19.
        x = W - w - x;
        if (clip) c = ClipRect{W - 1 - c.right, W - 1 - c.left, c.top, c.bottom};
    }
    if (f & VIEW_MIRROR_Y) {
        y = H - h - y;
        if (clip) c = ClipRect{c.left, c.right, H - 1 - c.bottom, H - 1 - c.top};
    }
    // Codes past the end wrap around: with five elements, code 6 draws element 1.
    const int n = code % s->elem_count;
    // The two pen-comparing modes take `transparent` as a colour number and use its pen;
    // DRAW_SKIP_PEN compares it with the raw pixel value instead.
    const int tpen = machine.pen_of_color[transparent & 0xff];
    for (int r = 0; r < H; r++)
        for (int col = 0; col < W; col++) {
            if (col < x || col > x + w - 1 || r < y || r > y + h - 1) continue;
            if (col < c.left || col > c.right || r < c.top || r > c.bottom) continue;
            // Flips read the element backwards within its own rows, so a flipped element still
            // covers the same screen area.
            int sr = n * h + (fy ? h - 1 - (r - y) : r - y);
            int sc = fx ? w - 1 - (col - x) : col - x;
            int v = s->pixels->rows[sr][sc];
            // Without a lookup the raw value is the pen and the colour is ignored. With one,
            // colour 1 and value 3 at four pens per code read entry 7.
            int pen =
                s->color_lookup ? s->color_lookup[(color % s->color_count) * s->colors_per_code + v] : v;
            uint8_t& out = d->rows[r][col];
            switch (mode) {
            case DRAW_OPAQUE: out = pen; break;
            case DRAW_SKIP_PEN:
                if (v != transparent) out = pen;
                break;
            case DRAW_SKIP_COLOR:
                if (pen != tpen) out = pen;
                break;
            case DRAW_ONTO_COLOR:
                if (out == tpen) out = pen;
                break;
            }
        }
}

// A small modulo makes particular pens common in the background, so that DRAW_ONTO_COLOR finds
// pixels to replace.
void fill_random(Bitmap* b, std::mt19937& rng, int modulo) {
    for (int r = 0; r < b->height; r++)
        for (int c = 0; c < b->width; c++) b->rows[r][c] = static_cast<uint8_t>(rng() % modulo);
}

bool same_pixels(const Bitmap* a, const Bitmap* b) {
    // The sizes are compared first, because memcmp over a's size would otherwise read past a
    // smaller b.
    return a->width == b->width && a->height == b->height &&
           std::memcmp(a->pixels, b->pixels, static_cast<size_t>(a->width) * a->height) == 0;
}

}  // namespace

TEST_F(GfxTest, DecodesPlanesMostSignificantFirstInEveryOrientation) {
    // 0xc5 is 1100 in plane 0 and 0101 in plane 1. With plane 0 worth 2 and plane 1 worth 1, row 0
    // reads 2, 3, 0, 1; 0x3a gives 1, 0, 3, 2.
    const uint8_t rom[] = {0xc5, 0x3a, 0xff, 0x00};
    const GfxLayoutSpec l = small_layout();
    struct Case {
        int flags;
        int width, height;
        std::vector<int> element0;
    } cases[] = {
        {0, 4, 2, {2, 3, 0, 1, 1, 0, 3, 2}},
        {VIEW_MIRROR_X, 4, 2, {1, 0, 3, 2, 2, 3, 0, 1}},
        {VIEW_MIRROR_Y, 4, 2, {1, 0, 3, 2, 2, 3, 0, 1}},
        {VIEW_TRANSPOSE, 2, 4, {2, 1, 3, 0, 0, 3, 1, 2}},
        {VIEW_TRANSPOSE | VIEW_MIRROR_X, 2, 4, {1, 2, 0, 3, 3, 0, 2, 1}},
    };
    for (const Case& c : cases) {
        // Must be set before decoding, as the orientation is built into the decoded pixels.
        machine.view_flags = c.flags;
        GfxSet* s = gfx_unpack_set(rom, &l);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->width, c.width) << c.flags;
        EXPECT_EQ(s->height, c.height) << c.flags;
        EXPECT_EQ(s->elem_count, 2);
        EXPECT_EQ(s->colors_per_code, 4);
        EXPECT_EQ(s->pixels->width, c.width);
        EXPECT_EQ(s->pixels->height, c.height * 2);
        EXPECT_EQ(element_pixels(s, 0), c.element0) << "flags " << c.flags;
        // Element 1: row 0 is 0xff (both planes set), row 1 is 0x00.
        int threes = 0, zeros = 0;
        for (int v : element_pixels(s, 1)) {
            threes += v == 3;
            zeros += v == 0;
        }
        EXPECT_EQ(threes, 4);
        EXPECT_EQ(zeros, 4);
        gfx_release_set(s);
    }
}

TEST_F(GfxTest, TransposedSetSwapsElementSize) {
    // Two elements of 32 bytes each.
    std::vector<uint8_t> rom(64, 0x5a);
    const GfxLayoutSpec l = wide_layout(2);
    machine.view_flags = VIEW_TRANSPOSE;
    GfxSet* s = gfx_unpack_set(rom.data(), &l);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->width, 8);
    EXPECT_EQ(s->height, 16);
    EXPECT_EQ(s->pixels->width, 8);
    // Two elements, each 16 rows high once transposed, stacked.
    EXPECT_EQ(s->pixels->height, 32);
    gfx_release_set(s);
    gfx_release_set(nullptr);
}

TEST_F(GfxTest, RefusesLayoutsOutOfRange) {
    uint8_t rom[8] = {};
    GfxLayoutSpec l = small_layout();
    l.width = 65;
    EXPECT_EQ(gfx_unpack_set(rom, &l), nullptr);
    // Starts again from a valid layout, so the plane count is the one thing wrong in the next try.
    l = small_layout();
    l.bit_planes = 9;
    EXPECT_EQ(gfx_unpack_set(rom, &l), nullptr);
    EXPECT_EQ(gfx_unpack_set(rom, nullptr), nullptr);
}

// Every mode (and one invalid), both flips, with and without a colour
// lookup, in all eight orientations, at positions that cross every edge.
TEST_F(GfxTest, FastDrawingMatchesPerPixelReference) {
    // A fixed seed repeats the same sequence on each run, so a reported failure can be reproduced.
    std::mt19937 rng(1234);
    std::vector<uint8_t> rom(32 * 5);
    for (auto& b : rom) b = static_cast<uint8_t>(rng());
    uint8_t lookup[4 * 3];
    // Evaluated as (rng() % 4) * 3, giving 0, 3, 6 or 9.
    for (auto& p : lookup) p = static_cast<uint8_t>(rng() % 4 * 3);  // pens of colours 0-3
    lookup[0] = 0;  // colour code 0, value 0: pen of colour 0
    const GfxLayoutSpec l = wide_layout(5);
    // One rectangle inside the bitmap, one reaching beyond it, and one that is empty because its
    // left edge 20 lies right of its right edge 10.
    const ClipRect clips[] = {{3, 35, 2, 24}, {0, 100, 0, 100}, {20, 10, 0, 29}};
    const int positions[][2] = {{0, 0}, {-3, 5}, {30, -4}, {12, 25}, {-20, 0}, {39, 29}, {5, 7}};
    for (int flags = 0; flags < 8; flags++) {
        machine.view_flags = flags;
        GfxSet* s = gfx_unpack_set(rom.data(), &l);
        ASSERT_NE(s, nullptr);
        // Matches the lookup of 4 x 3 pens; a higher count would let colours read past its end.
        s->color_count = 3;
        Bitmap* fast = bitmap_alloc(41, 30);
        Bitmap* ref = bitmap_alloc(41, 30);
        // Mode 4 is the invalid one: both routines must leave the background untouched.
        for (int mode = 0; mode <= 4; mode++)
            for (int with_lookup = 0; with_lookup < 2; with_lookup++)
                for (int fx = 0; fx < 2; fx++)
                    for (int fy = 0; fy < 2; fy++)
                        for (const auto& pos : positions)
                            for (int ci = -1; ci < 3; ci++) {
                                s->color_lookup = with_lookup ? lookup : nullptr;
                                const ClipRect* clip = ci < 0 ? nullptr : &clips[ci];
                                // Pens 0 to 11 include those of colours 0 to 2, the range
                                // `transparent` is drawn from.
                                fill_random(fast, rng, 4 * 3);
                                // Both start from the same background, so pixels that should be
                                // kept are compared too. The byte count holds in each orientation,
                                // as turning only swaps the sizes.
                                std::memcpy(ref->pixels, fast->pixels, 41 * 30);
                                // Codes 5 and 6 exceed the five elements and colour 3 the three
                                // colour codes, so the wrap-around is exercised as well.
                                const int code = static_cast<int>(rng() % 7);
                                const int color = static_cast<int>(rng() % 4);
                                const int transparent = static_cast<int>(rng() % 3);
                                element_draw(fast, s, code, color, fx, fy, pos[0], pos[1], clip, mode,
                                             transparent);
                                reference_draw(ref, s, code, color, fx, fy, pos[0], pos[1], clip, mode,
                                               transparent);
                                ASSERT_TRUE(same_pixels(fast, ref))
                                    << "flags " << flags << " mode " << mode << " lookup " << with_lookup
                                    << " flip " << fx << fy << " at " << pos[0] << "," << pos[1] << " clip "
                                    << ci << " code " << code;
                            }
        bitmap_release(fast);
        bitmap_release(ref);
        gfx_release_set(s);
    }
}

// Drawing in an orientation gives the picture drawn upright and then turned:
// decoding, position, flips and clip rectangle all agree.
TEST_F(GfxTest, OrientationTurnsTheWholePicture) {
    std::mt19937 rng(99);
    std::vector<uint8_t> rom(32 * 3);
    for (auto& b : rom) b = static_cast<uint8_t>(rng());
    const GfxLayoutSpec l = wide_layout(3);
    const int W = 37, H = 23;
    const ClipRect clip{4, 30, 3, 19};
    // Maps a game point to its place in the turned bitmap, transposing first and then mirroring
    // with the turned sizes. With transpose and mirror X on the 37 x 23 screen, (4, 3) becomes (3,
    // 4) and then (19, 4), as the bitmap is 23 wide.
    auto screen_of = [](int flags, const Bitmap* b, int gx, int gy, int& sx, int& sy) {
        sx = gx;
        sy = gy;
        if (flags & VIEW_TRANSPOSE) std::swap(sx, sy);
        if (flags & VIEW_MIRROR_X) sx = b->width - 1 - sx;
        if (flags & VIEW_MIRROR_Y) sy = b->height - 1 - sy;
    };
    // Starts at 1 because orientation 0 is the upright picture used for comparison.
    for (int flags = 1; flags < 8; flags++)
        for (int mode = 0; mode < 4; mode++)
            for (int flips = 0; flips < 4; flips++) {
                const int fx = flips & 1, fy = flips >> 1;
                // x runs from -10 to 29 and y from -8 to 21, so elements also cross the edges of
                // the clip rectangle.
                const int x = static_cast<int>(rng() % 40) - 10, y = static_cast<int>(rng() % 30) - 8;
                machine.view_flags = 0;
                GfxSet* upright = gfx_unpack_set(rom.data(), &l);
                Bitmap* a = bitmap_alloc(W, H);
                fill_random(a, rng, 6);
                machine.view_flags = flags;
                GfxSet* turned = gfx_unpack_set(rom.data(), &l);
                Bitmap* b = bitmap_alloc(W, H);
                // Copies the upright background into the turned bitmap before drawing. The
                // transparent modes keep or test what is there, so both pictures must begin as the
                // same scene.
                for (int gy = 0; gy < H; gy++)
                    for (int gx = 0; gx < W; gx++) {
                        int sx, sy;
                        screen_of(flags, b, gx, gy, sx, sy);
                        b->rows[sy][sx] = a->rows[gy][gx];
                    }
                // The flags have to match those the set and bitmap were made with, so they are
                // switched around each of the two draws.
                machine.view_flags = 0;
                // Position, flips and clip are given in game coordinates and are the same in both
                // calls; element_draw does the turning.
                element_draw(a, upright, 2, 0, fx, fy, x, y, &clip, mode, 1);
                machine.view_flags = flags;
                element_draw(b, turned, 2, 0, fx, fy, x, y, &clip, mode, 1);
                for (int gy = 0; gy < H; gy++)
                    for (int gx = 0; gx < W; gx++) {
                        int sx, sy;
                        screen_of(flags, b, gx, gy, sx, sy);
                        ASSERT_EQ(b->rows[sy][sx], a->rows[gy][gx])
                            << "flags " << flags << " mode " << mode << " flips " << flips << " game point "
                            << gx << "," << gy;
                    }
                bitmap_release(a);
                bitmap_release(b);
                gfx_release_set(upright);
                gfx_release_set(turned);
            }
}

TEST_F(GfxTest, EdgesWrapAroundAndTransparency) {
    // One element of 16 x 8 with raw values 0..3 across: value = column % 4.
    GfxLayoutSpec l = wide_layout(2);
    std::vector<uint8_t> rom(64);
    for (int y = 0; y < 8; y++)
        for (int i = 0; i < 4; i++) rom[4 * y + i] = 0x1b;  // 00 01 10 11 per byte
    for (int i = 32; i < 64; i++) rom[i] = 0xff;            // element 1: all 3
    GfxSet* s = gfx_unpack_set(rom.data(), &l);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->pixels->rows[0][1], 1);
    // Two colour codes of four pens each, none of them 0, so a drawn pixel cannot be mistaken for
    // the blank background.
    const uint8_t lookup[8] = {9, 8, 7, 6, 21, 22, 23, 24};
    s->color_lookup = lookup;
    s->color_count = 2;
    Bitmap* b = bitmap_alloc(20, 10);

    // Drawn at x = -3: only columns 3 and up show, from destination column 0.
    element_draw(b, s, 0, 0, 0, 0, -3, 0, nullptr, DRAW_OPAQUE, 0);
    // Column 3 of the element holds value 3 and column 4 starts again at 0.
    EXPECT_EQ(b->rows[0][0], lookup[3]);
    EXPECT_EQ(b->rows[0][1], lookup[0]);
    EXPECT_EQ(b->rows[0][12], lookup[3]);
    // The last column, 15, landed at 12, so 13 is the first one past the element.
    EXPECT_EQ(b->rows[0][13], 0);

    // A code equal to elem_count is element 0, a colour equal to color_count is colour 0.
    bitmap_blank(b);
    element_draw(b, s, 2, 2, 0, 0, 0, 0, nullptr, DRAW_OPAQUE, 0);
    EXPECT_EQ(b->rows[0][1], lookup[1]);

    // Wholly outside the Bitmap or the clip: nothing drawn.
    bitmap_blank(b);
    const ClipRect clip{0, 4, 0, 9};
    // These three draws miss by the least possible: one column past the right edge, one past the
    // clip, and one row above the top.
    element_draw(b, s, 1, 0, 0, 0, 20, 0, nullptr, DRAW_OPAQUE, 0);
    element_draw(b, s, 1, 0, 0, 0, 5, 0, &clip, DRAW_OPAQUE, 0);
    element_draw(b, s, 1, 0, 0, 0, 0, -8, nullptr, DRAW_OPAQUE, 0);
    element_draw(b, nullptr, 1, 0, 0, 0, 0, 0, nullptr, DRAW_OPAQUE, 0);
    for (int i = 0; i < 200; i++) ASSERT_EQ(b->pixels[i], 0);

    // Skip pen: raw value 0 stays transparent although its pen (9) is visible.
    std::memset(b->pixels, 50, 200);
    element_draw(b, s, 0, 0, 0, 0, 0, 0, nullptr, DRAW_SKIP_PEN, 0);
    EXPECT_EQ(b->rows[0][0], 50);
    EXPECT_EQ(b->rows[0][1], lookup[1]);

    // Skip colour: whatever the raw value, a pen equal to the pen of palette
    // colour 0 is skipped.
    machine.pen_of_color[0] = 7;  // the pen of raw value 2 in colour 0
    std::memset(b->pixels, 50, 200);
    element_draw(b, s, 0, 0, 0, 0, 0, 0, nullptr, DRAW_SKIP_COLOR, 0);
    EXPECT_EQ(b->rows[0][2], 50);
    EXPECT_EQ(b->rows[0][3], lookup[3]);

    // Onto colour: only where the destination holds that pen.
    std::memset(b->pixels, 50, 200);
    // A single pixel with the sought pen, in a background of 50, shows that its neighbours are
    // left alone.
    b->rows[1][5] = 7;
    element_draw(b, s, 1, 1, 0, 0, 0, 0, nullptr, DRAW_ONTO_COLOR, 0);
    // Element 1 is all value 3, and colour 1 starts at entry 4 of the lookup.
    EXPECT_EQ(b->rows[1][5], lookup[4 + 3]);
    EXPECT_EQ(b->rows[1][4], 50);

    // Mirrored in x: drawn at x = 0 it lands at the right edge, mirrored;
    // flip x mirrors it back.
    machine.pen_of_color[0] = 0;
    machine.view_flags = VIEW_MIRROR_X;
    // Decoded again because s holds upright pixels. The bitmap can be reused, since mirroring does
    // not change its size.
    GfxSet* m = gfx_unpack_set(rom.data(), &l);
    m->color_lookup = nullptr;
    m->color_count = 1;
    bitmap_blank(b);
    element_draw(b, m, 0, 0, 0, 0, 0, 0, nullptr, DRAW_OPAQUE, 0);
    EXPECT_EQ(b->rows[0][19], 0);  // game column 0 holds value 0
    EXPECT_EQ(b->rows[0][18], 1);
    // Sixteen columns ending at 19 begin at 4, which shows the element's column 15, value 3.
    EXPECT_EQ(b->rows[0][4], 3);
    EXPECT_EQ(b->rows[0][3], 0);  // not covered
    element_draw(b, m, 0, 0, 1, 0, 0, 0, nullptr, DRAW_OPAQUE, 0);
    EXPECT_EQ(b->rows[0][19], 3);
    EXPECT_EQ(b->rows[0][4], 0);

    gfx_release_set(m);
    bitmap_release(b);
    gfx_release_set(s);
}

TEST_F(GfxTest, CopyIntoCopiesPensUnchanged) {
    std::mt19937 rng(7);
    // One upright and one turned orientation; the copy has to be the identity in both.
    for (int flags : {0, VIEW_TRANSPOSE | VIEW_MIRROR_Y}) {
        machine.view_flags = flags;
        Bitmap* src = bitmap_alloc(30, 20);
        Bitmap* dst = bitmap_alloc(30, 20);
        // The full range of pens is used, so remapping any pen present would break the comparison.
        fill_random(src, rng, 256);
        bitmap_copy_into(dst, src, 0, 0, 0, 0, nullptr, DRAW_OPAQUE, 0);
        EXPECT_TRUE(same_pixels(src, dst)) << flags;
        bitmap_release(src);
        bitmap_release(dst);
    }
    // Clipped: outside the rectangle the destination is kept.
    machine.view_flags = 0;
    Bitmap* src = bitmap_alloc(30, 20);
    Bitmap* dst = bitmap_alloc(30, 20);
    std::memset(src->pixels, 200, 600);
    const ClipRect clip{2, 27, 1, 18};
    bitmap_copy_into(dst, src, 0, 0, 0, 0, &clip, DRAW_OPAQUE, 0);
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 30; x++) {
            // The clip's edges are inclusive on all four sides: columns 2 and 27 and rows 1 and 18
            // are still copied.
            bool inside = x >= 2 && x <= 27 && y >= 1 && y <= 18;
            ASSERT_EQ(dst->rows[y][x], inside ? 200 : 0) << x << "," << y;
        }
    bitmap_release(src);
    bitmap_release(dst);
}
