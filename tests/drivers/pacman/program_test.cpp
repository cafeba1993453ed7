// The program itself runs the test ROM set headless and takes a snapshot;
// the picture in the PCX file is checked pixel for pixel against the board's
// rules.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "drivers/pacman/games.h"
#include "drivers/pacman/pacman.h"
#include "support/testrom.h"

namespace fs = std::filesystem;

namespace {

std::string program_path() {
    if (const char* env = std::getenv("MAZEREC_BIN")) return env;
    return std::string(MAZEREC_BINARY_DIR) + "/mazerec";
}

struct Pcx {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // width x height
    uint8_t palette[256][3]{};
};

// An 8-bit run-length PCX with its 256-colour palette at the end.
bool pcx_read(const fs::path& path, Pcx& out) {
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (d.size() < 128 + 769 || d[0] != 10 || d[2] != 1 || d[3] != 8 || d[65] != 1) return false;
    auto u16 = [&](size_t i) { return d[i] | d[i + 1] << 8; };
    out.width = u16(8) - u16(4) + 1;
    out.height = u16(10) - u16(6) + 1;
    int line = u16(66);
    size_t pal = d.size() - 768;
    if (d[pal - 1] != 12 || line < out.width) return false;
    std::vector<uint8_t> rows;
    size_t i = 128;
    while (rows.size() < static_cast<size_t>(line * out.height) && i < pal - 1) {
        uint8_t b = d[i++];
        int n = 1;
        if ((b & 0xc0) == 0xc0) {
            n = b & 0x3f;
            b = d[i++];
        }
        rows.insert(rows.end(), static_cast<size_t>(n), b);
    }
    if (rows.size() < static_cast<size_t>(line * out.height)) return false;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) out.pixels.push_back(rows[static_cast<size_t>(y * line + x)]);
    for (int c = 0; c < 256; ++c)
        for (int k = 0; k < 3; ++k) out.palette[c][k] = d[pal + static_cast<size_t>(3 * c + k)];
    return true;
}

}  // namespace

TEST(BoardProgram, HeadlessRunSnapshotMatchesTheRules) {
    std::string bin = program_path();
    if (!fs::exists(bin)) GTEST_SKIP() << "no program at " << bin;
    char tmpl[] = "/tmp/mazerec-program-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    fs::path dir = tmpl;
    ASSERT_TRUE(testrom::write_set((dir / "pacman").string()));
    {
        std::ofstream keys(dir / "keys.txt");
        keys << "0 ENTER\n0 ENTER\n40 F12\n";  // past the start screens, then a picture
    }
    std::string cmd = "cd '" + dir.string() + "' && '" + bin +
                      "' pacman -headless -nothrottle -frames 60 -keys keys.txt < /dev/null > out.txt 2>&1";
    int status = std::system(cmd.c_str());
    EXPECT_EQ(status, 0);

    Pcx pcx;
    ASSERT_TRUE(pcx_read(dir / "snap0000.pcx", pcx));
    ASSERT_EQ(pcx.width, 224);
    ASSERT_EQ(pcx.height, 288);

    // Expected colours: the PROM's palette, as the 6-bit display palette
    // keeps them.
    uint8_t rgb[48], lookup[128], index_pens[16];
    pacboard_palette_from_prom(rgb, lookup, pacman_prom);
    for (int i = 0; i < 16; ++i) index_pens[i] = static_cast<uint8_t>(i);
    auto close = [](int a, int b) { return a - b <= 3 && b - a <= 3; };

    // The count of interrupts at the moment of the picture is read off the
    // picture: the one count whose reference matches everywhere.
    testrom::Images images = testrom::build();
    int best_bad = 224 * 288 + 1, best_count = -1;
    for (int count = 1; count <= 60 && best_bad > 0; ++count) {
        testrom::BoardRam ram = testrom::expected_ram(count);
        std::vector<uint8_t> ref = testrom::reference_frame(images, ram, 0, testrom::FIX_SLOT_A,
                                                            testrom::FIX_SLOT_B, lookup, index_pens);
        int bad = 0;
        for (size_t p = 0; p < ref.size(); ++p) {
            const uint8_t* got = pcx.palette[pcx.pixels[p]];
            const uint8_t* want = rgb + 3 * ref[p];
            bad += !(close(got[0], want[0]) && close(got[1], want[1]) && close(got[2], want[2]));
        }
        if (bad < best_bad) best_bad = bad, best_count = count;
    }
    EXPECT_EQ(best_bad, 0) << "closest interrupt count " << best_count;
    fs::remove_all(dir);
}
