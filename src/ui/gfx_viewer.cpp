// The graphics viewer: every element of a decoded set in a grid, with keys
// to change the set, the colour and the first line shown.
#include "ui/gfx_viewer.h"

#include <cstdio>

#include "base/bitmap.h"
#include "base/descriptors.h"
#include "base/gfx.h"
#include "platform/backend_calls.h"
#include "platform/keys.h"
#include "ui/menus.h"
#include "ui/text.h"

// Shows one decoded graphics set at a time as a grid and redraws it after each key press. The set,
// colour and first row live in gfx_viewer_state, which is reset on opening; each pass draws from
// them, waits for a key, changes them within the set's limits and loops until F4 or Esc.
GfxViewerState gfx_viewer_state;

void gfx_viewer_state_reset() { gfx_viewer_state = GfxViewerState{}; }

int ui_gfx_viewer() {
    const MachineSpec* board = machine.board;
    // These checks come before the view flags are changed, so an early return has nothing to
    // restore.
    if (!board || !board->graphics_sets || board->graphics_sets[0].region == -1) return 0;
    Bitmap* screen = machine.screen;
    if (!screen) return 0;

    const int saved_view = machine.view_flags;
    machine.view_flags = 0;
    gfx_viewer_state_reset();
    GfxViewerState& v = gfx_viewer_state;
    const int fh = machine.ui_font ? machine.ui_font->height : UI_FONT_HEIGHT;
    int key = 0;
    for (;;) {
        const GfxSet* set = machine.sets[v.set];
        const GfxDecodeEntry& entry = board->graphics_sets[v.set];
        const int elem_w = entry.layout->width;
        const int elem_h = entry.layout->height;
        const int per_line = screen->width / elem_w;
        const int total = entry.layout->elem_count;
        // Rounds up so that a partly filled last row counts: 256 elements at 28 per line give 283
        // / 28 = 10 rows.
        const int rows = (total + per_line - 1) / per_line;

        bitmap_blank(screen);
        if (set) {
            // The code starts at the first visible row, while k counts from 0 to give the place on
            // screen, below the header line.
            for (int code = v.line * per_line, k = 0; code < total; code++, k++) {
                const int x = (k % per_line) * elem_w;
                const int y = (k / per_line) * elem_h + fh + 1;
                if (y >= screen->height) break;  // everything further down is clipped away
                element_draw(screen, set, code, v.colour, 0, 0, x, y, nullptr, DRAW_OPAQUE, 0);
            }
        }
        char header[64];
        std::snprintf(header, sizeof header, "GFXSET %d  COLOR %d  LINE %d ", v.set, v.colour, v.line);
        UiText list[2] = {{header, UI_COLOUR_NOTICE, 0, 0}, {nullptr, 0, 0, 0}};
        ui_show_text(list, 0);

        key = key_wait_new();
        switch (key) {
        case KEYCODE_RIGHT:
            // The bound is tested first, so neither array is read past its last set. A missing set
            // or a region of -1 ends the list.
            if (v.set + 1 < MAX_GFX_SETS && machine.sets[v.set + 1] &&
                board->graphics_sets[v.set + 1].region != -1) {
                v.set++;
                v.line = 0;
            }
            break;
        case KEYCODE_LEFT:
            if (v.set > 0) {
                v.set--;
                v.line = 0;
            }
            break;
        case KEYCODE_UP:
            if (v.colour < entry.color_count - 1) v.colour++;
            break;
        case KEYCODE_DOWN:
            if (v.colour > 0) v.colour--;
            break;
        case KEYCODE_PGDN:
            // Scrolling stops with the last row at the top, so the grid never scrolls out of view
            // entirely.
            if (v.line < rows - 1) v.line++;
            break;
        case KEYCODE_PGUP:
            if (v.line > 0) v.line--;
            break;
        default: break;
        }
        if (key == KEYCODE_F4 || key == KEYCODE_ESC) break;
        // A new set may have fewer colours or rows: the viewer never shows
        // more than the set has.
        const GfxDecodeEntry& now = board->graphics_sets[v.set];
        // The limit comes from the set chosen by this key, not the one just drawn: colour 31
        // becomes 15 in a set with 16 colours, and 0 in a set with none.
        if (v.colour > now.color_count - 1) v.colour = now.color_count > 0 ? now.color_count - 1 : 0;
    }
    // Waits for the closing key to be released and blanks the screen before the saved view flags
    // return.
    ui_leave_screen(key);
    machine.view_flags = saved_view;
    return 0;
}
