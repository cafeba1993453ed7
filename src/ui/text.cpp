// On-screen text: UI colours, text lists with word wrap, scrolled menus.
#include "ui/text.h"

#include <vector>

#include "base/bitmap.h"
#include "base/gfx.h"
#include "platform/platform.h"

// Turns strings into glyphs on the emulated screen. A menu goes from ui_show_menu, which scrolls a
// copy of it if needed, to ui_show_text, which refreshes the colours, draws each item with ui_text
// and presents the frame. The font's colour lookup points at ui_colour_table, so new pens take
// effect without decoding the font again.
const GfxLayoutSpec ui_font_layout = {
    8, 8, UI_FONT_CHARS, 2, {0, 8192}, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 8, 16, 24, 32, 40, 48, 56}, 64,
};

// Indexed by colour code x 4 + pixel value. ui_colours_refresh leaves slots 3, 7 and 11 alone.
uint8_t ui_colour_table[12];

GfxSet* ui_font_build() {
    const int saved = machine.view_flags;
    machine.view_flags = 0;  // the font is never rotated or flipped
    GfxSet* font = gfx_unpack_set(ui_font_data.data(), &ui_font_layout);
    machine.view_flags = saved;
    if (!font) return nullptr;
    font->color_lookup = ui_colour_table;
    font->color_count = 3;
    return font;
}

uint8_t ui_nearest_pen(int r0, int g0, int b0) {
    const int count = machine.board ? machine.board->palette_size : 0;
    // Above the largest possible score, 3 x 255 x 255 = 195075, so the first colour examined is
    // always taken.
    int best = 200000;
    uint8_t pen = 0;
    for (int i = 0; i < count && i < 256; ++i) {
        int r, g, b;
        pen_read_rgb(machine.pen_of_color[i], &r, &g, &b);
        const int score = (r - r0) * (r - r0) + (g - g0) * (g - g0) + (b - b0) * (b - b0);
        if (score < best) {
            best = score;
            pen = machine.pen_of_color[i];
        }
    }
    return pen;
}

void ui_colours_refresh() {
    struct Target {
        int slot, r, g, b;
    };
    static constexpr Target targets[9] = {
        {0, 0, 0, 0}, {1, 0, 0, 255}, {2, 255, 255, 255},  // normal
        {4, 0, 0, 0}, {5, 255, 0, 0}, {6, 255, 255, 0},    // highlighted
        {8, 0, 0, 0}, {9, 0, 0, 0},   {10, 255, 0, 0},     // notice
    };
    for (const Target& t : targets) ui_colour_table[t.slot] = ui_nearest_pen(t.r, t.g, t.b);
}

void ui_text(const UiText& item) {
    Bitmap* screen = machine.screen;
    if (!screen || !item.text) return;
    const int width = screen->width;
    int x = item.x, y = item.y;
    for (const char* p = item.text; *p; ++p) {
        const unsigned char ch = static_cast<unsigned char>(*p);
        if (ch == '\n') {
            x = item.x;
            y += UI_FONT_HEIGHT + 1;
        } else if (ch == ' ') {
            if (x == item.x) {  // start of a line: an indent
                x += UI_FONT_WIDTH;
                continue;
            }
            x += UI_FONT_WIDTH;
            int word = 0;
            for (const char* q = p + 1; *q && *q != ' ' && *q != '\n'; ++q) ++word;
            // Wraps before a word that would cross the right edge. With width 224 and x = 200,
            // three letters end at 224 and stay, four would reach 232 and move down.
            if (x + word * UI_FONT_WIDTH > width) {
                x = item.x;
                y += UI_FONT_HEIGHT + 1;
            }
        } else {
            element_draw(screen, machine.ui_font, ch, item.colour, 0, 0, x, y, nullptr, DRAW_OPAQUE, 0);
            x += UI_FONT_WIDTH;
        }
    }
}

void ui_show_text(const UiText* list, int clear) {
    const int saved = machine.view_flags;
    machine.view_flags = 0;  // text is never rotated
    ui_colours_refresh();
    if (clear && machine.screen) bitmap_blank(machine.screen);
    for (const UiText* item = list; item && item->text; ++item) ui_text(*item);
    display_present();
    machine.view_flags = saved;
}

void ui_show_menu(const UiText* list, int rows, int selected) {
    const int fh = UI_FONT_HEIGHT;
    const int h = machine.screen ? machine.screen->height : 0;
    const int n = rows;
    // Rows are taken as one and a half characters apart. For h = 288, 22 rows need 276 of the 280
    // pixels and are shown unscrolled; 23 need 288.
    if (n <= 0 || (3 * n + 3) * fh / 2 <= h - fh) {
        ui_show_text(list, 1);
        return;
    }
    if (selected < 0) selected = 0;
    if (selected > n - 1) selected = n - 1;
    const int last = 2 * n - 2;
    // Centres the selected row, then limits the shift so no space is wasted at either end.
    int shift = h / 2 - list[2 * selected].y;
    if (shift + list[0].y > 0) shift = -list[0].y;                     // first row not below the top
    if (shift + list[last].y < h - fh) shift = h - fh - list[last].y;  // last row not above the bottom line
    std::vector<UiText> copy(static_cast<size_t>(last) + 2);
    for (int i = 0; i <= last; ++i) {
        UiText item = list[i];
        item.y += shift;
        // A hidden item becomes blanks, which draw nothing; a null text here would end the list
        // early.
        if (item.y < 0 || item.y > h - fh) item = UiText{"  ", list[i].colour, 0, 0};
        copy[static_cast<size_t>(i)] = item;
    }
    copy[static_cast<size_t>(last) + 1] = UiText{nullptr, 0, 0, 0};
    ui_show_text(copy.data(), 1);
}
