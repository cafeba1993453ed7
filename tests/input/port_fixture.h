// Shared by the input tests: a controllable keyboard, joystick, trackball and
// frame clock, and a working copy of a game's InputPort table made the way
// the machine start makes it.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <vector>

#include "base/descriptors.h"
#include "input/input_ports.h"
#include "platform/keys.h"

// Replaces the input devices and frame clock with plain static data that a test can set, and gives
// tests a fixture that wires it to the port code. The state is static because PortDevices holds
// bare function pointers, which cannot carry an object; SetUp therefore has to reset it for each
// test. use() then points the machine at a table owned by the fixture, and frame() rebuilds the
// ports from it and reads one back.
struct FakeDevices {
    static inline std::set<int> keys, joys;
    static inline int trackball[3] = {0, TRACKBALL_NONE, TRACKBALL_NONE};
    static inline int recentred_x = 0, recentred_y = 0;
    static inline int cycles_left = 0, frame_cycles = 51200;  // late in the frame

    static int key_down(int code) { return keys.count(code) ? 1 : 0; }
    static int joy_down(int code) { return joys.count(code) ? 1 : 0; }
    // Slot 0 of the array is never read; it lets axes 1 and 2 index directly.
    static int trackball_read(int axis) { return axis == 1 || axis == 2 ? trackball[axis] : 0; }
    static void recentre_x() { ++recentred_x; }
    static void recentre_y() { ++recentred_y; }
    static int get_cycles_left() { return cycles_left; }
    static int get_frame_cycles() { return frame_cycles; }

    static void reset() {
        keys.clear();
        joys.clear();
        trackball[1] = trackball[2] = TRACKBALL_NONE;
        recentred_x = recentred_y = 0;
        cycles_left = 0;
        frame_cycles = 51200;
    }
    static const PortDevices* table() {
        // The functions are matched to the fields by position, so their order must follow
        // PortDevices. The table is static, so the returned pointer stays valid.
        static const PortDevices d = {key_down,   joy_down,        trackball_read,  recentre_x,
                                      recentre_y, get_cycles_left, get_frame_cycles};
        return &d;
    }
};

// A working copy of `table` (through its PORT_LIST_END entry); without
// cheats, IPF_CHEATONLY entries become IPF_INERT alone.
inline std::vector<InputPort> working_copy(const InputPort* table, bool cheats = false) {
    std::vector<InputPort> copy;
    // There is no length check: the table must contain a PORT_LIST_END entry.
    for (int i = 0;; ++i) {
        copy.push_back(table[i]);
        // The whole kind is replaced, but the bits and base value stay, so the entry still
        // supplies its default to the port.
        if (!cheats && (table[i].kind & IPF_CHEATONLY)) copy.back().kind = IPF_INERT;
        if ((table[i].kind & IPK_KIND_MASK) == PORT_LIST_END) break;
    }
    return copy;
}

class PortTest : public ::testing::Test {
protected:
    // machine.input_ports points into this vector, so growing it after use() would leave the
    // machine with a dangling pointer.
    std::vector<InputPort> work;
    FILE* log = nullptr;

    void SetUp() override {
        FakeDevices::reset();
        ports_use_devices(FakeDevices::table());
        port_state_reset();
        log = std::tmpfile();
        log_file = log;
    }
    void TearDown() override {
        ports_use_devices(nullptr);
        machine.input_ports = nullptr;
        machine.game = nullptr;
        // Detached before the file is closed, so that the logger is not left with a closed stream.
        log_file = nullptr;
        if (log) std::fclose(log);
    }
    void use(const InputPort* table, bool cheats = false) {
        work = working_copy(table, cheats);
        machine.input_ports = work.data();
    }
    // Takes the table as given, without the cheat filtering of the other overload.
    void use(std::vector<InputPort> table) {
        work = std::move(table);
        machine.input_ports = work.data();
    }
    // Rebuilds and returns port n as read late in the frame.
    int frame(int n) {
        // Each call advances a frame. To look at a second port in the same frame, call
        // port_read_value directly.
        ports_rebuild();
        return port_read_value(n);
    }
    std::string log_text() {
        std::fflush(log);
        std::rewind(log);
        std::string s;
        int c;
        while ((c = std::fgetc(log)) != EOF) s.push_back(static_cast<char>(c));
        // Reading has reached the end of the file, so later log lines can be appended and the text
        // fetched again.
        return s;
    }
};

// Table-building shorthands.
inline InputPort port_start() { return {0, 0, PORT_START, nullptr, 0, 0, 0}; }
inline InputPort list_end() { return {0, 0, PORT_LIST_END, nullptr, 0, 0, 0}; }
// The kind combines type, player and flags. The amount is a pulse length for impulses and a
// percentage for analog inputs.
inline InputPort entry(uint8_t bits, uint8_t base, uint32_t kind, int key = IP_KEY_DEFAULT,
                       int joy = IP_JOY_DEFAULT, int amount = 0) {
    return {bits, base, kind, IP_NAME_DEFAULT, key, joy, amount};
}
