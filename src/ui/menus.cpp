// The setup menus (DIP switches, keys, joystick), the main menu and the
// credits screen.
#include "ui/menus.h"

#include <cstdio>
#include <cstring>

#include "base/bitmap.h"
#include "base/descriptors.h"
#include "base/stop.h"
#include "input/input_ports.h"
#include "platform/backend_calls.h"
#include "platform/keys.h"

namespace {

constexpr int KEY_A = 30;
constexpr int KEY_N = 49;
constexpr int RELEASE_POLL_US = 10000;
constexpr const char RETURN_TEXT[] = "Return to Main Menu";

int screen_width() { return machine.screen ? machine.screen->width : 0; }
int screen_height() { return machine.screen ? machine.screen->height : 0; }
int font_width() { return machine.ui_font ? machine.ui_font->width : UI_FONT_WIDTH; }
int font_height() { return machine.ui_font ? machine.ui_font->height : UI_FONT_HEIGHT; }

int text_length(const char* s) { return static_cast<int>(std::strlen(s)); }

// The entries of the working input-port copy in table order, up to the end
// marker (the port-start entries included: callers filter).
template <typename F>
void for_each_entry(F&& f) {
    InputPort* p = machine.input_ports;
    if (!p) return;
    for (; (p->kind & IPK_KIND_MASK) != PORT_LIST_END; ++p) f(p);
}

// One row of a two-column screen: the name, and a value text owned here.
struct Row {
    InputPort* entry;
    char value[32];
};

// Builds the UiText list of a two-column screen: rows[i] name and value,
// then the return row; `selected` in colour 1.
void build_list(UiText* list, const Row* rows, int count, int selected, const char* const* names) {
    const int n = count + 1;
    int k = 0;
    for (int i = 0; i < count; i++) {
        const int colour = i == selected ? UI_COLOUR_HIGHLIGHT : UI_COLOUR_NORMAL;
        const int y = ui_menu_row_y(i, n);
        list[k++] = UiText{names[i], colour, 0, y};
        list[k++] = UiText{rows[i].value, colour, ui_right_x(text_length(rows[i].value)), y};
    }
    list[k++] = UiText{RETURN_TEXT, count == selected ? UI_COLOUR_HIGHLIGHT : UI_COLOUR_NORMAL,
                       ui_centre_x(text_length(RETURN_TEXT)), ui_menu_row_y(count, n)};
    list[k] = UiText{nullptr, 0, 0, 0};
}

// Up/down with wrap-around over `n` rows; true when the key was one of them.
bool move_selection(int key, int& selected, int n) {
    if (key == KEYCODE_UP) {
        selected = selected > 0 ? selected - 1 : n - 1;
        return true;
    }
    if (key == KEYCODE_DOWN) {
        selected = selected < n - 1 ? selected + 1 : 0;
        return true;
    }
    return false;
}

// The setting shown for a DIP switch: the first setting right after it whose
// value equals the switch's; null when none does.
InputPort* current_setting(InputPort* dip) {
    for (InputPort* s = dip + 1; (s->kind & IPK_KIND_MASK) == IPK_DIP_SETTING; ++s)
        if (s->base_value == dip->base_value) return s;
    return nullptr;
}

bool has_settings(InputPort* dip) { return ((dip + 1)->kind & IPK_KIND_MASK) == IPK_DIP_SETTING; }

void step_dip(InputPort* dip, int direction) {
    if (!has_settings(dip)) return;
    InputPort* first = dip + 1;
    InputPort* cur = current_setting(dip);
    InputPort* next = nullptr;
    if (!cur) {
        next = first;
    } else if (direction > 0) {
        if (((cur + 1)->kind & IPK_KIND_MASK) == IPK_DIP_SETTING) next = cur + 1;
    } else if (cur > first) {
        next = cur - 1;
    }
    if (next) dip->base_value = next->base_value & dip->owned_bits;
}

// A two-column control screen (keyboard or joystick).
enum class ControlKind { Key, Joy };

int collect_control_rows(Row* rows, const char** names, ControlKind kind) {
    int count = 0;
    for_each_entry([&](InputPort* p) {
        if (count >= UI_MENU_MAX_ENTRIES) return;
        const uint32_t k = p->kind & IPK_KIND_MASK;
        if (k == PORT_START || (p->kind & IPF_INERT)) return;
        const char* name = port_label_of(*p);
        if (!name) return;
        const int code = kind == ControlKind::Key ? port_key_of(*p) : port_joy_of(*p);
        if (code == -2) return;
        rows[count].entry = p;
        names[count] = name;
        count++;
    });
    return count;
}

// The value column: the name of each listed entry's current key or
// joystick code.
void refresh_control_values(Row* rows, int count, ControlKind kind) {
    for (int i = 0; i < count; i++) {
        const InputPort& e = *rows[i].entry;
        std::snprintf(rows[i].value, sizeof rows[i].value, "%s",
                      kind == ControlKind::Key ? key_name(port_key_of(e)) : joy_name(port_joy_of(e)));
    }
}

void wait_for_joystick_choice(InputPort* entry) {
    for (;;) {
        if (key_down(KEYCODE_ESC) || stop_requested()) return;
        controls_poll();
        bool chosen = false;
        if (key_down(KEY_A)) {
            entry->joy = JOY_ANY_BUTTON;
            chosen = true;
        }
        if (key_down(KEY_N)) {
            entry->joy = -2;
            chosen = true;
        }
        for (int code = 1; code <= 8; code++) {
            if (joy_down(code)) {
                entry->joy = code;
                chosen = true;
                break;
            }
        }
        if (chosen) return;
        be::sleep_us(RELEASE_POLL_US);
    }
}

void control_setup(ControlKind kind) {
    Row rows[UI_MENU_MAX_ENTRIES];
    const char* names[UI_MENU_MAX_ENTRIES];
    UiText list[2 * UI_MENU_MAX_ENTRIES + 2];
    int selected = 0;
    // The rows are those of the moment the screen opens: an entry set to
    // none stays listed (showing None) until the screen is opened again.
    const int count = collect_control_rows(rows, names, kind);
    const int n = count + 1;
    for (;;) {
        refresh_control_values(rows, count, kind);
        build_list(list, rows, count, selected, names);
        ui_show_menu(list, n, selected);
        const int key = key_wait_new();
        if (move_selection(key, selected, n)) continue;
        if (key == KEYCODE_ESC || key == KEYCODE_TAB || (key == KEYCODE_ENTER && selected == count)) {
            ui_leave_screen(key);
            return;
        }
        if (key != KEYCODE_ENTER) continue;

        // Assigning: the value is blanked while the screen waits.
        static const char BLANK[] = "            ";
        list[2 * selected + 1].text = BLANK;
        list[2 * selected + 1].x = screen_width() - 14 * font_width();
        ui_show_menu(list, n, selected);
        InputPort* entry = rows[selected].entry;
        if (kind == ControlKind::Key) {
            const int code = key_wait_any();
            if (stop_requested()) return;  // the program ends: no change
            switch (code) {
            case KEYCODE_ESC: entry->key = -1; break;
            case KEYCODE_TAB:
            case KEYCODE_P:
            case KEYCODE_F3:
            case KEYCODE_F4:
            case KEYCODE_F8:
            case KEYCODE_F9:
            case KEYCODE_F10:
            case KEYCODE_F11:
            case KEYCODE_F12:
                entry->key = -2;  // keys the run loop keeps for itself
                break;
            default: entry->key = code; break;
            }
            while (key_down(code) && !stop_requested()) be::sleep_us(RELEASE_POLL_US);
        } else {
            wait_for_joystick_choice(entry);
        }
    }
}

}  // namespace

int ui_menu_row_y(int i, int n) {
    const int fh = font_height();
    const int h = screen_height();
    if (i < n - 1) return (h - 3 * (n + 1) * fh / 2) / 2 + 3 * i * fh / 2;
    return (h - 3 * n * fh / 2) / 2 + 3 * n * fh / 2;
}

int ui_right_x(int length) { return screen_width() - length * font_width(); }

int ui_centre_x(int length) {
    // Computed unsigned: a text wider than the screen lands far off to the
    // right and is clipped away.
    return static_cast<int>(static_cast<unsigned>(screen_width() - length * font_width()) / 2u);
}

void ui_leave_screen(int code) {
    while (key_down(code) && !stop_requested()) be::sleep_us(RELEASE_POLL_US);
    if (machine.screen) bitmap_blank(machine.screen);
}

int ui_main_menu() {
    static const char* const items[6] = {"DIP SWITCH SETUP", "KEYBOARD SETUP", "JOYSTICK SETUP",
                                         "TRACKBALL SETUP",  "CREDITS",        "RETURN TO GAME"};
    int selected = 0;
    for (;;) {
        const int fh = font_height();
        const int h = screen_height();
        UiText list[7];
        for (int i = 0; i < 6; i++) {
            int y = (h - 10 * fh) / 2 + 2 * fh * i;
            if (i == 5) y += 2 * fh;
            list[i] = UiText{items[i], i == selected ? UI_COLOUR_HIGHLIGHT : UI_COLOUR_NORMAL,
                             ui_centre_x(text_length(items[i])), y};
        }
        list[6] = UiText{nullptr, 0, 0, 0};
        ui_show_text(list, 1);
        const int key = key_wait_new();
        if (move_selection(key, selected, 6)) continue;
        if (key == KEYCODE_ESC || key == KEYCODE_TAB || (key == KEYCODE_ENTER && selected == 5)) {
            ui_leave_screen(key);
            return 0;
        }
        if (key != KEYCODE_ENTER) continue;
        while (key_down(key) && !stop_requested()) be::sleep_us(RELEASE_POLL_US);
        switch (selected) {
        case 0: ui_dip_setup(); break;
        case 1: ui_key_setup(); break;
        case 2: ui_joy_setup(); break;
        case 3: ui_trackball_setup(); break;
        case 4: ui_show_credits(); break;
        }
    }
}

void ui_dip_setup() {
    InputPort* dips[UI_MENU_MAX_ENTRIES];
    const char* names[UI_MENU_MAX_ENTRIES];
    int count = 0;
    for_each_entry([&](InputPort* p) {
        if (count >= UI_MENU_MAX_ENTRIES) return;
        if ((p->kind & IPK_KIND_MASK) != IPK_DIP_NAME || (p->kind & IPF_INERT)) return;
        const char* name = port_label_of(*p);
        if (!name) return;
        names[count] = name;
        dips[count++] = p;
    });
    if (count == 0) return;

    Row rows[UI_MENU_MAX_ENTRIES];
    UiText list[2 * UI_MENU_MAX_ENTRIES + 2];
    int selected = 0;
    const int n = count + 1;
    for (;;) {
        for (int i = 0; i < count; i++) {
            rows[i].entry = dips[i];
            InputPort* s = current_setting(dips[i]);
            std::snprintf(rows[i].value, sizeof rows[i].value, "%s", s && s->label ? s->label : "INVALID");
        }
        build_list(list, rows, count, selected, names);
        ui_show_text(list, 1);
        const int key = key_wait_new();
        if (move_selection(key, selected, n)) continue;
        if (key == KEYCODE_ESC || key == KEYCODE_TAB || (key == KEYCODE_ENTER && selected == count)) {
            ui_leave_screen(key);
            return;
        }
        if (selected < count && key == KEYCODE_RIGHT) step_dip(dips[selected], +1);
        if (selected < count && key == KEYCODE_LEFT) step_dip(dips[selected], -1);
    }
}

void ui_key_setup() { control_setup(ControlKind::Key); }
void ui_joy_setup() { control_setup(ControlKind::Joy); }

// No supported game has trackball settings: back to the main menu at once.
void ui_trackball_setup() {}

void ui_show_credits() {
    static char text[2048];
    const char* contributors = machine.game && machine.game->contributors ? machine.game->contributors : "";
    std::snprintf(text, sizeof text, "The following people contributed to this driver:\n\n%s", contributors);
    UiText list[2] = {{text, UI_COLOUR_NORMAL, 0, 0}, {nullptr, 0, 0, 0}};
    ui_show_text(list, 1);
    const int key = key_wait_any();
    while (key_down(key) && !stop_requested()) be::sleep_us(RELEASE_POLL_US);
}
