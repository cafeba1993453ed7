// The setup screens and the graphics viewer driven by scripted keys; what
// they show is read back from the presented frames.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "drivers/pacman/games.h"
#include "base/bitmap.h"
#include "base/descriptors.h"
#include "base/gfx.h"
#include "input/input_ports.h"
#include "platform/headless/headless.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "support/screen_text.h"
#include "ui/gfx_viewer.h"
#include "ui/menus.h"
#include "ui/text.h"

namespace {

// The tests compare stored values with these numbers as well as typing them: assigning Q must
// store 16, and the default key for Up must read back as 72.
constexpr int K_UP = 72, K_DOWN = 80, K_LEFT = 75, K_RIGHT = 77, K_ENTER = 28, K_ESC = 1;
constexpr int K_F4 = 62, K_F12 = 88, K_PGUP = 73, K_PGDN = 81, K_N = 49, K_Q = 16;

// Strips spaces at both ends and keeps those inside, so "  Service Mode " becomes "Service Mode".
// A string of spaces is emptied by the loop, finds no first character and gives "".
std::string trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    size_t i = s.find_first_not_of(' ');
    return i == std::string::npos ? "" : s.substr(i);
}

// Builds a Pac-Man machine without running its game. The screens edit `ports` through
// machine.input_ports, and the tests read the results from the same entries, so a change made by
// one screen run is still there for the next run in that test.
class SetupScreens : public ::testing::Test {
protected:
    std::vector<InputPort> ports;
    std::vector<uint8_t> gfx_rom;

    void SetUp() override {
        headless_state_reset();
        platform_set_backend(&headless_backend);
        // Everything below fills this fresh state; clearing it any later would lose the screen,
        // pens and font.
        machine = MachineState{};
        machine.game = &game_pacman;
        machine.board = &pacman_board;
        machine.screen = display_open(224, 288, 2);
        ASSERT_NE(machine.screen, nullptr);
        // A palette with the colours the UI looks for.
        const int rgb[5][3] = {{0, 0, 0}, {0, 0, 255}, {255, 255, 255}, {255, 0, 0}, {255, 255, 0}};
        // Colours 0 to 4 get the five rows of the table and the other 251 are black, so no pen
        // entry is left unset.
        for (int i = 0; i < 256; i++) {
            const int* c = rgb[i < 5 ? i : 0];
            machine.pen_of_color[i] = static_cast<uint8_t>(pen_alloc(c[0], c[1], c[2]));
        }
        machine.ui_font = ui_font_build();
        ASSERT_NE(machine.ui_font, nullptr);
        // The UI colours are picked from the palette pens, so this has to follow the loop that
        // allocates them.
        ui_colours_refresh();
        use_ports(pacman_input_ports, false);
    }
    void TearDown() override {
        // The loop variable is a reference to the pointer, so setting it to null clears the slot
        // in the machine and not a copy. The Viewer tests fill these slots and rely on this
        // teardown.
        for (GfxSet*& s : machine.sets) {
            gfx_release_set(s);
            s = nullptr;
        }
        gfx_release_set(machine.ui_font);
        machine.ui_font = nullptr;
        display_close();
        // Cleared after the releases, because the pointers they need live in this struct.
        machine = MachineState{};
        headless_state_reset();
    }
    // The working copy as the machine build makes it: cheat-only entries
    // inert unless cheats are on.
    void use_ports(const InputPort* table, bool cheat) {
        // Rebuilding the vector invalidates pointers obtained earlier from dip() or control(), so
        // tests fetch them again after calling this.
        ports.clear();
        for (const InputPort* p = table;; ++p) {
            InputPort e = *p;
            // The whole kind is replaced, not just flagged, so the entry no longer counts as a
            // switch or control of its former kind.
            if (!cheat && (e.kind & IPF_CHEATONLY)) e.kind = IPF_INERT;
            ports.push_back(e);
            // The end marker is copied before the loop stops, as key_rows() and the screens need
            // it. The test looks at the source entry, and a table without a marker would be read
            // past its end.
            if ((p->kind & IPK_KIND_MASK) == PORT_LIST_END) break;
        }
        // Taken after the last push_back, since growing the vector may move its entries.
        machine.input_ports = ports.data();
    }
    // Replaces the script with one press per code. The screens present a frame before taking a
    // key, so frame 0 is the opening state and frame i shows the effect of the first i keys; the
    // last key, which leaves, has no frame of its own.
    void keys(std::initializer_list<int> codes) {
        std::vector<KeyPress> script;
        for (int c : codes) script.push_back(KeyPress{0, c, 1});
        headless_set_script(script);
    }
    // Finds a switch by the text of its label and returns the live entry, whose base_value holds
    // the chosen setting. The result is null if there is no such switch, for instance a cheat
    // switch made inert by use_ports().
    InputPort* dip(const char* label) {
        for (InputPort& p : ports)
            if ((p.kind & IPK_KIND_MASK) == IPK_DIP_NAME && p.label && !std::strcmp(p.label, label))
                return &p;
        return nullptr;
    }
    // Rows of the keyboard (or joystick) screen: named entries with a key
    // (a joystick code), not inert, and the return row.
    int key_rows(bool joy = false) {
        // Starts at 1 for the return row. The total must match what the screen drew, because the
        // height of the rows depends on it.
        int n = 1;
        for (InputPort& p : ports) {
            const uint32_t k = p.kind & IPK_KIND_MASK;
            if (k == PORT_LIST_END) break;
            const int code = joy ? port_joy_of(p) : port_key_of(p);
            // The code -2 means none. An entry set to none drops out of this count at once, while
            // an open screen goes on listing it, so the moment of the call matters.
            if (k != PORT_START && !(p.kind & IPF_INERT) && port_label_of(p) && code != -2) n++;
        }
        return n;
    }
    // Returns the first live entry whose low 18 bits equal `kind`; flags above those bits are
    // ignored, apart from the inert flag, which rules an entry out. Null if nothing matches.
    InputPort* control(uint32_t kind) {
        for (InputPort& p : ports)
            if ((p.kind & 0x3ffff) == kind && !(p.kind & IPF_INERT)) return &p;
        return nullptr;
    }
};

// The centred text of `text`'s length at y.
std::string centred(const ShownFrame& f, int y, const std::string& text) {
    // The length of the expected text fixes both the start column and the number of characters
    // read, so the caller passes the very string it compares with.
    return f.read(ui_centre_x(static_cast<int>(text.size())), y, static_cast<int>(text.size()));
}

// Reads the rows of a two-column screen of n rows (the return row last) as
// (name, value) pairs.
std::vector<std::pair<std::string, std::string>> rows_of(const ShownFrame& f, int n) {
    std::vector<std::pair<std::string, std::string>> out;
    for (int i = 0; i < n - 1; i++) {
        // 28 characters of 8 pixels cover the full 224-pixel width.
        const std::string row = f.read(0, ui_menu_row_y(i, n), 28);
        // Two spaces in a row end the name, so single spaces as in "Bonus Life" stay inside it. A
        // row without such a gap becomes a name with an empty value.
        const size_t gap = row.find("  ");
        out.emplace_back(trim(row.substr(0, gap)), gap == std::string::npos ? "" : trim(row.substr(gap)));
    }
    return out;
}

// Runs the same table with and without cheats. "Rack Test" and "Speedup Cheat" may appear only in
// the second case, which also shifts the other rows and so tests the layout for 8 and for 10 rows.
TEST_F(SetupScreens, DipScreenListsPacManSwitchesInOrder) {
    struct Case {
        bool cheat;
        std::vector<std::pair<std::string, std::string>> rows;
    } cases[] = {
        {false,
         {{"Service Mode", "Off"},
          {"Cabinet", "Upright"},
          {"Coinage", "1 Coin/1 Credit"},
          {"Lives", "3"},
          {"Bonus Life", "10000"},
          {"Difficulty", "Normal"},
          {"Ghost Names", "Normal"}}},
        {true,
         {{"Rack Test", "Off"},
          {"Service Mode", "Off"},
          {"Cabinet", "Upright"},
          {"Coinage", "1 Coin/1 Credit"},
          {"Lives", "3"},
          {"Bonus Life", "10000"},
          {"Difficulty", "Normal"},
          {"Ghost Names", "Normal"},
          {"Speedup Cheat", "Off"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cheat ? "with -cheat" : "without -cheat");
        use_ports(pacman_input_ports, c.cheat);
        // Made anew for each case, so that frames[0] belongs to this run.
        FrameRecorder rec;
        keys({K_ESC});
        ui_dip_setup();
        ASSERT_EQ(rec.frames.size(), 1u);
        // The extra row is the return row. It is centred and has no value, so rows_of() leaves it
        // out and it is checked separately.
        const int n = static_cast<int>(c.rows.size()) + 1;
        EXPECT_EQ(rows_of(rec.frames[0], n), c.rows);
        EXPECT_EQ(centred(rec.frames[0], ui_menu_row_y(n - 1, n), "Return to Main Menu"),
                  "Return to Main Menu");
    }
}

// Three Downs reach row 3, Lives. Its setting "3" is stored as 0x08 and "5" as 0x0c; the second
// Right finds no further setting and must change nothing.
TEST_F(SetupScreens, DipRightStepsToTheNextSettingAndStopsAtTheLast) {
    FrameRecorder rec;
    keys({K_DOWN, K_DOWN, K_DOWN, K_RIGHT, K_RIGHT, K_ESC});
    ui_dip_setup();
    ASSERT_EQ(rec.frames.size(), 6u);
    EXPECT_EQ(rows_of(rec.frames[3], 8)[3], std::make_pair(std::string("Lives"), std::string("3")));
    EXPECT_EQ(rows_of(rec.frames[4], 8)[3].second, "5");
    EXPECT_EQ(rows_of(rec.frames[5], 8)[3].second, "5");
    EXPECT_EQ(dip("Lives")->base_value, 0x0c);
    // Left goes back down and stops at the first setting.
    keys({K_DOWN, K_DOWN, K_DOWN, K_LEFT, K_LEFT, K_LEFT, K_LEFT, K_LEFT, K_ESC});
    ui_dip_setup();
    // This run began at the 0x0c left by the first one. Five Lefts are more than the steps
    // available, so 0x00, the first setting, shows that the value does not wrap round.
    EXPECT_EQ(dip("Lives")->base_value, 0x00);
}

// With no matching setting there is no neighbour to step to, so Right and Left must both land on
// the first setting, "1".
TEST_F(SetupScreens, InvalidSettingShowsAndRecovers) {
    for (int key : {K_RIGHT, K_LEFT}) {
        dip("Lives")->base_value = 0xff;  // bits outside the switch: no setting matches
        FrameRecorder rec;
        keys({K_DOWN, K_DOWN, K_DOWN, key, K_ESC});
        ui_dip_setup();
        EXPECT_EQ(rows_of(rec.frames[0], 8)[3].second, "INVALID");
        EXPECT_EQ(rows_of(rec.frames[4], 8)[3].second, "1");
        // The full value is compared, so the stray bits of 0xff must be gone as well.
        EXPECT_EQ(dip("Lives")->base_value, 0x00);
    }
}

// Up on the first row selects the return row, and Enter there leaves without touching a setting:
// Lives keeps its 0x08.
TEST_F(SetupScreens, UpAndDownWrapAroundAndEnterOnReturnLeaves) {
    FrameRecorder rec;
    keys({K_UP, K_ENTER});
    ui_dip_setup();
    ASSERT_EQ(rec.frames.size(), 2u);
    EXPECT_EQ(machine.screen->pixels[0], 0);  // cleared on leaving
    EXPECT_EQ(dip("Lives")->base_value, 0x08);
    // Down on the return row goes to the first row, and the next Down to the second.
    keys({K_UP, K_DOWN, K_DOWN, K_RIGHT, K_ESC});
    ui_dip_setup();
    // The recorder spans both runs: 2 frames from the first and 5 from the second. The last one
    // shows the state after Right, before ESC leaves.
    ASSERT_EQ(rec.frames.size(), 7u);
    const auto rows = rows_of(rec.frames.back(), 8);
    // Service Mode must still be Off; had the selection stopped on row 0, Right would have changed
    // it instead of Cabinet.
    EXPECT_EQ(rows[0], std::make_pair(std::string("Service Mode"), std::string("Off")));
    EXPECT_EQ(rows[1].second, "Cocktail");
}

// Enter starts an assignment and the next key is taken as its value, so the ESC that leaves the
// screen has to be a further press.
TEST_F(SetupScreens, KeyboardAssignmentNoneAndDefault) {
    InputPort* up = control(IPK_JOY_UP);
    ASSERT_NE(up, nullptr);
    {
        FrameRecorder rec;
        keys({K_ENTER, K_Q, K_ESC});
        ui_key_setup();
        // An assigned key is stored in the entry itself, while -1 there stands for the default and
        // -2 for none.
        EXPECT_EQ(up->key, 16);
        ASSERT_EQ(rec.frames.size(), 3u);
        // Counting after the run is fine here, as a change of key from 72 to 16 leaves the number
        // of rows the same.
        const int n = key_rows();
        EXPECT_EQ(rows_of(rec.frames[0], n)[0], std::make_pair(std::string("Up"), std::string("UP")));
        // While it waits for the new key the value is blanked.
        EXPECT_EQ(rows_of(rec.frames[1], n)[0], std::make_pair(std::string("Up"), std::string("")));
        EXPECT_EQ(rows_of(rec.frames[2], n)[0], std::make_pair(std::string("Up"), std::string("Q")));
    }
    // ESC while assigning gives the default key back.
    keys({K_ENTER, K_ESC, K_ESC});
    ui_key_setup();
    EXPECT_EQ(up->key, -1);
    // The entry holds -1, and port_key_of() turns that into the default, 72.
    EXPECT_EQ(port_key_of(*up), 72);
    // F12 (kept by the run loop) sets none, and the entry leaves the list.
    {
        FrameRecorder rec;
        keys({K_ENTER, K_F12, K_ESC});
        ui_key_setup();
        EXPECT_EQ(up->key, -2);
        // The screen is opened a second time because the list is drawn up on opening; in the first
        // run the row would still be there.
        keys({K_ESC});
        ui_key_setup();
        const ShownFrame& last = rec.frames.back();
        bool listed = false;
        // One row fewer moves the others, so the text is looked for at each height where an 8-line
        // glyph fits. The space in "Up " keeps longer words from matching.
        for (int y = 0; y + 8 <= last.height; y++)
            if (last.read(0, y, 3) == "Up ") listed = true;
        EXPECT_FALSE(listed);
    }
}

TEST_F(SetupScreens, JoystickAssignmentNWithNone) {
    InputPort* up = control(IPK_JOY_UP);
    ASSERT_NE(up, nullptr);
    // This is the default code, read through port_joy_of(); the later check reads the field, where
    // the assignment is stored.
    EXPECT_EQ(port_joy_of(*up), 3);
    std::vector<KeyPress> script = {{0, K_ENTER, 1}, {0, K_N, 1}, {0, K_ESC, 1}};
    headless_set_script(script);
    ui_joy_setup();
    EXPECT_EQ(up->joy, -2);
}

TEST_F(SetupScreens, EntrySetToNoneStaysListedUntilTheScreenIsOpenedAgain) {
    // Up set to none, then Enter again on the same row: it is still "Up" that
    // is assigned, and the row shows None until the screen is left.
    struct Case {
        const char* name;
        void (*screen)();
        int none_key;
        // A pointer to member lets one loop check `key` for the keyboard screen and `joy` for the
        // joystick screen.
        int32_t InputPort::*field;
    } cases[] = {
        {"keyboard", ui_key_setup, K_F12, &InputPort::key},
        {"joystick", ui_joy_setup, K_N, &InputPort::joy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives the second case fresh entries. The pointers below must be taken after it, since
        // they point into the rebuilt vector.
        use_ports(pacman_input_ports, false);
        InputPort* up = control(IPK_JOY_UP);
        InputPort* left = control(IPK_JOY_LEFT);
        const int32_t left_before = left->*c.field;
        // Counted before the run, while Up still has its code. Afterwards Up is -2 and the count
        // would be one short of the rows on the screen.
        const int n = key_rows(c.field == &InputPort::joy);
        FrameRecorder rec;
        keys({K_ENTER, c.none_key, K_ENTER, c.none_key, K_ESC});
        c.screen();
        EXPECT_EQ(up->*c.field, -2);
        // If the list closed up after the first assignment, Left would move to row 0 and the
        // second Enter would overwrite its code.
        EXPECT_EQ(left->*c.field, left_before);
        ASSERT_EQ(rec.frames.size(), 5u);
        EXPECT_EQ(rows_of(rec.frames[2], n)[0], std::make_pair(std::string("Up"), std::string("None")));
        EXPECT_EQ(rows_of(rec.frames[2], n)[1].first, "Left");
    }
}

TEST_F(SetupScreens, LongMenuScrollsSoTheSelectedRowShows) {
    // 29 named entries with keys and the return row: 30 rows, too many for
    // 288 lines.
    static std::vector<std::string> names;
    // The entries keep c_str() pointers into these strings, so the vector is filled completely
    // before the first pointer is taken. Being static, it also outlives the fixture's `ports`.
    names.clear();
    for (int i = 0; i < 29; i++) names.push_back("Entry " + std::to_string(i));
    ports.clear();
    ports.push_back(InputPort{0, 0, PORT_START, nullptr, 0, 0, 0});
    // The codes run from 16 to 25 and repeat. Duplicates do not matter here; what counts is that
    // none is -2, which would hide the row.
    for (int i = 0; i < 29; i++)
        ports.push_back(
            InputPort{0x01, 0x01, IPK_OTHER, names[static_cast<size_t>(i)].c_str(), 16 + i % 10, 0, 0});
    ports.push_back(InputPort{0, 0, PORT_LIST_END, nullptr, 0, 0, 0});
    machine.input_ports = ports.data();

    FrameRecorder rec;
    // Up from the first entry wraps to the return row, so the two frames show both ends of the
    // list.
    keys({K_UP, K_ESC});
    ui_key_setup();
    ASSERT_EQ(rec.frames.size(), 2u);
    EXPECT_EQ(trim(rec.frames[0].read(0, 0, 9)), "Entry 0");
    // The last row ends at the bottom edge: 288 lines less 8 for the glyph gives 280.
    EXPECT_EQ(centred(rec.frames[1], 280, "Return to Main Menu"), "Return to Main Menu");
}

TEST_F(SetupScreens, MainMenuTrackballDoesNothingAndCreditsShowTheDevelopers) {
    FrameRecorder rec;
    // Frame 4 follows Enter on TRACKBALL SETUP, frame 5 the Down to CREDITS, and frame 6 the Enter
    // that opens it. Frames after that are not checked, hence the lower bound below.
    keys({K_DOWN, K_DOWN, K_DOWN, K_ENTER, K_DOWN, K_ENTER, K_Q, K_ESC});
    ui_main_menu();
    // After TRACKBALL SETUP the main menu is shown again at once.
    ASSERT_GE(rec.frames.size(), 7u);
    const int fh = 8, h = 288;
    // The rows are 16 lines apart from (288 - 80) / 2 = 104, which puts this one at 152 and
    // CREDITS at 168.
    EXPECT_EQ(centred(rec.frames[4], (h - 10 * fh) / 2 + 2 * fh * 3, "TRACKBALL SETUP"), "TRACKBALL SETUP");
    EXPECT_EQ(centred(rec.frames[5], (h - 10 * fh) / 2 + 2 * fh * 4, "CREDITS"), "CREDITS");
    const ShownFrame& credits = rec.frames[6];
    EXPECT_EQ(credits.line(0, 0), "The following people");
    bool named = false;
    for (int y = 0; y + 8 <= credits.height; y++)
        if (credits.line(0, y).find("Mazerec developers") != std::string::npos) named = true;
    EXPECT_TRUE(named);
}

// The viewer on sets decoded from a graphics region of known bytes.
class Viewer : public SetupScreens {
protected:
    void SetUp() override {
        // The base has to run first, because it clears the machine and with it the set pointers
        // filled in below.
        SetupScreens::SetUp();
        gfx_rom.resize(0x2000);
        // i * 7 alone repeats after 256 bytes; adding i >> 8 makes the pages differ. Byte 1 is 7,
        // while byte 257 is 1800 mod 256 = 8.
        for (size_t i = 0; i < gfx_rom.size(); i++) gfx_rom[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
        const GfxDecodeEntry* e = pacman_board.graphics_sets;
        // Region -1 ends the table. Other region numbers are ignored, and `start` is used as an
        // offset into the one test buffer.
        for (int i = 0; e[i].region != -1; i++) {
            machine.sets[i] = gfx_unpack_set(gfx_rom.data() + e[i].start, e[i].layout);
            ASSERT_NE(machine.sets[i], nullptr);
            machine.sets[i]->color_lookup = color_lookup_table + e[i].color_base;
            machine.sets[i]->color_count = e[i].color_count;
        }
        // The sets hold pointers into this table, so filling it after they are set up still
        // reaches them. Values stay within 0 to 4, the colours that the base palette defines.
        for (int i = 0; i < COLOR_LOOKUP_SIZE; i++) color_lookup_table[i] = static_cast<uint8_t>(i % 5);
    }
    static std::string header(const ShownFrame& f) { return f.line(0, 0); }
};

// Pushes each control past its limit. After 3 keys, frames 23, 63, 64, 74 and 75 follow the 20
// PgDn, the 40 Up, the first Right, the 10 PgDn and the second Right. Changing the set takes the
// line back to 0 but keeps the colour.
TEST_F(Viewer, LimitsOfPacManSets) {
    FrameRecorder rec;
    std::vector<int> script = {K_LEFT, K_DOWN, K_PGUP};  // nothing changes at the start
    for (int i = 0; i < 20; i++) script.push_back(K_PGDN);
    for (int i = 0; i < 40; i++) script.push_back(K_UP);
    script.push_back(K_RIGHT);
    for (int i = 0; i < 10; i++) script.push_back(K_PGDN);
    script.push_back(K_RIGHT);  // no third set
    script.push_back(K_F4);
    std::vector<KeyPress> presses;
    for (int c : script) presses.push_back(KeyPress{0, c, 1});
    headless_set_script(presses);
    ui_gfx_viewer();
    ASSERT_EQ(rec.frames.size(), script.size());
    EXPECT_EQ(header(rec.frames[3]), "GFXSET 0  COLOR 0  LINE 0");
    EXPECT_EQ(header(rec.frames[23]), "GFXSET 0  COLOR 0  LINE 9");
    EXPECT_EQ(header(rec.frames[63]), "GFXSET 0  COLOR 31  LINE 9");
    EXPECT_EQ(header(rec.frames[64]), "GFXSET 1  COLOR 31  LINE 0");
    EXPECT_EQ(header(rec.frames[74]), "GFXSET 1  COLOR 31  LINE 4");
    EXPECT_EQ(header(rec.frames[75]), "GFXSET 1  COLOR 31  LINE 4");
    EXPECT_FALSE(key_down(K_F4));  // left only once F4 was let go
}

TEST_F(Viewer, GridPlacesElementsBelowTheHeader) {
    FrameRecorder rec;
    keys({K_PGDN, K_ESC});
    ui_gfx_viewer();
    ASSERT_EQ(rec.frames.size(), 2u);
    // Element (line x 28 + k) of the tiles sits at column k % 28, row k / 28,
    // nine lines down; compare with the element drawn alone.
    Bitmap* alone = bitmap_alloc(8, 8);
    for (int line = 0; line < 2; line++) {
        // Chosen for the edges of the grid: 27 is the last column of the first row and 28 the
        // first of the next. 61 lands in column 5 of row 2, at x 40 and y 25.
        for (int k : {0, 5, 27, 28, 61}) {
            bitmap_blank(alone);
            element_draw(alone, machine.sets[0], line * 28 + k, 0, 0, 0, 0, 0, nullptr, DRAW_OPAQUE, 0);
            const ShownFrame& f = rec.frames[static_cast<size_t>(line)];
            const int x0 = (k % 28) * 8, y0 = (k / 28) * 8 + 9;
            for (int y = 0; y < 8; y++)
                for (int x = 0; x < 8; x++)
                    ASSERT_EQ(f.pixels[static_cast<size_t>(y0 + y) * f.width + x0 + x], alone->rows[y][x])
                        << "line " << line << " element " << k << " at " << x << "," << y;
        }
    }
    bitmap_release(alone);
}

}  // namespace
