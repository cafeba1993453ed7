// Input ports: turn the running game's InputPort table (the working copy in
// `machine.input_ports`) plus keyboard, joystick and trackball into the up to
// eight bytes the game reads, rebuilt once per emulated frame.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/input_port.h"

constexpr int PORT_COUNT = 8;
// 12 sticks: 4 players x (main stick, right stick, left stick).
constexpr int PORT_STICKS = 12;

// One row of the default controls: kind with player bits (low 18 bits of an
// entry's `kind`), name, key code, joystick code (0 or -2: none).
struct StandardControl {
    uint32_t kind;
    const char* name;
    int key;
    int joy;
};
// Closed by a PORT_LIST_END row, which is also the answer of a failed search.
extern const StandardControl standard_controls[];

// The row whose kind equals the low 18 bits of `kind` (the closing row when
// none matches).
const StandardControl& port_standard_control(uint32_t kind);

// Run-time state of the ports of the running game.
struct PortState {
    int port_bytes[PORT_COUNT] = {};
    int blank_pending[PORT_COUNT] = {};
    // Per entry, indexed by position in the table, PORT_START not counted.
    std::vector<int> held_before;
    std::vector<int> pulse_left;
    std::vector<int64_t> analog_position;
};
extern PortState port_state;

// Clears all port bytes and the per-entry state (held, pulses, positions;
// they grow again as the table needs).
void port_state_reset();

// Rebuilds the port bytes from the working copy and the input devices.
// Called once per emulated frame before the CPUs of that frame run.
void ports_rebuild();

// Value of port n (0-7) as the game reads it; a pending blanking bit is
// restored to its default once the first twelfth of the frame has passed.
int port_read_value(int n);

// Memory read handlers for a game's read map (the offset is ignored).
int port_handler_0(int offset);
int port_handler_1(int offset);
int port_handler_2(int offset);
int port_handler_3(int offset);
int port_handler_4(int offset);
int port_handler_5(int offset);
int port_handler_6(int offset);
int port_handler_7(int offset);

// The entry's own label, key or joystick code, or its kind's default from
// `standard_controls` when the field says "default" (-1).
const char* port_label_of(const InputPort& entry);
int port_key_of(const InputPort& entry);
int port_joy_of(const InputPort& entry);

// Number of entries before the PORT_LIST_END entry (0 for a null table).
int port_table_length(const InputPort* table);

// The devices the ports read. By default the platform's keyboard, joystick
// and trackball and the CPU's cycle counters; tests install their own.
struct PortDevices {
    int (*key_down)(int code);
    int (*joy_down)(int code);
    int (*trackball_read)(int axis);
    void (*trackball_recentre_x)();
    void (*trackball_recentre_y)();
    int (*cycles_left)();   // T-states left in the active CPU's frame
    int (*frame_cycles)();  // T-states per frame of the active CPU
};
// Installs `devices` (null: back to the platform's own).
void ports_use_devices(const PortDevices* devices);
const PortDevices& ports_devices();

// The bytes the DIP switches of each port make in the working copy, -1 for
// a port without any.
void port_dip_bytes(int out[PORT_COUNT]);

// Save-state section "PORT": port bytes, held keys, pulses, analog
// positions, and the working copy of the DIP switches.
class StateWriter;
class StateReader;
void port_state_save(StateWriter& w);
bool port_state_load(StateReader& r, int version, bool apply, std::string& why);
