// The built-in font, the UI colours, word wrap and menu scrolling, checked on
// the emulated screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "base/bitmap.h"
#include "base/descriptors.h"
#include "base/gfx.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "support/screen_text.h"
#include "ui/text.h"

namespace {

// A glyph has 8 bytes per plane, one for each row, with the leftmost pixel in the top bit. Row 0
// of the face of 'A' is 0x38, so x 2, 3 and 4 are set.
int face_bit(int c, int x, int y) { return (ui_font_data[8 * c + y] >> (7 - x)) & 1; }
// The shadow plane follows the face plane of 128 glyphs, 128 * 8 = 1024 bytes further on.
int shadow_bit(int c, int x, int y) { return (ui_font_data[1024 + 8 * c + y] >> (7 - x)) & 1; }

// Pins both planes byte for byte. They never overlap here: row 0 has the face at x 2 to 4 (0x38)
// and the shadow at x 5 (0x04).
TEST(UiFont, LetterAIsExactlyAsDrawn) {
    const uint8_t face[8] = {0x38, 0x6c, 0xc6, 0xc6, 0xfe, 0xc6, 0xc6, 0x00};
    const uint8_t shadow[8] = {0x04, 0x12, 0x31, 0x21, 0x01, 0x39, 0x21, 0xe7};
    for (int y = 0; y < 8; ++y) {
        EXPECT_EQ(ui_font_data[8 * 'A' + y], face[y]) << "row " << y;
        EXPECT_EQ(ui_font_data[1024 + 8 * 'A' + y], shadow[y]) << "row " << y;
    }
}

// Lowercase g, j, p, q and y hang below the line the other characters
// stand on (row 6), and g, p, q, y start at the height of the small letters,
// so that they read as letters, not as 9 or P.
TEST(UiFont, DescendersGoBelowTheLine) {
    // Finds the first and last face row with a pixel. An empty glyph gives top 8 and bottom -1,
    // which passes the check against row 6.
    auto face_rows = [](int c, int* top, int* bottom) {
        *top = 8;
        *bottom = -1;
        for (int y = 0; y < 8; ++y)
            if (ui_font_data[8 * c + y]) {
                *top = std::min(*top, y);
                *bottom = y;
            }
    };
    const std::string descenders = "gjpqy";
    int o_top, o_bottom;
    // The small 'o' supplies the height of the small letters, so the test follows a redrawn font
    // and holds no fixed top row.
    face_rows('o', &o_top, &o_bottom);
    EXPECT_EQ(o_bottom, 6);
    for (int c = 33; c < 127; ++c) {
        int top, bottom;
        face_rows(c, &top, &bottom);
        if (descenders.find(char(c)) == std::string::npos) {
            EXPECT_LE(bottom, 6) << char(c);
            continue;
        }
        EXPECT_EQ(bottom, 7) << char(c) << " has no descender";
        // 'j' is left out of the height check and need only reach row 7.
        if (c != 'j') {
            EXPECT_EQ(top, o_top) << char(c) << " is not as high as the small letters";
        }
    }
}

TEST(UiFont, BlankCodesValueThreeAndDistinctGlyphs) {
    // These codes must be empty in both planes; a shadow alone would still leave marks on the
    // screen.
    for (int c : {0, 14, 32})
        for (int y = 0; y < 8; ++y) {
            EXPECT_EQ(ui_font_data[8 * c + y], 0) << c;
            EXPECT_EQ(ui_font_data[1024 + 8 * c + y], 0) << c;
        }
    std::set<std::string> seen;
    for (int c = 0; c < 128; ++c) {
        bool three = false, face = false;
        // Collects the glyph as 64 pixel values, so two glyphs count as equal only if face and
        // shadow both match.
        std::string bytes;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                three |= face_bit(c, x, y) && shadow_bit(c, x, y);
                face |= face_bit(c, x, y) != 0;
                // The pixel value is 2 for the face, 1 for the shadow, 0 for the background and 3
                // where both planes are set, which is allowed in glyph 15 alone.
                bytes += static_cast<char>(2 * face_bit(c, x, y) + shadow_bit(c, x, y));
            }
        EXPECT_EQ(three, c == 15) << "value 3 in glyph " << c;
        // Codes outside 33 to 126 are exempt, since the blank ones are alike by design.
        if (c > 32 && c < 127) {
            EXPECT_TRUE(face) << "printable " << c << " has no face";
            EXPECT_TRUE(seen.insert(bytes).second) << "glyph " << c << " looks like another one";
        }
    }
}

// A machine with a 16-colour palette, an emulated screen and the UI font.
class UiScreen : public ::testing::Test {
protected:
    // machine.board points at this member, so it has to live as long as the test; TearDown clears
    // the machine before it goes away.
    MachineSpec board_desc{};
    // A separate call and not a SetUp, because the tests need different screen sizes and palettes.
    // It must come before any drawing.
    void open(int width, int height, const int (*rgb)[3], int colours) {
        headless_state_reset();
        platform_set_backend(&headless_backend);
        machine = MachineState{};
        board_desc.palette_size = colours;
        machine.board = &board_desc;
        // The pen counter lives outside the machine, so clearing the machine does not reset it.
        // Without this line the pens would carry on from an earlier test.
        display_state.next_pen = 0;
        for (int i = 0; i < colours; ++i)
            machine.pen_of_color[i] = static_cast<uint8_t>(pen_alloc(rgb[i][0], rgb[i][1], rgb[i][2]));
        machine.screen = bitmap_alloc(width, height);
        machine.ui_font = ui_font_build();
        ASSERT_NE(machine.ui_font, nullptr);
        // Comes after the pens are allocated, as the table is worked out from them.
        ui_colours_refresh();
    }
    void TearDown() override {
        gfx_release_set(machine.ui_font);
        bitmap_release(machine.screen);
        machine = MachineState{};
        platform_set_backend(nullptr);
    }
    // Reads the emulated bitmap directly, so these tests need not present a frame.
    ShownFrame shown() const { return frame_of(machine.screen); }
};

// The dark grey at the end is close to black but must lose to it: its pen appears nowhere in the
// expected table below.
const int standard_rgb[6][3] = {{0, 0, 0},   {0, 0, 255},   {255, 255, 255},
                                {255, 0, 0}, {255, 255, 0}, {40, 40, 40}};

TEST_F(UiScreen, ColoursComeFromTheNearestPens) {
    open(64, 64, standard_rgb, 6);
    const uint8_t* p = machine.pen_of_color;
    // Three colour codes of four slots, indexed by the pixel value: background, shadow, face, and
    // the value 3, whose slot is 0.
    const uint8_t want[12] = {p[0], p[1], p[2], 0, p[0], p[3], p[4], 0, p[0], p[0], p[3], 0};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(ui_colour_table[i], want[i]) << "slot " << i;
}

// Entries 1 and 3 are the same darkest grey, and the lower one must be taken. Slot 5 wants red and
// gets the nearest, entry 2.
TEST_F(UiScreen, WithoutBlackTheDarkestLowestPenWins) {
    const int rgb[4][3] = {{90, 90, 90}, {20, 20, 20}, {200, 0, 0}, {20, 20, 20}};
    open(64, 64, rgb, 4);
    EXPECT_EQ(ui_colour_table[0], machine.pen_of_color[1]);
    EXPECT_EQ(ui_colour_table[8], machine.pen_of_color[1]);
    EXPECT_EQ(ui_colour_table[5], machine.pen_of_color[2]);
}

TEST_F(UiScreen, DecodedGlyphUsesTheColourCodes) {
    open(64, 64, standard_rgb, 6);
    // An entry with a null text ends the list.
    const UiText list[] = {{"A", UI_COLOUR_HIGHLIGHT, 8, 8}, {nullptr, 0, 0, 0}};
    ui_show_text(list, 1);
    const uint8_t* p = machine.pen_of_color;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // The value selects a slot within the highlight group: 2 gives yellow, 1 red and 0
            // black, as in the table test above.
            const int v = 2 * face_bit('A', x, y) + shadow_bit('A', x, y);
            const uint8_t want = v == 2 ? p[4] : v == 1 ? p[3] : p[0];
            EXPECT_EQ(machine.screen->rows[8 + y][8 + x], want) << x << "," << y;
        }
}

// The expected lines are as wide as the screen, trailing spaces included, because the test reads
// width / 8 characters.
struct WrapCase {
    const char* name;
    const char* text;
    int width;
    std::vector<std::pair<int, std::string>> lines;  // y, text read from x 0
};

// GoogleTest finds this by the argument type, so a failure shows the text and width instead of raw
// bytes. It has to stay in the namespace of WrapCase.
void PrintTo(const WrapCase& c, std::ostream* os) { *os << '"' << c.text << "\" in " << c.width; }

class WordWrap : public UiScreen, public ::testing::WithParamInterface<WrapCase> {};

// Lines are 9 pixels apart, the 8 of a glyph and one between, so a second line is looked for at y
// 9.
TEST_P(WordWrap, LinesLandWhereExpected) {
    const WrapCase& c = GetParam();
    open(c.width, 40, standard_rgb, 6);
    const UiText list[] = {{c.text, UI_COLOUR_NORMAL, 0, 0}, {nullptr, 0, 0, 0}};
    ui_show_text(list, 1);
    const ShownFrame f = shown();
    for (const auto& [y, text] : c.lines) EXPECT_EQ(f.read(0, y, c.width / 8), text) << "y " << y;
}

// At 64 pixels a line holds 8 characters. "ABCD EFGH" needs 9, so the break falls after ABCD, and
// "EFGH IJ" fits with 7. A word of 10 letters runs off the edge and loses "IJ", and the next word
// starts a new line. The names become part of the test names, so they must be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, WordWrap,
    ::testing::Values(
        WrapCase{"FitsExactly", "AB CD EF", 64, {{0, "AB CD EF"}}},
        WrapCase{"WrapsAtLastSpaceThatFits", "ABCD EFGH IJ", 64, {{0, "ABCD    "}, {9, "EFGH IJ "}}},
        WrapCase{"NewlineStartsAtItemX", "AB\nCD", 64, {{0, "AB      "}, {9, "CD      "}}},
        WrapCase{"LeadingSpacesIndent", "  AB", 64, {{0, "  AB    "}}},
        WrapCase{"LongWordIsNotBroken", "ABCDEFGHIJ KL", 64, {{0, "ABCDEFGH"}, {9, "KL      "}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UiScreen, SpacesKeepThePictureWithoutClear) {
    open(64, 16, standard_rgb, 6);
    // 77 marks pixels that nobody has drawn. The space fills x 8 to 15, and with the clear
    // argument at 0 those pixels must keep the mark.
    std::memset(machine.screen->pixels, 77, 64 * 16);
    const UiText list[] = {{"A B", UI_COLOUR_NORMAL, 0, 0}, {nullptr, 0, 0, 0}};
    ui_show_text(list, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 8; x < 16; ++x) EXPECT_EQ(machine.screen->rows[y][x], 77);
    EXPECT_EQ(shown().read(16, 0, 1), "B");
}

TEST_F(UiScreen, TextIsNeverRotated) {
    open(64, 16, standard_rgb, 6);
    // Both mirror flags are on only while the text is drawn. The call has to leave them as they
    // were, whatever it does with them meanwhile.
    machine.view_flags = VIEW_MIRROR_X | VIEW_MIRROR_Y;
    const UiText list[] = {{"AB", UI_COLOUR_NORMAL, 0, 0}, {nullptr, 0, 0, 0}};
    ui_show_text(list, 1);
    EXPECT_EQ(machine.view_flags, VIEW_MIRROR_X | VIEW_MIRROR_Y);
    machine.view_flags = 0;
    // Mirrored drawing would have put the text at the opposite corner, so finding "AB" at the top
    // left shows that the flags had no effect.
    EXPECT_EQ(shown().read(0, 0, 2), "AB");
}

// A menu laid out as the setup screens do: row i at y0 + 12 i, the return row
// a little apart. The left item of row i is the letter 'A' + i (then 'a' ...).
class MenuScroll : public UiScreen {
protected:
    std::vector<std::string> names;
    std::vector<UiText> items;
    // `rows` includes the return row. For 30 rows on 288 lines the ordinary rows start at (288 -
    // 372) / 2 = -42 and go on in steps of 12, while the return row lies at -36 + 360 = 324, so
    // both ends begin off the screen.
    void build(int rows, int height) {
        const int fh = 8;
        names.clear();
        items.clear();
        for (int i = 0; i < rows; ++i)
            names.push_back(std::string(1, static_cast<char>(i < 26 ? 'A' + i : 'a' + i - 26)));
        // A second loop, because the items keep c_str() pointers and `names` must have stopped
        // growing by then.
        for (int i = 0; i < rows; ++i) {
            const int y = i < rows - 1 ? (height - 3 * (rows + 1) * fh / 2) / 2 + 3 * i * fh / 2
                                       : (height - 3 * rows * fh / 2) / 2 + 3 * rows * fh / 2;
            items.push_back(UiText{names[static_cast<size_t>(i)].c_str(), 0, 0, y});
            // The return row has no value, so row r begins at item 2 * r, the last row included.
            if (i < rows - 1) items.push_back(UiText{"X", 0, 200, y});
        }
        items.push_back(UiText{nullptr, 0, 0, 0});
    }
    // Searches the first column for the row's letter and returns its y. -1000 means that it is not
    // fully visible, a value no real position can have.
    int shown_y(int row) {
        const ShownFrame f = shown();
        for (int y = 0; y + 8 <= f.height; ++y)
            if (f.read(0, y, 1) == names[static_cast<size_t>(row)]) return y;
        return -1000;
    }
};

TEST_F(MenuScroll, ThirtyRowsOnA288LineScreen) {
    open(224, 288, standard_rgb, 6);
    build(30, 288);
    ui_show_menu(items.data(), 30, 0);
    // The list moves down by 42, just enough to bring row 0 from -42 to the top edge.
    EXPECT_EQ(shown_y(0), 0);
    ui_show_menu(items.data(), 30, 29);
    // The other end: the return row sits flush with the bottom, 288 - 8.
    EXPECT_EQ(shown_y(29), 280);
    ui_show_menu(items.data(), 30, 15);
    // Unscrolled, row 15 would be at -42 + 180 = 138. The shift of 6 takes it to 288 / 2 and
    // leaves row 0 at -36.
    EXPECT_EQ(shown_y(15), 144);   // moved to the middle
    EXPECT_EQ(shown_y(0), -1000);  // scrolled off the top
}

// With 8 rows the menu runs from y 90 to 200, so even selecting the last row must not move it.
TEST_F(MenuScroll, AMenuThatFitsIsDrawnUnchanged) {
    open(224, 288, standard_rgb, 6);
    build(8, 288);
    ui_show_menu(items.data(), 8, 7);
    for (int r = 0; r < 8; ++r) EXPECT_EQ(shown_y(r), items[static_cast<size_t>(2 * r)].y) << r;
}

}  // namespace
