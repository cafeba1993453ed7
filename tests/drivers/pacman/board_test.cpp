// The board's maps and handlers: the video and colour RAM windows, ROM
// protection, the input ports, the latches and sound registers, the speed-up
// patch, and the board's description.
#include <gtest/gtest.h>

#include <vector>

#include "cpu/cpu.h"
#include "cpu/memory.h"
#include "drivers/pacman/pacman.h"
#include "drivers/pacman/wavesound.h"
#include "base/vidram.h"
#include "input/input_ports.h"
#include "support/state.h"

// The board's maps compiled into page tables over a 64 KB data space.
class BoardMaps : public ::testing::Test {
protected:
    // Spans the full 16-bit address range, so a CPU address indexes it directly. The globals and
    // the pointers in vidram, pacboard and wavesound_state point into this buffer, so it must not
    // be resized during a test.
    std::vector<uint8_t> space = std::vector<uint8_t>(65536, 0);
    // The data and opcode pointers are globals shared with other tests. They are kept here and put
    // back in TearDown, because the buffer above is freed with the fixture.
    uint8_t* saved_data = nullptr;
    uint8_t* saved_opcodes = nullptr;

    void SetUp() override {
        saved_data = data_space;
        saved_opcodes = opcode_space;
        support::reset_all_state();
        machine.board = &pacman_board;
        data_space = opcode_space = space.data();
        // Fills the ROM range with a pattern in which neighbouring bytes differ, so a stray write
        // is likely to show. Address 0x1234 holds 0x6c, for example: 4660 * 7 = 32620, cut to
        // eight bits.
        for (int a = 0; a < 0x4000; ++a) space[static_cast<size_t>(a)] = static_cast<uint8_t>(a * 7);
        memory_fill_outputs(pacboard_read_map, pacboard_write_map, space.data());
        memory_build_pages_from(pacboard_read_map, pacboard_write_map, nullptr, pacboard_port_write_map);
        // One flag per screen cell, all zero at first, so a 1 later proves that a write went
        // through a video or colour handler.
        vidram.cell_dirty = new uint8_t[1024]();
    }
    void TearDown() override {
        delete[] vidram.cell_dirty;
        vidram.cell_dirty = nullptr;
        support::reset_all_state();
        data_space = saved_data;
        opcode_space = saved_opcodes;
    }
};

TEST_F(BoardMaps, SetUpPointsTheBoardAtItsRam) {
    EXPECT_EQ(vidram.video_ram, space.data() + 0x4000);
    EXPECT_EQ(vidram.color_ram, space.data() + 0x4400);
    EXPECT_EQ(vidram.videoram_size, 1024);
    EXPECT_EQ(pacboard.sprite_attr_ram, space.data() + 0x4ff0);
    EXPECT_EQ(pacboard.sprite_ram_size, 16);
    EXPECT_EQ(pacboard.sprite_pos_ram, space.data() + 0x5060);
    EXPECT_EQ(wavesound_state.registers, space.data() + 0x5040);
}

TEST_F(BoardMaps, BothWindowsReachVideoAndColourRam) {
    // 0xc005 lies 0x8000 above 0x4005, so the byte must land at 0x4005 and mark cell 5. The byte
    // at 0xc005 itself stays 0: the write is redirected, not duplicated.
    memory_write_byte(0xc005, 0x12);
    EXPECT_EQ(space[0x4005], 0x12);
    EXPECT_EQ(vidram.cell_dirty[5], 1);
    EXPECT_EQ(space[0xc005], 0);
    memory_write_byte(0x4006, 0x34);
    EXPECT_EQ(space[0x4006], 0x34);

    memory_write_byte(0xc7ef, 0x1d);  // last byte of the second colour window
    EXPECT_EQ(space[0x47ef], 0x1d);
    // Colour writes share the flags with video writes, indexed from the start of colour RAM:
    // 0xc7ef - 0xc400 = 0x3ef.
    EXPECT_EQ(vidram.cell_dirty[0x3ef], 1);
    memory_write_byte(0xc7f0, 0x1e);  // beyond it: plain memory, not colour RAM
    EXPECT_EQ(space[0x47f0], 0);
    EXPECT_EQ(space[0xc7f0], 0x1e);
    EXPECT_EQ(vidram.cell_dirty[0x3f0], 0);

    // The second windows have no read entry: they read the data space.
    EXPECT_EQ(memory_read_byte(0xc005), 0);
    EXPECT_EQ(memory_read_byte(0x4005), 0x12);
}

TEST_F(BoardMaps, RomIsWriteProtectedAndRamIsNot) {
    memory_write_byte(0x1234, 0xaa);
    EXPECT_EQ(space[0x1234], static_cast<uint8_t>(0x1234 * 7));
    memory_write_byte(0x4c10, 0x55);
    memory_write_byte(0x4ff3, 0x66);
    memory_write_byte(0x5065, 0x77);
    EXPECT_EQ(space[0x4c10], 0x55);
    EXPECT_EQ(space[0x4ff3], 0x66);
    EXPECT_EQ(space[0x5065], 0x77);
    EXPECT_EQ(memory_read_byte(0x4ff3), 0x66);
}

TEST_F(BoardMaps, InputPortsAppearAtTheirAddresses) {
    port_state.port_bytes[0] = 0xfe;
    port_state.port_bytes[1] = 0xdf;
    port_state.port_bytes[2] = 0xc9;
    // First, second and last address of a 64-byte window: each port answers throughout its window,
    // and 0x503f is directly followed by the next port at 0x5040.
    for (int off : {0x00, 0x01, 0x3f}) {
        EXPECT_EQ(memory_read_byte(0x5000 + off), 0xfe);
        EXPECT_EQ(memory_read_byte(0x5040 + off), 0xdf);
        EXPECT_EQ(memory_read_byte(0x5080 + off), 0xc9);
    }
}

TEST_F(BoardMaps, LatchesAndSoundRegisters) {
    memory_write_byte(0x5003, 1);
    EXPECT_EQ(pacboard.screen_flipped, 1);
    // Reads and writes differ here: reading 0x5045 returns input port 1, while writing it reaches
    // a sound register. The stored value is therefore checked in the buffer.
    memory_write_byte(0x5045, 0x12);
    EXPECT_EQ(space[0x5045], 0x02);  // the chip keeps the low nibble

    port_write_byte(0, 0x40);  // the vector
    // Address 0x5000 gates the interrupt: 1 lets interrupt() return the vector set through port 0,
    // and 0 makes it return INT_NONE.
    memory_write_byte(0x5000, 1);
    EXPECT_EQ(interrupt(), 0x40);
    memory_write_byte(0x5000, 0);
    EXPECT_EQ(interrupt(), INT_NONE);
}

// ---------------------------------------------------------------- speed-up patch
TEST_F(BoardMaps, SpeedupAvailableOnlyForTheKnownPairs) {
    struct Case {
        uint8_t a, b;
        bool available;
    } cases[] = {
        {0xbe, 0x00, true}, {0x01, 0xbd, true}, {0xbe, 0xbd, false}, {0x01, 0x00, false}, {0x00, 0x00, false},
    };
    for (const Case& c : cases) {
        // The bytes are planted straight into the buffer because ROM ignores memory_write_byte.
        // They must be in place before the reset, which decides availability from them; a mixed
        // pair such as 0xbe, 0xbd is refused.
        space[0x180b] = c.a;
        space[0x1ffd] = c.b;
        pacboard_machine_reset();
        EXPECT_EQ(pacboard.speedup_available, c.available) << int(c.a) << " " << int(c.b);

        // Holding the cheat patches only where the patch is available.
        port_state.port_bytes[3] = 0x01;
        pacboard_interrupt();
        EXPECT_EQ(space[0x180b], c.available ? 0x01 : c.a);
        EXPECT_EQ(space[0x1ffd], c.available ? 0xbd : c.b);
        port_state.port_bytes[3] = 0x00;
        // Releasing the cheat writes the unpatched pair, not the bytes the case began with: the
        // second case starts at 0x01, 0xbd and ends at 0xbe, 0x00.
        pacboard_interrupt();
        EXPECT_EQ(space[0x180b], c.available ? 0xbe : c.a);
        EXPECT_EQ(space[0x1ffd], c.available ? 0x00 : c.b);
    }
}

TEST_F(BoardMaps, InterruptPatchesEvenWhenTheGameHasInterruptsOff) {
    space[0x180b] = 0x01;  // left patched by an earlier frame
    space[0x1ffd] = 0xbd;
    pacboard_machine_reset();
    ASSERT_TRUE(pacboard.speedup_available);
    port_write_byte(0, 0xfa);
    memory_write_byte(0x5000, 0);
    // No interrupt is delivered, yet the patch is undone in the same call, since the cheat input
    // is not held.
    EXPECT_EQ(pacboard_interrupt(), INT_NONE);
    EXPECT_EQ(space[0x180b], 0xbe);
    EXPECT_EQ(space[0x1ffd], 0x00);

    memory_write_byte(0x5000, 1);
    // The vector survived the time with interrupts off, so enabling them is enough.
    EXPECT_EQ(pacboard_interrupt(), 0xfa);
}

TEST(BoardSpec, DescribesThePacManBoard) {
    const CpuSpec& cpu = pacman_board.processors[0];
    EXPECT_EQ(cpu.processor_kind, KIND_Z80);
    // CPU cycles in one slice. With 60 frames a second and one slice per frame, a clock of 3072000
    // Hz would give this figure.
    EXPECT_EQ(cpu.clock_hz / (pacman_board.frame_rate * cpu.slices_per_frame), 51200);
    EXPECT_EQ(cpu.after_slice, pacboard_interrupt);
    EXPECT_EQ(pacman_board.processors[1].processor_kind, 0);
    EXPECT_EQ(pacman_board.on_reset, pacboard_machine_reset);
    EXPECT_EQ(pacman_board.display_width, 224);
    EXPECT_EQ(pacman_board.display_height, 288);
    EXPECT_EQ(pacman_board.palette_size, 16);
    EXPECT_EQ(pacman_board.lookup_size, 128);
    EXPECT_EQ(pacman_board.display_flags, 2);
    EXPECT_EQ(pacman_board.video_end, generic_video_release);
    EXPECT_EQ(pacman_board.sound_step, wavesound_update);
    EXPECT_EQ(pacman_board.sound_data, static_cast<const void*>(WAVEFORM_TABLE));
    EXPECT_EQ(pacman_board.graphics_sets[2].region, -1);
}
