// On-screen text: the built-in 8x8 font, the UI colours picked from the
// running game's palette, text lists with word wrap, and scrolled menus.
#pragma once
#include <array>
#include <cstdint>

#include "base/descriptors.h"

// Colour codes of the UI font.
constexpr int UI_COLOUR_NORMAL = 0;     // white on black, blue shadow
constexpr int UI_COLOUR_HIGHLIGHT = 1;  // yellow on black, red shadow
constexpr int UI_COLOUR_NOTICE = 2;     // red on black, black shadow

constexpr int UI_FONT_WIDTH = 8;
constexpr int UI_FONT_HEIGHT = 8;
constexpr int UI_FONT_CHARS = 128;
constexpr int UI_FONT_BYTES = 2048;

// Font glyphs used by the volume bar.
constexpr int UI_GLYPH_BAR_LEFT = 16;
constexpr int UI_GLYPH_BAR_RIGHT = 17;
constexpr int UI_GLYPH_BAR_CELL = 21;

// One item of text; a list ends with an item whose text is null.
struct UiText {
    const char* text;
    int colour;  // UI_COLOUR_*
    int x, y;    // pixels in the emulated screen
};

// The font data: 128 characters of 8x8, two bit planes of 1024 bytes each
// (plane 0 first); row y of character c is byte 8c + y of each plane, bit 7
// the leftmost pixel. Pixel value = 2 x plane 0 bit + plane 1 bit: 2 face,
// 1 shadow, 0 background.
extern const std::array<uint8_t, UI_FONT_BYTES> ui_font_data;
// Its decoding layout.
extern const GfxLayoutSpec ui_font_layout;

// The UI colour table: 3 colour codes x 4 pixel values of pens. It is the
// font's colour lookup and is refreshed at every ui_show_text.
extern uint8_t ui_colour_table[12];

// Decodes the font (never rotated or flipped); null when memory runs out.
// screen_open keeps it in machine.ui_font.
GfxSet* ui_font_build();

// The game pen (among pen_of_color[0 .. palette_size - 1]) whose colour is
// nearest to (r, g, b); the lowest-numbered one on ties.
uint8_t ui_nearest_pen(int r, int g, int b);
// Refreshes the nine UI colour slots from the palette in force.
void ui_colours_refresh();

// Draws one item with the word-wrap rules into the emulated screen (no
// clear, no presentation, orientation as it is).
void ui_text(const UiText& item);

// Draws every item of `list` (clearing the screen first when `clear` is
// nonzero) and presents the frame. Text is never rotated.
void ui_show_text(const UiText* list, int clear);

// Draws a menu of `rows` rows whose items come in pairs (row r = items 2r and
// 2r + 1, the last row only item 2(rows - 1)), shifted so that row
// `selected` is visible when the menu does not fit; always clears first.
void ui_show_menu(const UiText* list, int rows, int selected);
