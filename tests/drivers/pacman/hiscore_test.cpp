// High-score files: loading waits for the title, puts the digits on screen,
// and saving never runs on a file that was not loaded.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "cpu/memory.h"
#include "drivers/pacman/hiscore.h"
#include "base/vidram.h"
#include "support/full_disk.h"

namespace fs = std::filesystem;

namespace {

// Runs the high-score load and save against a bare 64 KB memory with no CPU, where each test plays
// the game's part by writing the title and score bytes itself. The load is called again and again,
// as if once per frame, and returns 0 until its delay has passed and the title is on screen; then
// it copies the file to 0x4e88 and draws the digits in video RAM. The save writes the same four
// bytes back to a file. Both work through globals, so each test resets them, points them at its
// own buffer and restores them at the end.
class Hiscore : public ::testing::Test {
protected:
    std::vector<uint8_t> ram = std::vector<uint8_t>(0x10000, 0);
    std::vector<uint8_t> dirty = std::vector<uint8_t>(0x400, 0);
    fs::path dir;
    std::string file;
    uint8_t* saved_space = nullptr;
    // Video RAM writes go through their handler and the rest of the 64 KB is plain RAM; the entry
    // starting at -1 ends the list.
    MemoryWriteRange writes[3] = {
        {0x4000, 0x43ff, video_ram_write, nullptr, nullptr},
        {0x0000, 0xffff, WRITE_RAM, nullptr, nullptr},
        {-1, 0, WRITE_IGNORE, nullptr, nullptr},
    };
    MemoryReadRange reads[2] = {
        {0x0000, 0xffff, READ_RAM, nullptr, nullptr},
        {-1, 0, READ_ZERO, nullptr, nullptr},
    };

    void SetUp() override {
        hiscore_state_reset();
        vidram_state_reset();
        memory_state_reset();
        // Kept so that TearDown can put the global back before ram is freed along with the
        // fixture.
        saved_space = data_space;
        data_space = ram.data();
        vidram.video_ram = ram.data() + 0x4000;
        vidram.color_ram = ram.data() + 0x4400;
        vidram.videoram_size = 0x400;
        vidram.cell_dirty = nullptr;
        memory_build_pages_from(reads, writes, nullptr, nullptr);
        // The process id and test name keep tests that run at the same time out of each other's
        // folders.
        dir = fs::temp_directory_path() / ("mazerec-hi-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        file = (dir / "pacman.hi").string();
    }
    void TearDown() override {
        vidram = VideoRamState{};
        memory_state_reset();
        data_space = saved_space;
        fs::remove_all(dir);
    }
    void write_file(std::vector<uint8_t> bytes) {
        // The stream is a temporary, so the file is flushed and closed when this statement ends,
        // before a load opens it.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void draw_title() {
        ram[0x43d1] = 'H';
        ram[0x43d2] = 'G';
    }
    // Calls the load until it says done; returns the number of calls.
    int load_until_done(int limit = 1000) {
        for (int i = 1; i <= limit; i++)
            if (pacboard_scores_load(file.c_str())) return i;
        // Giving up with -1 turns a load that never finishes into a failed check instead of a
        // hang.
        return -1;
    }
};

TEST_F(Hiscore, LoadsBcdScoreAndShowsItsDigits) {
    // The lowest pair of digits comes first: 50, 34, 01, 00 reads backwards as 00013450.
    write_file({0x50, 0x34, 0x01, 0x00});
    ram[0x43f2] = 0x40;  // blank cell above the digits: left alone
    draw_title();
    EXPECT_EQ(load_until_done(), 60);  // the game gets about one second first
    EXPECT_EQ(ram[0x4e88], 0x50);
    EXPECT_EQ(ram[0x4e89], 0x34);
    EXPECT_EQ(ram[0x4e8a], 0x01);
    EXPECT_EQ(ram[0x4e8b], 0x00);
    // 13450 reads 1, 3, 4, 5, 0 from 0x43f1 down to 0x43ed.
    EXPECT_EQ(ram[0x43f1], 1);
    EXPECT_EQ(ram[0x43f0], 3);
    EXPECT_EQ(ram[0x43ef], 4);
    EXPECT_EQ(ram[0x43ee], 5);
    EXPECT_EQ(ram[0x43ed], 0);
    EXPECT_EQ(ram[0x43f2], 0x40);
}

TEST_F(Hiscore, WaitsForTheTitleAndKeepsCounting) {
    write_file({0x00, 0x01, 0x00, 0x00});
    // Far more than the 60 calls of the delay, so only the missing title can hold the load back.
    for (int i = 0; i < 200; i++) ASSERT_EQ(pacboard_scores_load(file.c_str()), 0);
    draw_title();
    EXPECT_EQ(pacboard_scores_load(file.c_str()), 1);  // the delay has long run out
    EXPECT_EQ(ram[0x4e89], 0x01);
}

// However long the title takes, the counter never wraps round to a new delay.
TEST_F(Hiscore, TitleAfterAVeryLongWaitStillLoads) {
    write_file({0x00, 0x01, 0x00, 0x00});
    // The first call can still count up to INT_MAX; a plain increment in the second would
    // overflow.
    hiscore_state.delay_counter = INT_MAX - 1;
    for (int i = 0; i < 3; i++) ASSERT_EQ(pacboard_scores_load(file.c_str()), 0);
    draw_title();
    EXPECT_EQ(pacboard_scores_load(file.c_str()), 1);
    EXPECT_EQ(ram[0x4e89], 0x01);
}

TEST_F(Hiscore, AllZeroFileLeavesTheScreenAlone) {
    write_file({0, 0, 0, 0});
    // A non-zero start value shows that the zeros really are copied to RAM, even though nothing is
    // drawn.
    ram[0x4e88] = 0x99;
    std::vector<uint8_t> screen_before(ram.begin() + 0x4000, ram.begin() + 0x4400);
    draw_title();
    // The copy was taken before the title was drawn, so its two letters are added by hand; 0x3d1
    // is 0x43d1 less the 0x4000 base.
    screen_before[0x3d1] = 'H';
    screen_before[0x3d2] = 'G';
    EXPECT_GT(load_until_done(), 0);
    EXPECT_EQ(ram[0x4e88], 0);
    EXPECT_TRUE(std::equal(screen_before.begin(), screen_before.end(), ram.begin() + 0x4000));
}

TEST_F(Hiscore, MissingFileIsDoneAndShortFileLoadsWhatItHas) {
    draw_title();
    EXPECT_EQ(load_until_done(), 60);
    write_file({0x21});
    ram[0x4e89] = 0x77;
    // Taking 60 calls again shows that a finished load, even one without a file, starts the delay
    // afresh.
    EXPECT_EQ(load_until_done(), 60);
    EXPECT_EQ(ram[0x4e88], 0x21);
    // The one-byte file ends before this address, so the old value must survive.
    EXPECT_EQ(ram[0x4e89], 0x77);
}

TEST_F(Hiscore, SaveWritesTheFourBytesWhole) {
    ram[0x4e88] = 0x10;
    ram[0x4e89] = 0x20;
    ram[0x4e8a] = 0x30;
    ram[0x4e8b] = 0x40;
    pacboard_scores_save(file.c_str());
    std::ifstream in(file, std::ios::binary);
    std::vector<char> got((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(got, (std::vector<char>{0x10, 0x20, 0x30, 0x40}));
    // Nothing but the file is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(Hiscore, SaveOnAFullDiskKeepsThePreviousFile) {
    write_file({1, 2, 3, 4});
    // Differs from the old file's first byte, so a save that wrote over the file in place would be
    // noticed.
    ram[0x4e88] = 0x99;
    {
        // A file-size limit of 2 bytes stands in for a full disk.
        FileSizeLimit full(2);
        pacboard_scores_save(file.c_str());
    }
    std::ifstream in(file, std::ios::binary);
    std::vector<char> got((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(got, (std::vector<char>{1, 2, 3, 4}));
    // A count of one means the failed save left no partly written second file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

}  // namespace
