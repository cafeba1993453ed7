// Generic video RAM: starting it, the dirty cells its writes mark, and what
// happens before it is started.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "drivers/pacman/pacman.h"
#include "base/vidram.h"

// Points the global vidram at a buffer owned by the fixture and checks what starting, writing and
// releasing do to it. The first 0x400 bytes of space serve as video RAM and the next 0x400 as
// colour RAM, so both can be read directly. generic_vh_start creates the dirty cells and the
// layer, and the write functions then mark cells that dirty_count adds up.
class VideoRam : public ::testing::Test {
protected:
    std::vector<uint8_t> space = std::vector<uint8_t>(0x800, 0);
    void SetUp() override {
        machine = MachineState{};
        machine.board = &pacman_board;
        vidram_state_reset();
        vidram.video_ram = space.data();
        vidram.color_ram = space.data() + 0x400;
        vidram.videoram_size = 1024;
    }
    void TearDown() override {
        // vidram points into space, which dies with the fixture, so the globals are reset after
        // each test.
        vidram_state_reset();
        machine = MachineState{};
    }
    // Needs a successful generic_vh_start first, as it reads cell_dirty for all of videoram_size.
    int dirty_count() const {
        int n = 0;
        for (int i = 0; i < vidram.videoram_size; ++i) n += vidram.cell_dirty[i] != 0;
        return n;
    }
};

TEST_F(VideoRam, StartWithoutSizeFailsWithLogLine) {
    vidram.videoram_size = 0;
    std::FILE* log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    log_file = log;
    EXPECT_EQ(generic_vh_start(), 1);
    log_file = nullptr;
    // The same stream was just written, so it must be repositioned before it can be read.
    std::rewind(log);
    char line[128] = {};
    ASSERT_NE(std::fgets(line, sizeof line, log), nullptr);
    EXPECT_STREQ(line, "Error: generic_vh_start() called but videoram_size not initialized\n");
    std::fclose(log);
    EXPECT_EQ(vidram.cell_dirty, nullptr);
    EXPECT_EQ(vidram.tile_layer, nullptr);

    EXPECT_EQ(generic_vh_start(), 1);  // and without a log nothing is written anywhere
}

TEST_F(VideoRam, StartMarksEveryCellAndAllocatesTheLayer) {
    ASSERT_EQ(generic_vh_start(), 0);
    EXPECT_EQ(dirty_count(), 1024);
    ASSERT_NE(vidram.tile_layer, nullptr);
    EXPECT_EQ(vidram.tile_layer->width, 224);
    EXPECT_EQ(vidram.tile_layer->height, 288);
    generic_video_release();
    generic_video_release();  // twice is harmless
    EXPECT_EQ(vidram.cell_dirty, nullptr);

    machine.view_flags = VIEW_TRANSPOSE;  // the layer follows the orientation
    ASSERT_EQ(generic_vh_start(), 0);
    EXPECT_EQ(vidram.tile_layer->width, 288);
    EXPECT_EQ(vidram.tile_layer->height, 224);
}

TEST_F(VideoRam, OnlyChangedBytesMarkTheirCell) {
    ASSERT_EQ(generic_vh_start(), 0);
    // Starting leaves all 1024 cells dirty; they are cleared here so that new marks show.
    std::fill(vidram.cell_dirty, vidram.cell_dirty + 1024, 0);
    // Stored straight into the buffer, which marks nothing; the writes below then bring equal
    // bytes.
    space[5] = 0x12;
    space[0x400 + 9] = 0x03;

    video_ram_write(5, 0x12);
    color_ram_write(9, 0x03);
    EXPECT_EQ(dirty_count(), 0);

    video_ram_write(5, 0x13);
    EXPECT_EQ(space[5], 0x13);
    EXPECT_EQ(vidram.cell_dirty[5], 1);
    color_ram_write(9, 0x1f);
    EXPECT_EQ(space[0x400 + 9], 0x1f);
    EXPECT_EQ(vidram.cell_dirty[9], 1);  // colour cell i is video cell i
    EXPECT_EQ(dirty_count(), 2);
}

TEST_F(VideoRam, WritesBeforeStartStoreTheByte) {
    video_ram_write(3, 0x44);  // no dirty buffer yet: nothing to mark, no crash
    EXPECT_EQ(space[3], 0x44);
}
