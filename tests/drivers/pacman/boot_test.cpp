// The test ROM set boots on the whole board: ROM loading, the Z80, the maps,
// the interrupt in IM 2 with its vector from port 0, the input ports and the
// refresh. The frame it produces is checked pixel for pixel.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "cpu/memory.h"
#include "drivers/pacman/games.h"
#include "drivers/pacman/pacman.h"
#include "drivers/pacman/wavesound.h"
#include "base/bitmap.h"
#include "base/gfx.h"
#include "frontend/machine.h"
#include "base/vidram.h"
#include "input/input_ports.h"
#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "support/testrom.h"

namespace fs = std::filesystem;

class BoardBoot : public ::testing::Test {
protected:
    fs::path old_cwd, dir;
    testrom::Options options;
    Bitmap* screen = nullptr;
    uint8_t palette[48]{}, lookup[128]{}, pens[16]{};
    bool built = false;

    std::string game = "pacman";
    std::vector<std::string> args;  // command-line options after the game name

    void boot() {
        old_cwd = fs::current_path();
        char tmpl[] = "/tmp/mazerec-boot-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ASSERT_TRUE(testrom::write_set((dir / game).string(), options, game.c_str()));
        fs::current_path(dir);

        std::vector<char*> argv;
        argv.push_back(const_cast<char*>("mazerec"));
        argv.push_back(const_cast<char*>(game.c_str()));
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ASSERT_EQ(machine_build(game.c_str(), static_cast<int>(argv.size()) - 1, argv.data()), 0);
        built = true;

        // What the display side would do, without a display.
        for (int s = 0; s < 2; ++s) {
            const GfxDecodeEntry& e = pacman_board.graphics_sets[s];
            GfxSet* set = gfx_unpack_set(machine.regions[e.region] + e.start, e.layout);
            ASSERT_NE(set, nullptr);
            set->color_lookup = color_lookup_table + e.color_base;
            set->color_count = e.color_count;
            machine.sets[s] = set;
        }
        pacman_board.palette_from_prom(palette, lookup, machine.game->prom_bytes);
        for (int i = 0; i < 16; ++i) machine.pen_of_color[i] = pens[i] = static_cast<uint8_t>(1 + i);
        for (int i = 0; i < 128; ++i) color_lookup_table[i] = pens[lookup[i]];
        screen = bitmap_alloc(224, 288);
        ASSERT_NE(screen, nullptr);
        ASSERT_EQ(pacman_board.video_begin(), 0);
        cpu_machine_reset();
    }

    void run_frames(int n) {
        for (int i = 0; i < n; ++i) {
            ports_rebuild();
            cpu_run_one_frame();
            pacman_board.video_draw(screen);
        }
    }

    // Keys come from the headless backend's key state while the test runs.
    const PlatformBackend* saved_backend = nullptr;
    bool backend_set = false;
    void use_headless_keys() {
        saved_backend = platform_backend();
        platform_set_backend(&headless_backend);
        backend_set = true;
        headless_state_reset();
    }

    void TearDown() override {
        shutdown();
        if (backend_set) {
            headless_state_reset();
            platform_set_backend(saved_backend);
        }
    }

    void shutdown() {
        if (built) {
            testrom::release_board(screen);
        } else {
            vidram_state_reset();
            pacboard_state_reset();
            wavesound_state_reset();
        }
        screen = nullptr;
        built = false;
        if (!old_cwd.empty()) fs::current_path(old_cwd);
        if (!dir.empty()) fs::remove_all(dir);
        old_cwd.clear();
        dir.clear();
    }

    // deck_letter: R is held, which is also the tape deck's record key, so
    // the deck's letter covers the cell at the right end of the top row.
    void check_frame(int flip, uint8_t in0 = 0xff, uint8_t in1 = 0xff, bool deck_letter = false) {
        const uint8_t* mem = data_space;
        int count = mem[testrom::COUNTER_ADDR];
        ASSERT_GT(count, 0) << "no interrupt was taken";
        EXPECT_EQ(mem[testrom::DECOY_ADDR], 0) << "the interrupt took the wrong vector";

        testrom::BoardRam want = testrom::expected_ram(count, in0, in1, 0xc9);
        EXPECT_EQ(std::memcmp(mem + 0x4000, want.video, 1024), 0);
        EXPECT_EQ(std::memcmp(mem + 0x4400, want.color, 1024), 0);
        EXPECT_EQ(std::memcmp(mem + 0x4ff0, want.sprite_attr, 16), 0);
        EXPECT_EQ(std::memcmp(mem + 0x5060, want.sprite_pos, 16), 0);
        EXPECT_EQ(mem[testrom::BEYOND_WINDOW_ADDR], 0x1e);
        EXPECT_EQ(mem[0x4400 + (testrom::BEYOND_WINDOW_ADDR - 0xc400)],
                  want.color[testrom::BEYOND_WINDOW_ADDR - 0xc400]);

        testrom::Images images = testrom::build(options, game.c_str());
        std::vector<uint8_t> ref = testrom::reference_frame(images, want, flip, testrom::FIX_SLOT_A,
                                                            testrom::FIX_SLOT_B, lookup, pens);
        int bad = 0;
        for (int y = 0; y < 288; ++y)
            for (int x = 0; x < 224; ++x)
                if (!(deck_letter && x >= 216 && y < 8) &&
                    screen->rows[y][x] != ref[static_cast<size_t>(y * 224 + x)] && bad++ == 0)
                    ADD_FAILURE() << "first difference at (" << x << ", " << y << ")";
        EXPECT_EQ(bad, 0);
    }
};

TEST_F(BoardBoot, RunsAndDrawsTheExpectedFrame) {
    boot();
    ASSERT_TRUE(built);
    EXPECT_TRUE(pacboard.speedup_available);
    run_frames(10);
    int count = data_space[testrom::COUNTER_ADDR];
    EXPECT_GE(count, 7);
    EXPECT_LE(count, 9);
    check_frame(0);

    // One more frame: one more interrupt, and sprite 0 moves one pixel left.
    run_frames(1);
    EXPECT_EQ(data_space[testrom::COUNTER_ADDR], count + 1);
    check_frame(0);
}

// Releasing the machine forgets every pointer the maps handed out into its
// memory, so nothing can write through one afterwards.
TEST_F(BoardBoot, ReleaseForgetsPointersIntoTheFreedMemory) {
    boot();
    ASSERT_TRUE(built);
    ASSERT_NE(vidram.video_ram, nullptr);
    ASSERT_NE(vidram.color_ram, nullptr);
    ASSERT_NE(wavesound_state.registers, nullptr);
    pacman_board.video_end();
    for (GfxSet*& s : machine.sets) {
        gfx_release_set(s);
        s = nullptr;
    }
    bitmap_release(screen);
    screen = nullptr;
    machine_release();
    built = false;
    EXPECT_EQ(vidram.video_ram, nullptr);
    EXPECT_EQ(vidram.color_ram, nullptr);
    EXPECT_EQ(wavesound_state.registers, nullptr);
}

TEST_F(BoardBoot, FlippedScreen) {
    options.flip = 1;
    options.speedup_bytes = false;
    boot();
    ASSERT_TRUE(built);
    EXPECT_FALSE(pacboard.speedup_available);
    run_frames(6);
    EXPECT_EQ(pacboard.screen_flipped, 1);
    check_frame(1);
}

// Held keys reach the program through IN0 and IN1; the player-2 stick bits
// of IN1 are inert and always read 1.
TEST_F(BoardBoot, ReadsHeldControls) {
    use_headless_keys();
    struct Held {
        int key;
    } held[] = {{4}, {72}, {2}, {19}, {32}};  // coin "3", UP, start "1", player-2 up R and left D
    for (const Held& h : held) headless_state.held[h.key] = true;
    boot();
    if (built) {
        run_frames(6);
        check_frame(0, 0xff & ~0x20 & ~0x01, 0xff & ~0x20, true);
    }
}

// Piranha's ROM files are cut differently and its DSW1 bit 7 is inert: the
// same program reads the same switches.
TEST_F(BoardBoot, PiranhaSet) {
    game = "piranha";
    boot();
    ASSERT_TRUE(built);
    run_frames(6);
    check_frame(0);
}

// The speed-up patch follows "Speedup Cheat" (port 3 bit 0), which Ctrl
// drives only with -cheat; without it every interrupt restores the bytes.
TEST_F(BoardBoot, SpeedupCheatNeedsTheCheatOption) {
    struct Case {
        bool cheat, ctrl;
        uint8_t a, b;
    } cases[] = {{false, true, 0xbe, 0x00}, {true, false, 0xbe, 0x00}, {true, true, 0x01, 0xbd}};
    use_headless_keys();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cheat " << c.cheat << " ctrl " << c.ctrl);
        headless_state_reset();
        headless_state.held[29] = c.ctrl;
        args.clear();
        if (c.cheat) args.push_back("-cheat");
        boot();
        ASSERT_TRUE(built);
        ASSERT_TRUE(pacboard.speedup_available);
        run_frames(3);
        EXPECT_EQ(data_space[0x180b], c.a);
        EXPECT_EQ(data_space[0x1ffd], c.b);
        shutdown();
    }
}
