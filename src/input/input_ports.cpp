// Input ports: the per-frame table walk, the port read handlers and the
// default controls.
#include "input/input_ports.h"
#include "base/log.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "base/state_io.h"

#include "base/descriptors.h"
#include "cpu/cpu.h"
#include "platform/keys.h"

// ---------------------------------------------------------------- defaults

namespace {
constexpr uint32_t P2 = IPK_PLAYER2, P3 = IPK_PLAYER3, P4 = IPK_PLAYER4;
}

// Columns: kind with player bits, name, key code, joystick code. Codes of 0 or below mean no
// control, since key_held and joy_held refuse them. The closing row ends the scan in ControlIndex
// and is also the answer for a kind with no row, so it must stay last.
const StandardControl standard_controls[] = {
    // Player 1 stick.
    {IPK_JOY_UP, "Up", 72, 3},
    {IPK_JOY_DOWN, "Down", 80, 4},
    {IPK_JOY_LEFT, "Left", 75, 1},
    {IPK_JOY_RIGHT, "Right", 77, 2},
    // Players 2-4 sticks.
    {IPK_JOY_UP | P2, "2 Up", 19, 0},
    {IPK_JOY_DOWN | P2, "2 Down", 33, 0},
    {IPK_JOY_LEFT | P2, "2 Left", 32, 0},
    {IPK_JOY_RIGHT | P2, "2 Right", 34, 0},
    {IPK_JOY_UP | P3, "3 Up", 0, 0},
    {IPK_JOY_DOWN | P3, "3 Down", 0, 0},
    {IPK_JOY_LEFT | P3, "3 Left", 0, 0},
    {IPK_JOY_RIGHT | P3, "3 Right", 0, 0},
    {IPK_JOY_UP | P4, "4 Up", 0, 0},
    {IPK_JOY_DOWN | P4, "4 Down", 0, 0},
    {IPK_JOY_LEFT | P4, "4 Left", 0, 0},
    {IPK_JOY_RIGHT | P4, "4 Right", 0, 0},
    // Twin-stick panel.
    {IPK_RSTICK_UP, "Right/Up", 23, 6},
    {IPK_RSTICK_DOWN, "Right/Down", 37, 7},
    {IPK_RSTICK_LEFT, "Right/Left", 36, 5},
    {IPK_RSTICK_RIGHT, "Right/Right", 38, 8},
    {IPK_LSTICK_UP, "Left/Up", 18, 3},
    {IPK_LSTICK_DOWN, "Left/Down", 32, 4},
    {IPK_LSTICK_LEFT, "Left/Left", 31, 1},
    {IPK_LSTICK_RIGHT, "Left/Right", 33, 2},
    // Player 1 buttons.
    {IPK_BUTTON1, "Button 1", 29, 5},
    {IPK_BUTTON2, "Button 2", 56, 6},
    {IPK_BUTTON3, "Button 3", 57, 7},
    {IPK_BUTTON4, "Button 4", 42, 8},
    {IPK_BUTTON5, "Button 5", 44, 0},
    // Players 2-4 buttons.
    {IPK_BUTTON1 | P2, "2 Button 1", 30, 0},
    {IPK_BUTTON2 | P2, "2 Button 2", 31, 0},
    {IPK_BUTTON3 | P2, "2 Button 3", 16, 0},
    {IPK_BUTTON4 | P2, "2 Button 4", 17, 0},
    {IPK_BUTTON1 | P3, "3 Button 1", 0, 0},
    {IPK_BUTTON2 | P3, "3 Button 2", 0, 0},
    {IPK_BUTTON3 | P3, "3 Button 3", 0, 0},
    {IPK_BUTTON4 | P3, "3 Button 4", 0, 0},
    {IPK_BUTTON1 | P4, "4 Button 1", 0, 0},
    {IPK_BUTTON2 | P4, "4 Button 2", 0, 0},
    {IPK_BUTTON3 | P4, "4 Button 3", 0, 0},
    {IPK_BUTTON4 | P4, "4 Button 4", 0, 0},
    // Coins, tilt, starts.
    {IPK_COIN1, "Coin A", 4, -2},
    {IPK_COIN2, "Coin B", 5, -2},
    {IPK_COIN3, "Coin C", 6, -2},
    {IPK_COIN4, "Coin D", 7, -2},
    {IPK_TILT, "Tilt", 20, -2},
    {IPK_START1, "1 Player Start", 2, -2},
    {IPK_START2, "2 Players Start", 3, -2},
    {IPK_OTHER, "UNKNOWN", -2, -2},
    {PORT_LIST_END, nullptr, -2, -2},
};

namespace {

// Cuts the flag bits off an entry's kind before the lookup, as the table's rows carry none.
constexpr uint32_t KIND_PLAYER_MASK = 0x3ffff;  // kind and player bits

// Row index by (player << 6 | kind) for kinds below 64; everything else is
// the closing row. Built on first use.
struct ControlIndex {
    // Four players times 64 kinds. Player bits 1 with kind 5 lands at 1 << 6 | 5 = 69. Row numbers
    // are stored in a byte, so the table must stay below 256 rows.
    uint8_t row[256];
    int end_row;
    ControlIndex() {
        end_row = 0;
        while (standard_controls[end_row].kind != PORT_LIST_END) ++end_row;
        // Slots without a control point to the closing row, so a lookup needs no test for "not
        // found".
        for (auto& r : row) r = static_cast<uint8_t>(end_row);
        // First matching row wins, as a linear search would find it.
        for (int i = end_row - 1; i >= 0; --i) {
            uint32_t k = standard_controls[i].kind;
            row[((k >> IPK_PLAYER_SHIFT) & 3) << 6 | (k & 0x3f)] = static_cast<uint8_t>(i);
        }
    }
};

// Built once, on the first call, and shared by later ones.
const ControlIndex& control_index() {
    static const ControlIndex index;
    return index;
}

// ---------------------------------------------------------------- devices

int default_cycles_left() { return cpu_geticycles(); }
int default_frame_cycles() { return cpu_getframecycles(); }

// The real keyboard, joystick, trackball and CPU timing, in the order of PortDevices' members.
const PortDevices platform_devices = {
    key_down,
    joy_down,
    trackball_read,
    trackball_recentre_x,
    trackball_recentre_y,
    default_cycles_left,
    default_frame_cycles,
};
// Where this code gets its readings from. It is not owned: a table set through ports_use_devices
// must outlive its use.
const PortDevices* devices = &platform_devices;

void log_line(const char* text) { log_text(text); }

// Key codes name one of the 128 flags of the keyboard state and joystick
// codes run 1-9; anything else (a none code, or a stray value from a
// settings file) is never active.
bool key_held(int code) { return code > 0 && code < 128 && devices->key_down(code); }
bool joy_held(int code) { return code >= 1 && code <= 9 && devices->joy_down(code); }

// The bare kind, without the player bits and flags, for comparing with the IPK_ and PORT_ values.
uint32_t kind_of(const InputPort& e) { return e.kind & IPK_KIND_MASK; }

// The three columns share one index and grow together, so the size of the first speaks for the
// others. They do not shrink here, and new entries start as released, without pulse, at position
// 0.
void ensure_entry_state(size_t entries) {
    if (port_state.held_before.size() >= entries) return;
    port_state.held_before.resize(entries, 0);
    port_state.pulse_left.resize(entries, 0);
    port_state.analog_position.resize(entries, 0);
}

// The analog kinds: one trackball or dial axis, plus keys that move it.
void rebuild_analog(const InputPort& e, size_t j, int* value) {
    const uint32_t kind = kind_of(e);
    const bool vertical = kind == IPK_TRACKBALL_Y;
    // The axis is read and then recentred, so the next reading counts from the centre again. It
    // must be read first, or the movement would be lost.
    int reading = devices->trackball_read(vertical ? 2 : 1);
    if (vertical)
        devices->trackball_recentre_y();
    else
        devices->trackball_recentre_x();
    int64_t& position = port_state.analog_position[j];
    // TRACKBALL_NONE is a marker for no reading, not a distance, and must not be added.
    if (reading != TRACKBALL_NONE) position += reading;

    int minus_key, plus_key;
    if (kind == IPK_DIAL) {
        minus_key = 44, plus_key = 45;  // Z, X
    } else if (kind == IPK_TRACKBALL_X) {
        minus_key = 75, plus_key = 77;  // LEFT, RIGHT
    } else {
        minus_key = 80, plus_key = 72;  // DOWN, UP
    }
    // A key moves the position by 4 on each frame it is down; both keys together cancel out.
    if (devices->key_down(minus_key)) position -= 4;
    if (devices->key_down(plus_key)) position += 4;

    // `amount` is a percentage: position 30 with amount 50 gives 15. The position itself stays
    // unscaled, so small movements are not lost to rounding. A negative result wraps in the owned
    // bits: -1 under 0xff reads 255.
    int64_t v = position * static_cast<int64_t>(e.amount) / 100;
    if (e.kind & IPF_INVERT) v = -v;
    *value = static_cast<int>(static_cast<uint64_t>(v) & e.owned_bits);
}

}  // namespace

PortState port_state;

// Kinds of 64 and above have no slot in the index and get the closing row, whose name is null and
// whose codes are -2. The result is a reference into the table, so it stays valid.
const StandardControl& port_standard_control(uint32_t kind) {
    const ControlIndex& index = control_index();
    uint32_t k = kind & KIND_PLAYER_MASK;
    if ((k & IPK_KIND_MASK) >= 64) return standard_controls[index.end_row];
    return standard_controls[index.row[((k >> IPK_PLAYER_SHIFT) & 3) << 6 | (k & 0x3f)]];
}

// The result is null when the entry has no label of its own and its kind has no standard row.
const char* port_label_of(const InputPort& entry) {
    if (entry.label != IP_NAME_DEFAULT) return entry.label;
    return port_standard_control(entry.kind).name;
}

// An entry's own key wins; the standard one is looked up only for IP_KEY_DEFAULT. A kind without a
// standard row gives -2, which key_held treats as not pressed.
int port_key_of(const InputPort& entry) {
    if (entry.key != IP_KEY_DEFAULT) return entry.key;
    return port_standard_control(entry.kind).key;
}

int port_joy_of(const InputPort& entry) {
    if (entry.joy != IP_JOY_DEFAULT) return entry.joy;
    return port_standard_control(entry.kind).joy;
}

// Counts the entries before PORT_LIST_END, the PORT_START markers included. A null table has
// length 0.
int port_table_length(const InputPort* table) {
    if (!table) return 0;
    int n = 0;
    while (kind_of(table[n]) != PORT_LIST_END) ++n;
    return n;
}

// Null brings the platform's devices back.
void ports_use_devices(const PortDevices* d) { devices = d ? d : &platform_devices; }
const PortDevices& ports_devices() { return *devices; }

// Drops the per-entry columns too; the next ports_rebuild makes them again, filled with zeros.
void port_state_reset() { port_state = PortState{}; }

// Runs before each frame and works out the port bytes anew: first the defaults of a port's
// entries, then the controls, which flip bits against them. The flip serves either polarity: with
// bit 0x01, a press turns 0xff into 0xfe and 0x00 into 0x01. What must last between frames is in
// port_state and, for flip-flops, in the table.
void ports_rebuild() {
    int* const value = port_state.port_bytes;
    int* const blank = port_state.blank_pending;
    // Cleared before the early returns below, so without a usable table the ports read 0.
    for (int p = 0; p < PORT_COUNT; ++p) value[p] = blank[p] = 0;
    // Directions already seen in this frame, per stick. It is kept across ports because one
    // stick's directions may be spread over several of them.
    bool flagged[PORT_STICKS][4] = {};

    InputPort* table = machine.input_ports;
    if (!table || kind_of(table[0]) == PORT_LIST_END) return;
    if (kind_of(table[0]) != PORT_START) {
        log_line("Error in InputPort definition: expecting PORT_START\n");
        return;
    }

    InputPort* start = table + 1;  // first entry of the current port
    size_t j = 0;                  // entry index, counting on across ports
    for (int p = 0; p < PORT_COUNT; ++p) {
        InputPort* end = start;
        while (kind_of(*end) != PORT_START && kind_of(*end) != PORT_LIST_END) ++end;
        // The columns must be long enough before the control loop takes references into them.
        ensure_entry_state(j + static_cast<size_t>(end - start));

        // Defaults: every entry but the DIP settings brings its base value.
        for (InputPort* e = start; e != end; ++e) {
            if (kind_of(*e) == IPK_DIP_SETTING) continue;
            // Replaces just the entry's own bits. Base 0x0a under 0x0f and then 0x30 under 0xf0
            // make 0x3a.
            value[p] = (value[p] & ~e->owned_bits) | (e->base_value & e->owned_bits);
        }

        // Controls.
        for (InputPort* e = start; e != end; ++e, ++j) {
            const uint32_t kind = kind_of(*e);
            if (kind == IPK_DIP_SETTING || (e->kind & IPF_INERT)) continue;
            if (kind == IPK_BLANKING) {
                // The bit starts the frame flipped, and the note in `blank` lets port_read_value
                // flip it back later in the frame.
                blank[p] ^= e->owned_bits;
                value[p] ^= e->owned_bits;
                continue;
            }
            if (kind == IPK_DIAL || kind == IPK_TRACKBALL_X || kind == IPK_TRACKBALL_Y) {
                rebuild_analog(*e, j, &value[p]);
                continue;
            }

            int& held = port_state.held_before[j];
            int& pulse = port_state.pulse_left[j];
            if (key_held(port_key_of(*e)) || joy_held(port_joy_of(*e))) {
                if (e->kind & IPF_IMPULSE) {
                    if (e->amount == 0)
                        log_line("error in input port definition: IPF_IMPULSE with length = 0\n");
                    // Only a fresh press starts a pulse. With amount 3 the bit is flipped for
                    // three frames, and holding the key longer adds nothing.
                    if (!held) pulse = e->amount;
                } else if (e->kind & IPF_FLIPFLOP) {
                    // Changing base_value makes the switch last, as later frames start from it.
                    // The current byte has had its default already and is flipped separately.
                    // Without the test the switch would toggle on each frame of a long press.
                    if (!held) {
                        e->base_value ^= e->owned_bits;
                        value[p] ^= e->owned_bits;
                    }
                } else if (kind >= IPK_JOY_UP && kind <= IPK_LSTICK_RIGHT) {
                    const int player = static_cast<int>((e->kind >> IPK_PLAYER_SHIFT) & 3);
                    // Each player has three groups of four directions. Player bits 1 and an offset
                    // of 6 from IPK_JOY_UP give stick 1 * 3 + 6 / 4 = 4 and direction 6 % 4 = 2.
                    const int stick = player * 3 + static_cast<int>(kind - IPK_JOY_UP) / 4;
                    const int d = static_cast<int>(kind - IPK_JOY_UP) % 4;
                    bool* f = flagged[stick];
                    int bit = e->owned_bits;
                    // d ^ 1 pairs direction 0 with 1 and 2 with 3. When both of a pair are held,
                    // the one earlier in the table counts and the other is dropped.
                    if (f[d ^ 1]) bit = 0;
                    // A four-way stick reports one direction at a time, so a second one is dropped
                    // whichever it is.
                    if ((e->kind & IPF_FOURWAY) && (f[0] || f[1] || f[2] || f[3])) bit = 0;
                    // Noted even when the bit was dropped, so that later entries of the stick see
                    // this direction as held.
                    f[d] = true;
                    value[p] ^= bit;
                } else {
                    value[p] ^= e->owned_bits;
                }
                held = 1;
            } else {
                held = 0;
            }
            // Stands outside the test of the key, so a pulse runs to its end after a short tap.
            // Setting `held` again means that a new pulse needs a frame with the key up after the
            // last one has run out.
            if ((e->kind & IPF_IMPULSE) && pulse > 0) {
                --pulse;
                held = 1;
                value[p] ^= e->owned_bits;
            }
        }

        if (kind_of(*end) == PORT_LIST_END) break;
        // `end` is the next PORT_START, and its entries begin one further on. Ports beyond
        // PORT_COUNT are not read.
        start = end + 1;
    }
}

// The value is the one ports_rebuild made for the frame, except for blanking bits. A port number
// out of range reads 0.
int port_read_value(int n) {
    if (n < 0 || n >= PORT_COUNT) return 0;
    int& pending = port_state.blank_pending[n];
    // Blanking bits flip back at the first read after a twelfth of the frame has gone: with 1200
    // cycles a frame, once fewer than 1100 are left. Clearing `pending` makes this happen once per
    // frame.
    if (pending && devices->cycles_left() < devices->frame_cycles() * 11 / 12) {
        port_state.port_bytes[n] ^= pending;
        pending = 0;
    }
    return port_state.port_bytes[n];
}

// These fixed-port handlers ignore their argument.
int port_handler_0(int) { return port_read_value(0); }
int port_handler_1(int) { return port_read_value(1); }
int port_handler_2(int) { return port_read_value(2); }
int port_handler_3(int) { return port_read_value(3); }
int port_handler_4(int) { return port_read_value(4); }
int port_handler_5(int) { return port_read_value(5); }
int port_handler_6(int) { return port_read_value(6); }
int port_handler_7(int) { return port_read_value(7); }

// ---------------------------------------------------------------- save states

namespace {
bool is_dip_name(const InputPort& e) { return kind_of(e) == IPK_DIP_NAME; }
}  // namespace

// port_state_load reads the same fields in the same order, so a change here needs the matching
// change there and a new version number.
void port_state_save(StateWriter& w) {
    for (int p = 0; p < PORT_COUNT; ++p) w.i32(port_state.port_bytes[p]);
    for (int p = 0; p < PORT_COUNT; ++p) w.u8(static_cast<uint32_t>(port_state.blank_pending[p]));
    // Per entry, column by column: held (u8), pulses left (i32), analog
    // position (i64).
    const size_t n = port_state.held_before.size();
    w.u32(static_cast<uint32_t>(n));
    for (size_t j = 0; j < n; ++j) w.u8(port_state.held_before[j] != 0);
    // The cast below is sound only while int has 32 bits.
    static_assert(sizeof(int) == sizeof(int32_t));
    w.i32s(reinterpret_cast<const int32_t*>(port_state.pulse_left.data()), n);
    w.i64s(port_state.analog_position.data(), n);
    // The working copy of the DIP switches (the menu changes it).
    const size_t count_at = w.size();
    // A placeholder: the number of DIP bytes is known only after the walk, and patch_u16 then
    // fills it in.
    w.u16(0);
    uint32_t dips = 0;
    for (const InputPort* e = machine.input_ports; e && kind_of(*e) != PORT_LIST_END; ++e)
        if (is_dip_name(*e)) {
            w.u8(e->base_value);
            ++dips;
        }
    w.patch_u16(count_at, dips);
}

// Reads and checks the whole section before it changes anything, so a refused state leaves the
// ports as they were. With `apply` false it stops after the checks.
bool port_state_load(StateReader& r, int version, bool apply, std::string& why) {
    if (version != 1) {
        why = "its input section is of version " + std::to_string(version);
        return false;
    }
    int bytes[PORT_COUNT], blank[PORT_COUNT];
    for (int& b : bytes) b = r.i32();
    for (int& b : blank) b = r.u8() != 0;
    const int entries = port_table_length(machine.input_ports);
    const uint32_t n = r.u32();
    // The count comes from the file, so it is bounded by the table before it sizes the skips
    // below.
    if (n > static_cast<uint32_t>(entries)) r.fail();
    // The columns are only marked and stepped over here; their contents are read once the section
    // has passed its checks.
    const uint8_t* held = r.here();
    if (r.ok()) r.skip(static_cast<size_t>(n));
    const uint8_t* pulses = r.here();
    if (r.ok()) r.skip(static_cast<size_t>(n) * 4);
    const uint8_t* positions = r.here();
    if (r.ok()) r.skip(static_cast<size_t>(n) * 8);
    int dips = 0;
    for (int i = 0; i < entries; ++i) dips += is_dip_name(machine.input_ports[i]);
    // The number of DIP entries must match exactly, because the values are stored without names
    // and are assigned by order alone.
    if (r.ok() && static_cast<int>(r.u16()) != dips) {
        why = "its DIP switches are another game's";
        return false;
    }
    const uint8_t* dip_values = r.here();
    r.skip(static_cast<size_t>(dips));
    if (!r.ok()) {
        why = "its input section is damaged";
        return false;
    }
    if (!apply) return true;
    for (int p = 0; p < PORT_COUNT; ++p) {
        port_state.port_bytes[p] = bytes[p];
        port_state.blank_pending[p] = blank[p];
    }
    if (port_state.held_before.size() < n) ensure_entry_state(n);
    // The columns may be longer than the state's n entries; the rest must not keep presses or
    // positions from before the load.
    std::fill(port_state.held_before.begin(), port_state.held_before.end(), 0);
    std::fill(port_state.pulse_left.begin(), port_state.pulse_left.end(), 0);
    std::fill(port_state.analog_position.begin(), port_state.analog_position.end(), 0);
    // The byte column in front has any length, so the numbers need not be aligned; these readers
    // take them out instead of a cast.
    StateReader p(pulses, static_cast<size_t>(n) * 4), a(positions, static_cast<size_t>(n) * 8);
    for (uint32_t j = 0; j < n; ++j) {
        port_state.held_before[j] = held[j] != 0;
        port_state.pulse_left[j] = p.i32();
        port_state.analog_position[j] = a.i64();
    }
    // Counts DIP entries alone, in table order, as port_state_save wrote them. Bits outside an
    // entry's own stay as the table has them.
    int k = 0;
    for (int i = 0; i < entries; ++i) {
        InputPort& entry = machine.input_ports[i];
        if (!is_dip_name(entry)) continue;
        entry.base_value = static_cast<uint8_t>((entry.base_value & ~entry.owned_bits) |
                                                (dip_values[k++] & entry.owned_bits));
    }
    return true;
}

// Collects the chosen DIP values per port. A port without DIP entries stays at -1, which tells it
// apart from one whose switches are all 0.
void port_dip_bytes(int out[PORT_COUNT]) {
    for (int p = 0; p < PORT_COUNT; ++p) out[p] = -1;
    InputPort* table = machine.input_ports;
    if (!table) return;
    // The first PORT_START makes this 0, so an entry in front of it belongs to no port and is
    // passed over.
    int p = -1;
    for (InputPort* e = table; kind_of(*e) != PORT_LIST_END; ++e) {
        if (kind_of(*e) == PORT_START) {
            ++p;
            continue;
        }
        if (p < 0 || p >= PORT_COUNT || !is_dip_name(*e)) continue;
        // The first DIP entry of a port starts from 0 in place of the -1, whose set bits would
        // otherwise remain in the result.
        const int v = out[p] < 0 ? 0 : out[p];
        out[p] = (v & ~e->owned_bits) | (e->base_value & e->owned_bits);
    }
}
