// The display: the tweaked table or VESA layout each size and option picks,
// and what presenting a frame copies to the real screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "support/args.h"
#include "fake_backend.h"
#include "base/bitmap.h"
#include "base/descriptors.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/vga.h"

namespace {

// Checks the display against a fake backend, so no real screen is needed. Each fixture test starts
// from reset globals and goes through open(), which parses command-line words into
// platform_options and then calls display_open. The chosen layout is read back from display_state
// and vga_state. Most tests then call display_present and compare the copy in video memory with
// the bitmap, or read the rectangle the fake recorded in fake::state. Options must be parsed
// before the display is opened, and the backend must stay installed until the display is closed.
class Display : public ::testing::Test {
protected:
    void SetUp() override {
        fake::reset();
        platform_set_backend(&fake::backend);
        machine.view_flags = 0;
        // Needs clearing by hand: a new parse keeps skip_lines, so a scroll position from one test
        // would move the picture in the next.
        platform_options.skip_lines = 0;
        vga_tables_reset();
    }
    void TearDown() override {
        // Closing comes first, while the fake backend is still there to take the call.
        display_close();
        platform_set_backend(nullptr);
        platform_options.skip_lines = 0;
    }
    // The size is the game's own, not the screen's; the screen comes from the option words parsed
    // just before. Returns null when the display could not be opened, so callers check the result
    // before drawing.
    Bitmap* open(std::vector<std::string> words, int w = 224, int h = 288) {
        Args a(std::move(words));
        platform_parse_options(a.argc(), a.argv());
        return display_open(w, h, 0);
    }
    // Pen x + 3y (never 0) at every pixel.
    static void pattern(Bitmap* b) {
        // Pens run from 1 to 255 and each row starts three further on, so a copy that is off by a
        // row or column shows up. Pixel (0,0) is 1, (254,0) is 255 and (255,0) is 1 again. As 0
        // never occurs, a 0 in video memory means border or dark line.
        for (int y = 0; y < b->height; ++y)
            for (int x = 0; x < b->width; ++x) b->rows[y][x] = uint8_t(1 + (x + 3 * y) % 255);
    }
};

TEST_F(Display, PacmanDefaultsToTableBAndACopyOfTheBitmap) {
    Bitmap* s = open({"pacman"});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(display_state.mode, DISPLAY_TWEAKED);
    EXPECT_EQ(tweaked_modes[display_state.table].name, 'B');
    EXPECT_EQ(fake::state.open_width, 224);
    EXPECT_EQ(fake::state.open_height, 288);
    EXPECT_FALSE(fake::state.open_fullscreen);
    pattern(s);
    display_present();
    // Compares 224 * 288 = 64512 bytes in one run, which works because both sides hold their rows
    // back to back with no padding.
    EXPECT_EQ(0, std::memcmp(display_state.video_memory, s->pixels, 224 * 288));
    EXPECT_EQ(fake::state.blits, 1);
    EXPECT_EQ(fake::state.blit_w, 224);
    EXPECT_EQ(fake::state.blit_h, 288);
    // The VGA model holds table B.
    EXPECT_EQ(vga_state.crtc[0x06], 0x43);
}

TEST_F(Display, TweakedOptionsPickTheirTables) {
    struct Case {
        std::vector<std::string> args;
        int w, h;
        char table;
    } cases[] = {
        {{"pacman", "-noscanlines"}, 224, 288, 'A'},
        {{"pacman", "-224x288"}, 224, 288, 'C'},
        {{"pacman", "-224x288", "-vgafreq", "1"}, 224, 288, 'C'},
        {{"pacman", "-noscanlines", "-vsync", "-vgafreq", "1"}, 256, 256, 'E'},
        {{"pacman"}, 288, 224, 'H'},
        {{"pacman", "-noscanlines"}, 288, 224, 'G'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        // Each case starts from fresh tables and closes its display at the end, so the order of
        // the cases does not matter.
        vga_tables_reset();
        ASSERT_NE(open(c.args, c.w, c.h), nullptr);
        EXPECT_EQ(tweaked_modes[display_state.table].name, c.table);
        display_close();
    }
    // "-224x288" keeps the misc output even with a dot clock asked for.
    vga_tables_reset();
    open({"pacman", "-224x288", "-vgafreq", "1"});
    EXPECT_EQ(vga_state.misc_output, 0xa7);
}

TEST_F(Display, RotatedGameIsTransposed) {
    // Must be set before open(). The 224 by 288 game then gets a 288 wide bitmap and table H, the
    // same table an unrotated 288 by 224 game picks.
    machine.view_flags = VIEW_TRANSPOSE;
    Bitmap* s = open({"pacman"});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->width, 288);
    EXPECT_EQ(tweaked_modes[display_state.table].name, 'H');
    machine.view_flags = 0;
}

TEST_F(Display, VesaDoublingAt640x480) {
    Bitmap* s = open({"pacman", "-640x480"});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(display_state.mode, DISPLAY_VESA);
    EXPECT_EQ(fake::state.open_width, 640);
    EXPECT_EQ(fake::state.open_height, 480);
    // Doubled, the picture is 448 wide, which leaves (640 - 448) / 2 = 96 on each side. Its 288
    // rows would need 576 lines, so 480 / 2 = 240 of them are shown and 48 are left to scroll.
    EXPECT_EQ(display_state.screen_left, 96);
    EXPECT_EQ(display_state.screen_top, 0);
    EXPECT_EQ(display_state.lines_shown, 240);
    EXPECT_EQ(platform_options.no_double, 0);
    pattern(s);
    display_present();
    for (int r = 0; r < 240; r += 37) {
        const uint8_t* row = display_state.video_rows[2 * r] + 96;
        const uint8_t* dark = display_state.video_rows[2 * r + 1] + 96;
        for (int x = 0; x < 224; ++x) {
            ASSERT_EQ(row[2 * x], s->rows[r][x]) << r << "," << x;
            ASSERT_EQ(row[2 * x + 1], s->rows[r][x]);
            ASSERT_EQ(dark[2 * x], 0);  // scan line
        }
    }
    // Columns 95 and 544 are the neighbours of the 448 wide picture; a copy that runs over on
    // either side would leave a non-zero pen there.
    EXPECT_EQ(display_state.video_rows[0][95], 0);
    EXPECT_EQ(display_state.video_rows[0][96 + 448], 0);

    // Page Down scrolls one row per frame, through rows 0..48.
    fake::state.held[KEYCODE_PGDN] = true;
    // More frames than there are rows to scroll, so this also checks that scrolling stops at 288 -
    // 240 = 48.
    for (int i = 0; i < 60; ++i) display_present();
    EXPECT_EQ(platform_options.skip_lines, 48);
    EXPECT_EQ(display_state.video_rows[0][96], s->rows[48][0]);
    // Page Down is let go first, so that the upward scroll is tested with one key held.
    fake::state.held[KEYCODE_PGDN] = false;
    fake::state.held[KEYCODE_PGUP] = true;
    for (int i = 0; i < 50; ++i) display_present();
    EXPECT_EQ(platform_options.skip_lines, 0);
}

TEST_F(Display, VesaWithoutScanLinesFillsBothRows) {
    Bitmap* s = open({"pacman", "-640x480", "-noscanlines"});
    ASSERT_NE(s, nullptr);
    pattern(s);
    display_present();
    for (int x = 0; x < 448; ++x) ASSERT_EQ(display_state.video_rows[7][96 + x], s->rows[3][x / 2]) << x;
}

TEST_F(Display, DoublingOfAWidthThatIsNotAMultipleOf16) {
    // 228 is 14 * 16 + 4, so a copy working in blocks of 16 has four pixels left over. Doubled,
    // the picture is 456 by 400, which puts its corner at (640 - 456) / 2 = 92 and (480 - 400) / 2
    // = 40.
    Bitmap* s = open({"pacman", "-640x480", "-noscanlines"}, 228, 200);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(display_state.screen_left, 92);
    EXPECT_EQ(display_state.screen_top, 40);
    pattern(s);
    display_present();
    for (int x = 0; x < 456; ++x) {
        ASSERT_EQ(display_state.video_rows[41][92 + x], s->rows[0][x / 2]) << x;
        ASSERT_EQ(display_state.video_rows[42][92 + x], s->rows[1][x / 2]) << x;
    }
    EXPECT_EQ(display_state.video_rows[41][92 + 456], 0);
}

TEST_F(Display, VesaShowsTheWholeScreenAfterAColourChange) {
    Bitmap* s = open({"pacman", "-640x480", "-nodouble"});
    ASSERT_NE(s, nullptr);
    display_present();  // first frame: all of it
    EXPECT_EQ(fake::state.blit_w, 640);
    EXPECT_EQ(fake::state.blit_h, 480);
    display_present();  // then only what the copy writes
    EXPECT_EQ(fake::state.blit_w, 224);
    EXPECT_EQ(fake::state.blit_h, 288);
    pen_alloc(10, 10, 10);  // the border takes pen 0's new colour
    display_present();
    // The full-size blit lasts for one frame; the next present is back to the picture's own
    // rectangle.
    EXPECT_EQ(fake::state.blit_w, 640);
    display_present();
    EXPECT_EQ(fake::state.blit_w, 224);
}

TEST_F(Display, VesaWithoutDoubling) {
    Bitmap* s = open({"pacman", "-640x480", "-nodouble"});
    ASSERT_NE(s, nullptr);
    // Undoubled, the picture is centred both ways: (640 - 224) / 2 = 208 and (480 - 288) / 2 = 96.
    EXPECT_EQ(display_state.screen_left, 208);
    EXPECT_EQ(display_state.screen_top, 96);
    EXPECT_EQ(display_state.lines_shown, 288);
    pattern(s);
    display_present();
    // The first frame after opening blits the whole screen, so a second one is needed before the
    // recorded corner is that of the picture.
    display_present();
    EXPECT_EQ(0, std::memcmp(display_state.video_rows[96 + 287] + 208, s->rows[287], 224));
    EXPECT_EQ(fake::state.blit_x, 208);
    EXPECT_EQ(fake::state.blit_y, 96);
}

TEST_F(Display, NarrowScreenStopsDoublingAndSkipLinesIsCut) {
    // 224 > 320 / 2: no doubling; 288 rows do not fit in 240.
    Bitmap* s = open({"pacman", "-320x240", "-skiplines", "500"});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(platform_options.no_double, 1);
    EXPECT_EQ(display_state.screen_left, 48);
    EXPECT_EQ(display_state.screen_top, 0);
    EXPECT_EQ(display_state.lines_shown, 240);
    // The 500 asked for is cut to the 48 rows that do not fit, so the last screen line, 239, shows
    // bitmap row 239 + 48 = 287.
    EXPECT_EQ(platform_options.skip_lines, 48);
    pattern(s);
    display_present();
    EXPECT_EQ(0, std::memcmp(display_state.video_rows[239] + 48, s->rows[287], 224));
}

TEST_F(Display, VectorScaleFillsTheScreen) {
    Bitmap* s = open({"pacman", "-vg", "-800x600"});
    ASSERT_NE(s, nullptr);
    // min(800 / 224, 600 / 288) = 2.083: 466 -> 464, 600.
    EXPECT_EQ(s->width, 464);
    EXPECT_EQ(s->height, 600);
    EXPECT_EQ(display_state.mode, DISPLAY_VESA);
    // (800 - 464) / 2 = 168.
    EXPECT_EQ(display_state.screen_left, 168);
    display_present();
}

TEST_F(Display, RefusedModeSaysSoAndReturnsNone) {
    // Set after SetUp has reset the fake, and before open(), which passes through the fake's
    // display open call.
    fake::state.display_open_result = 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(open({"pacman", "-640x480"}), nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    // The first line names the size asked for; the second is the error text held in the fake
    // backend.
    EXPECT_EQ(out, "640x480 not possible\nfake display refused\n");
    EXPECT_EQ(display_state.mode, DISPLAY_CLOSED);
    display_present();  // nothing open: nothing happens
    EXPECT_EQ(fake::state.blits, 0);
    display_close();  // releases nothing
    EXPECT_EQ(fake::state.closes, 0);
}

TEST_F(Display, VsyncWaitsForTheRetraceBeforeEachCopy) {
    open({"pacman", "-vsync"});
    display_present();
    display_present();
    // The fake counts retrace calls, so two frames must give exactly two.
    EXPECT_EQ(fake::state.retraces, 2);
}

// Works without the fixture and without an open display, so it installs and removes the backend
// itself.
TEST(Pens, StepByThreeWithSixBitComponents) {
    fake::reset();
    platform_set_backend(&fake::backend);
    Args a({"pacman"});
    platform_parse_options(a.argc(), a.argv());
    EXPECT_EQ(pen_alloc(255, 128, 3), 0);
    EXPECT_EQ(pen_alloc(0, 0, 0), 3);
    EXPECT_EQ(pen_alloc(10, 20, 30), 6);
    // Components lose their low two bits on the way to the palette: 255 / 4 = 63, 128 / 4 = 32 and
    // 3 / 4 = 0.
    EXPECT_EQ(fake::state.palette[0][0], 63);
    EXPECT_EQ(fake::state.palette[0][1], 32);
    EXPECT_EQ(fake::state.palette[0][2], 0);
    int r, g, b;
    // Reading back is not exact. The six bits move up by two and their own top two bits fill the
    // gap, so 128 returns as 130 while 255 survives.
    pen_read_rgb(0, &r, &g, &b);
    EXPECT_EQ(r, 255);  // 63 * 4 | 3
    EXPECT_EQ(g, 130);  // 32 * 4 | 2
    EXPECT_EQ(b, 0);
    pen_read_rgb(6, &r, &g, &b);
    EXPECT_EQ(r, 8);   // 2 * 4
    EXPECT_EQ(g, 20);  // 5 * 4
    EXPECT_EQ(b, 28);  // 7 * 4
    // 86 pens later the counter wraps: 255 + 3 = 258 -> 2.
    for (int i = 3; i < 86; ++i) pen_alloc(0, 0, 0);
    // With the three pens above, the loop brings the total to 86, the last being 85 * 3 = 255.
    EXPECT_EQ(pen_alloc(0, 0, 0), 2);
    platform_set_backend(nullptr);
}

}  // namespace
