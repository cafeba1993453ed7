// A bench for the tape deck without a running game: 64 KB of fake board
// memory as the CPU's data space, the pacman input-port table as the working
// copy, port bytes set by the test, keys from the fake backend, a screen and
// a character set whose drawn cells tell the code and colour they show, and a
// private current folder for the tape files.
//
// Nothing in the deck waits for a key except the difficulty-switch alert: a
// test that expects the alert answers it (fake::state.on_sleep); any other
// wait fails the test at once and is ended as a stop request ends it,
// instead of waiting for the test runner's time limit.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/bitmap.h"
#include "base/descriptors.h"
#include "base/gfx.h"
#include "base/stop.h"
#include "cpu/cpu.h"
#include "cpu/memory.h"
#include "input/input_ports.h"
#include "platform/backend.h"
#include "platform/fake_backend.h"
#include "support/state.h"
#include "tape/deck.h"
#include "tape/game_ram.h"
#include "tape/transport.h"

namespace rig {

namespace fs = std::filesystem;

inline const GameEntry* find_game(const char* name) {
    for (const GameEntry* const* g = supported_games; *g; ++g)
        if (std::strcmp((*g)->short_name, name) == 0) return *g;
    return nullptr;
}

inline std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A tape file: "MAZEREC", two version digits, 0, two reserved bytes, the DIP
// byte (version 2 only), then the entries high byte first.
inline std::vector<uint8_t> tape_bytes(const char* version, int dip, const std::vector<uint16_t>& entries) {
    std::vector<uint8_t> b = {'M', 'A', 'Z', 'E', 'R', 'E', 'C', uint8_t(version[0]), uint8_t(version[1]),
                              0,   0,   0};
    if (dip >= 0) b.push_back(static_cast<uint8_t>(dip));
    for (uint16_t e : entries) {
        b.push_back(static_cast<uint8_t>(e >> 8));
        b.push_back(static_cast<uint8_t>(e));
    }
    return b;
}

// What a drawn indicator cell shows.
struct Cell {
    int code;
    int colour;
    bool operator==(const Cell&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const Cell& c) {
    return o << "{code " << c.code << ", colour " << c.colour << "}";
}

constexpr int DIP_NORMAL = 0xc9;  // 1 coin/1 credit, 3 lives, bonus at 10000, Normal
constexpr int DIP_HARD = DIP_NORMAL & ~0x40;

class DeckRig : public ::testing::Test {
protected:
    std::vector<uint8_t> ram = std::vector<uint8_t>(0x10000, 0);
    std::vector<InputPort> ports;
    MachineSpec board{};
    uint8_t lookup[32 * 4] = {};
    GfxSet letters{};
    Bitmap* screen = nullptr;
    fs::path dir, old_cwd;

    void SetUp() override {
        support::reset_all_state();
        fake::reset();
        platform_set_backend(&fake::backend);
        fake::state.on_sleep = unanswered_wait;
        data_space = ram.data();

        machine = MachineState{};
        machine.game = find_game("pacman");
        ASSERT_NE(machine.game, nullptr);
        const InputPort* table = machine.game->control_table;
        ports.assign(table, table + port_table_length(table) + 1);
        machine.input_ports = ports.data();
        board.shown_area = {0, 223, 0, 287};
        machine.board = &board;

        // Character c: row 0 holds c two bits per pixel in pixels 0-3, then
        // value 3 in pixels 4-7; colour k maps pixel value v to pen 4k + v.
        for (int i = 0; i < 128; ++i) lookup[i] = static_cast<uint8_t>(i);
        letters.width = letters.height = 8;
        letters.elem_count = 256;
        letters.colors_per_code = 4;
        letters.color_count = 32;
        letters.color_lookup = lookup;
        letters.pixels = bitmap_alloc(8, 8 * 256);
        for (int c = 0; c < 256; ++c)
            for (int x = 0; x < 8; ++x)
                letters.pixels->rows[8 * c][x] = static_cast<uint8_t>(x < 4 ? (c >> (2 * x)) & 3 : 3);
        machine.sets[0] = &letters;
        screen = bitmap_alloc(224, 288);

        set_ports(0xff, 0xff, DIP_NORMAL);
        old_cwd = fs::current_path();
        dir = fs::temp_directory_path() / ("mazerec_tape_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::current_path(dir);
    }

    void TearDown() override {
        fs::current_path(old_cwd);
        fs::remove_all(dir);
        bitmap_release(screen);
        bitmap_release(letters.pixels);
        machine = MachineState{};
        platform_set_backend(nullptr);
        support::reset_all_state();
    }

    static void unanswered_wait() {
        ADD_FAILURE() << "the deck waits for a key no test answers (the difficulty-switch alert?)";
        stop_request();
    }

    void set_ports(int in0, int in1, int dsw) {
        port_state.port_bytes[0] = in0;
        port_state.port_bytes[1] = in1;
        port_state.port_bytes[2] = dsw;
    }
    void tile(int code) { ram[game_ram::PHASE_CELL] = static_cast<uint8_t>(code); }
    void hold(int key, bool down = true) { fake::state.held[key] = down; }
    void release_all() {
        for (bool& h : fake::state.held) h = false;
    }
    void frame() { tape_deck_frame(screen); }
    // `n` reads of port 0 with the joystick nibble `nibble`; the last value read.
    int reads(int n, int nibble) {
        port_state.port_bytes[0] = 0xf0 | nibble;
        int v = 0;
        for (int i = 0; i < n; ++i) v = tape_port0_read(0);
        return v;
    }
    Cell cell(int x) const {
        int code = 0;
        for (int i = 0; i < 4; ++i) code |= (screen->rows[0][x + i] & 3) << (2 * i);
        return {code, screen->rows[0][x + 4] / 4};
    }
    Cell indicator() const { return cell(216); }
    void clear_screen() { bitmap_blank(screen); }

    // Drives the tracker through the phases of a game with one hook call each.
    void to_demo() {
        tile(game_ram::PHASE_TEST);
        frame();
        tile(game_ram::PHASE_PLAY);
        frame();
        ASSERT_EQ(tape_deck.game_state, GS_DEMO);
    }
    void to_start() {
        ram[game_ram::GAME_STARTING] = 1;
        frame();
        ASSERT_EQ(tape_deck.game_state, GS_START);
        tape_port1_read(0);  // the game reads the start button: level back to 0
    }
    void to_ready() {
        ram[game_ram::GAME_STARTING] = 0;
        tile(game_ram::PHASE_READY);
        frame();
        ASSERT_EQ(tape_deck.game_state, GS_READY);
    }
    void to_play() {
        tile(game_ram::PHASE_PLAY);
        frame();
        ASSERT_EQ(tape_deck.game_state, GS_PLAY);
    }
    void to_win() {
        ram[game_ram::LEVEL_CLEARED_CELL] = game_ram::LEVEL_CLEARED_COLOUR;
        frame();
        ram[game_ram::LEVEL_CLEARED_CELL] = 0;
        ASSERT_EQ(tape_deck.game_state, GS_WIN);
    }
    // A death: the dying byte is seen by the hook call after the one that
    // captured it.
    void to_die() {
        ram[game_ram::PLAYER_DYING] = 1;
        frame();
        frame();
        ram[game_ram::PLAYER_DYING] = 0;
        ASSERT_EQ(tape_deck.game_state, GS_DIE);
    }
};

}  // namespace rig
