// The settings file across whole runs of the program: loaded before the
// game starts and saved when it ends, on our own test ROM set.
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frontend/frontend_helpers.h"
#include "support/testrom.h"
#include "support/process.h"

namespace {

using proc::program;

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// One headless run of 120 frames with the given key script; the first two
// presses answer the start screens.
int run_with_keys(const std::string& script) {
    std::ofstream("keys.txt") << "0 ENTER\n0 ENTER\n" << script;
    std::string cmd = "'";
    cmd += program();
    cmd += "' pacman -headless -nothrottle -frames 120 -keys keys.txt </dev/null >run.out 2>run.err";
    const int raw = std::system(cmd.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

constexpr size_t SERVICE_ENTRY = 16;  // "Service Mode" in the Pac-Man table
constexpr size_t HALF = 12 + 50 * 14;

TEST(SettingsAcrossRuns, ServiceSwitchToggledInOneRunIsThereInTheNext) {
    fe_test::ScratchDir dir;
    ASSERT_TRUE(testrom::write_set("pacman"));
    const std::string cfg = "pacman/pacman.cfg";

    ASSERT_EQ(run_with_keys("30 F2 3\n"), 0);
    std::vector<uint8_t> b = read_bytes(cfg);
    ASSERT_EQ(b.size(), 1412u);
    EXPECT_EQ(b[12 + SERVICE_ENTRY * 14 + 1], 0x10);    // the game's default
    EXPECT_EQ(b[HALF + SERVICE_ENTRY * 14 + 1], 0x00);  // toggled on

    // A run that does not touch it starts from the file and saves it again.
    ASSERT_EQ(run_with_keys(""), 0);
    EXPECT_EQ(read_bytes(cfg), b);

    // Pressed again: back to off.
    ASSERT_EQ(run_with_keys("30 F2 3\n"), 0);
    b = read_bytes(cfg);
    ASSERT_EQ(b.size(), 1412u);
    EXPECT_EQ(b[HALF + SERVICE_ENTRY * 14 + 1], 0x10);
}

}  // namespace
