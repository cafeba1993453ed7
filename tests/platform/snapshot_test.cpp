// Snapshots: the PCX files we write and the numbered names they get.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/args.h"
#include "support/process.h"
#include "fake_backend.h"
#include "base/bitmap.h"
#include "base/descriptors.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/snapshot.h"

namespace fs = std::filesystem;

namespace {

// Runs each test in a fresh directory of its own.
class InTempDir : public ::testing::Test {
protected:
    void SetUp() override {
        old = fs::current_path();
        char tmpl[] = "/tmp/mazerec-snap-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        fs::current_path(dir);
    }
    void TearDown() override {
        // The working directory belongs to the whole process, so it is put back before the
        // directory under it is removed.
        fs::current_path(old);
        fs::remove_all(dir);
    }
    // A file that cannot be opened gives an empty vector, so callers that index the result assert
    // its size first.
    static std::vector<uint8_t> read_file(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
    fs::path old, dir;
};

// A bitmap that exercises the run-length coder: long runs (more than 63),
// single bytes of C0h and above, runs of them, and plain changing pixels.
Bitmap* test_picture(int w, int h) {
    machine.view_flags = 0;
    Bitmap* b = bitmap_alloc(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // At width 224, row 0 is a run of 224 zeros, which counts of at most 63 must split, as
            // in 63 + 63 + 63 + 35. Row 1 goes C0h, C7h, CEh: steps of 7 modulo 64 keep neighbours
            // different.
            uint8_t v;
            if (y % 4 == 0)
                v = uint8_t(y & 0xff);  // one run over the row
            else if (y % 4 == 1)
                v = uint8_t(0xc0 + (x * 7) % 64);  // escaped singles
            else if (y % 4 == 2)
                v = x < w / 2 ? 0xff : uint8_t(x);  // run of FFh then singles
            else
                v = uint8_t((x / 3 + y) & 0xff);  // runs of three
            b->rows[y][x] = v;
        }
    return b;
}

// Components are 6-bit values and follow different patterns, so swapped channels show. All three
// repeat every 64 entries: entry 200 equals entry 8, which is 8, 40, 55.
void test_palette(uint8_t pal[256][3]) {
    for (int i = 0; i < 256; ++i) {
        pal[i][0] = uint8_t(i & 63);
        pal[i][1] = uint8_t((i * 5) & 63);
        pal[i][2] = uint8_t(63 - (i & 63));
    }
}

// Spreads 0-63 over 0-255 by repeating the top two bits at the bottom: 63 gives 252 | 3 = 255, and
// 40 gives 160 | 2 = 162.
int widen(int c) { return (c * 4) | (c / 16); }

TEST_F(InTempDir, PcxHeaderAndPaletteAsTheFormatWants) {
    Bitmap* b = test_picture(224, 288);
    uint8_t pal[256][3];
    test_palette(pal);
    ASSERT_EQ(pcx_write("shot.pcx", b, pal), 0);
    bitmap_release(b);
    std::vector<uint8_t> f = read_file("shot.pcx");
    ASSERT_GT(f.size(), 128u + 769u);
    EXPECT_EQ(f[0], 10);
    EXPECT_EQ(f[1], 5);
    EXPECT_EQ(f[2], 1);
    EXPECT_EQ(f[3], 8);
    EXPECT_EQ(f[8] | (f[9] << 8), 223);
    EXPECT_EQ(f[10] | (f[11] << 8), 287);
    EXPECT_EQ(f[65], 1);
    EXPECT_EQ(f[66] | (f[67] << 8), 224);
    // Screen size and the 16-colour palette, as the window's writer has them.
    EXPECT_EQ(f[70] | (f[71] << 8), 224);
    EXPECT_EQ(f[72] | (f[73] << 8), 288);
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(f[16 + 3 * i + c], widen(pal[i][c])) << i << " " << c;
    // The palette block ends the file: a marker byte and 256 RGB triples, 1 + 768 bytes. Entry
    // 200's green is 40, so the file should hold 162.
    size_t p = f.size() - 769;
    EXPECT_EQ(f[p], 12);
    EXPECT_EQ(f[p + 1 + 3 * 200 + 1], widen((200 * 5) & 63));
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1)
        << "no temporary file is left";
}

TEST_F(InTempDir, PcxPixelsReadBackWithImageMagick) {
    if (!proc::have("convert")) GTEST_SKIP() << "convert is not installed";
    for (int w : {224, 37}) {  // an odd width pads each line
        SCOPED_TRACE(w);
        const int h = 20;
        Bitmap* b = test_picture(w, h);
        uint8_t pal[256][3];
        test_palette(pal);
        ASSERT_EQ(pcx_write("shot.pcx", b, pal), 0);
        ASSERT_EQ(std::system("convert shot.pcx -depth 8 rgb:shot.rgb"), 0);
        std::vector<uint8_t> rgb = read_file("shot.rgb");
        // At width 37 this is 37 * 20 * 3 = 2220 bytes, so a padding byte read back as a pixel
        // would already fail here.
        ASSERT_EQ(rgb.size(), size_t(w) * h * 3);
        int bad = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* c = pal[b->rows[y][x]];
                const uint8_t* got = &rgb[(size_t(y) * w + x) * 3];
                if (got[0] != widen(c[0]) || got[1] != widen(c[1]) || got[2] != widen(c[2])) ++bad;
            }
        EXPECT_EQ(bad, 0);
        bitmap_release(b);
    }
}

TEST_F(InTempDir, PcxWriteFailsCleanly) {
    uint8_t pal[256][3] = {};
    Bitmap* b = test_picture(8, 8);
    EXPECT_NE(pcx_write("no/such/dir/shot.pcx", b, pal), 0);
    EXPECT_NE(pcx_write("shot.pcx", nullptr, pal), 0);
    bitmap_release(b);
}

class Snapshots : public InTempDir {
protected:
    // The base goes first so that the rest runs in the temporary directory, and the fake backend
    // is set before display_open. snapshot_state is global: without its reset the expected names
    // would depend on the tests run before.
    void SetUp() override {
        InTempDir::SetUp();
        fake::reset();
        platform_set_backend(&fake::backend);
        snapshot_state_reset();
        machine.view_flags = 0;
        Args a({"pacman"});
        platform_parse_options(a.argc(), a.argv());
        ASSERT_NE(display_open(224, 288, 0), nullptr);
    }
    // Undone in reverse: the display closes while the fake backend is still set, and the directory
    // goes last.
    void TearDown() override {
        display_close();
        platform_set_backend(nullptr);
        InTempDir::TearDown();
    }
};

TEST_F(Snapshots, FirstFreeNameThenNoProbingBack) {
    std::ofstream("snap0000.pcx") << "x";
    std::ofstream("snap0001.pcx") << "x";
    snapshot_save();
    EXPECT_TRUE(fs::exists("snap0002.pcx"));
    EXPECT_EQ(snapshot_state.counter, 3);
    fs::remove("snap0000.pcx");  // a gap behind the counter is not filled
    snapshot_save();
    EXPECT_TRUE(fs::exists("snap0003.pcx"));
    EXPECT_FALSE(fs::exists("snap0000.pcx"));
}

TEST_F(Snapshots, ANameThatExistsIsNeverReplaced) {
    // A file the program cannot read, or a link to nowhere, is still there.
    std::ofstream("snap0000.pcx") << "mine";
    chmod("snap0000.pcx", 0);
    // fs::exists follows links and reports this one as missing, which is why the link itself is
    // checked with is_symlink below.
    fs::create_symlink("elsewhere.pcx", "snap0001.pcx");
    snapshot_save();
    chmod("snap0000.pcx", 0600);
    EXPECT_EQ(read_file("snap0000.pcx"), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
    EXPECT_TRUE(fs::is_symlink("snap0001.pcx"));
    EXPECT_FALSE(fs::exists("elsewhere.pcx"));
    EXPECT_TRUE(fs::exists("snap0002.pcx"));
    EXPECT_EQ(snapshot_state.counter, 3);
}

TEST_F(Snapshots, TwoInstancesInOneFolderLoseNoPicture) {
    constexpr int kEach = 150;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // After the fork each process has its own screen and counter, so this pixel marks the
        // child's pictures alone and both start numbering at 0.
        display_state.screen->rows[0][0] = 1;  // the second instance's picture
        for (int i = 0; i < kEach; ++i) snapshot_save();
        // _exit does not return to the test runner, so the child does not run TearDown and delete
        // the directory the parent still uses.
        _exit(0);
    }
    for (int i = 0; i < kEach; ++i) snapshot_save();
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    int files = 0, second = 0;
    for (const auto& e : fs::directory_iterator(".")) {
        ++files;
        EXPECT_EQ(e.path().extension(), ".pcx") << e.path();
        const std::vector<uint8_t> f = read_file(e.path().string());
        ASSERT_GT(f.size(), 128u + 769u);
        // The pixels follow the 128-byte header. A run would begin with a count byte of C0h or
        // above, so a 1 here is the child's mark.
        second += f[128] == 1;  // the first pixel: a single byte
    }
    EXPECT_EQ(files, 2 * kEach);
    EXPECT_EQ(second, kEach);
}

TEST_F(Snapshots, F12HeldGivesOnePictureOfThePresentedScreen) {
    Bitmap* s = display_state.screen;
    s->rows[10][20] = 42;
    pen_alloc(255, 0, 0);
    fake::state.held[KEYCODE_F12] = true;
    // The key comes up during the 40th sleep. A total of 40 after both calls shows that the wait
    // ended there and the second call did not sleep.
    fake::state.on_sleep = [] {
        if (fake::state.sleeps == 40) fake::state.held[KEYCODE_F12] = false;
    };
    display_present();
    display_present();  // F12 is up by now
    EXPECT_TRUE(fs::exists("snap0000.pcx"));
    EXPECT_FALSE(fs::exists("snap0001.pcx"));
    EXPECT_EQ(fake::state.sleeps, 40);
    std::vector<uint8_t> f = read_file("snap0000.pcx");
    ASSERT_GT(f.size(), 769u);
    EXPECT_EQ(f[f.size() - 768], 255);  // pen 0 red, widened
}

TEST_F(Snapshots, UnwritableDirectoryStillAdvancesTheCounter) {
    if (geteuid() == 0) {
        // root writes anywhere: take the directory away from under us instead
        fs::path here = fs::current_path();
        fs::remove_all(here);
        snapshot_save();
        fs::create_directory(here);
        // The process still stands in the removed directory. The new one is a different directory
        // under the same name, so it has to be entered again.
        fs::current_path(here);
    } else {
        chmod(".", 0555);
        snapshot_save();
        chmod(".", 0755);
    }
    // No picture could be written, yet its number is used up: the counter goes from 0 to 1.
    EXPECT_EQ(snapshot_state.counter, 1);
}

}  // namespace
