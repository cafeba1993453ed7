// The orientation options through the whole program: a headless run of the
// test ROM set turned or mirrored shows the same picture as the upright run,
// turned or mirrored, pixel for pixel.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/descriptors.h"
#include "frontend_helpers.h"
#include "support/testrom.h"
#include "support/process.h"

using namespace fe_test;

namespace {

using proc::program;

// The pixels lie row after row without padding. at() checks no range, so x and y must be inside
// the picture.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// An 8-bit, one-plane, run-length PCX file.
bool read_pcx(const std::string& path, Picture& p) {
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The smallest file has the 128-byte header and, at its end, a marker byte with 256 colours of
    // three bytes, 769 in all. Checking the size first makes the header reads below valid.
    if (d.size() < 128 + 769 || d[0] != 10 || d[3] != 8 || d[65] != 1) return false;
    auto u16 = [&](int o) { return d[o] | d[o + 1] << 8; };
    // The window's edges are inclusive, hence the + 1: edges 0 and 223 give a width of 224.
    p.width = u16(8) - u16(4) + 1;
    p.height = u16(10) - u16(6) + 1;
    // A stored line may be longer than the picture is wide. Rows are unpacked at this length and
    // the padding is dropped when the pixels are copied.
    const int line = u16(66);
    std::vector<uint8_t> rows;
    for (size_t i = 128; i < d.size() - 769 && rows.size() < static_cast<size_t>(line) * p.height;) {
        uint8_t b = d[i++];
        int count = 1;
        // Two set top bits mark a run, with its length in the low six: 0xc5 followed by 0x07 gives
        // five pixels of value 7.
        if ((b & 0xc0) == 0xc0) {
            count = b & 0x3f;
            b = d[i++];
        }
        rows.insert(rows.end(), count, b);
    }
    if (rows.size() < static_cast<size_t>(line) * p.height) return false;
    for (int y = 0; y < p.height; y++)
        for (int x = 0; x < p.width; x++) p.pixels.push_back(rows[static_cast<size_t>(y) * line + x]);
    return true;
}

// Runs the test set with `options` and reads the snapshot taken at frame 40.
bool snapshot_with(const std::string& options, Picture& p) {
    // Without this, a run that took no snapshot would pass off the previous picture as its own.
    std::remove("snap0000.pcx");
    std::ofstream("keys.txt") << "0 ENTER\n0 ENTER\n40 F12\n";
    std::string cmd = "'";
    cmd += program();
    cmd += "' pacman -headless -nothrottle -frames 60 -keys keys.txt ";
    cmd += options;
    cmd += " </dev/null >out.txt 2>&1";
    if (std::system(cmd.c_str()) != 0) return false;
    return read_pcx("snap0000.pcx", p);
}

}  // namespace

TEST(OrientationRun, TurnedPictureIsTheUprightOneTurned) {
    ScratchDir dir;
    ASSERT_TRUE(testrom::write_set("pacman"));
    Picture upright;
    ASSERT_TRUE(snapshot_with("", upright));
    ASSERT_EQ(upright.width, 224);
    ASSERT_EQ(upright.height, 288);

    struct Case {
        // The flags give the change against the upright run. The last case turns first and flips
        // second, although the flip is written first.
        const char* options;
        int flags;
    } cases[] = {
        {"-ror", VIEW_TRANSPOSE | VIEW_MIRROR_X},
        {"-rol", VIEW_TRANSPOSE | VIEW_MIRROR_Y},
        {"-flipx", VIEW_MIRROR_X},
        {"/flipy", VIEW_MIRROR_Y},
        {"-ror -ror", VIEW_MIRROR_X | VIEW_MIRROR_Y},
        {"-flipx -rol", VIEW_TRANSPOSE | VIEW_MIRROR_X | VIEW_MIRROR_Y},
    };
    for (const Case& c : cases) {
        Picture turned;
        ASSERT_TRUE(snapshot_with(c.options, turned)) << c.options;
        const bool t = c.flags & VIEW_TRANSPOSE;
        ASSERT_EQ(turned.width, t ? 288 : 224) << c.options;
        ASSERT_EQ(turned.height, t ? 224 : 288) << c.options;
        // Differences are counted, so a wrong turn gives one failure and not one for each of the
        // 64512 pixels.
        int differ = 0;
        for (int gy = 0; gy < 288; gy++)
            for (int gx = 0; gx < 224; gx++) {
                // The axes are swapped first, then the mirrors apply in the turned picture's own
                // size. With -ror the upright corner (0, 0) stays (0, 0) in the swap and is
                // mirrored to x = 287, the top right corner.
                int sx = t ? gy : gx, sy = t ? gx : gy;
                if (c.flags & VIEW_MIRROR_X) sx = turned.width - 1 - sx;
                if (c.flags & VIEW_MIRROR_Y) sy = turned.height - 1 - sy;
                differ += turned.at(sx, sy) != upright.at(gx, gy);
            }
        EXPECT_EQ(differ, 0) << c.options;
    }
}
