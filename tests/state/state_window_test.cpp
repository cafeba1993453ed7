// Rewind and the state keys in a real window under a private X server, with
// keys sent through it by xdotool: F5 saves, F6 moves to the next slot, and
// Backspace held for two seconds takes the game back about two seconds,
// after which it goes on. Without Xvfb, xdotool, xwininfo or ImageMagick's
// import the test skips. With MAZEREC_SHOTS set to a folder, the picture
// of the rewind goes there as rewind.png.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A byte of work RAM (0x4c00-0x4fff) in a state file: the second range of
// its RAM section.
int state_ram(const std::string& s, int address) {
    const size_t at = s.find(std::string("RAM \x01\x00", 6));
    if (at == std::string::npos) return -1;
    size_t p = at + 4 + 2 + 4 + 1 + 4;  // tag, version, length, CPUs, ranges
    auto u32 = [&](size_t q) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(s[q + i])) << (8 * i);
        return v;
    };
    for (int range = 0; range < 4 && p + 8 <= s.size(); ++range) {
        const uint32_t start = u32(p), end = u32(p + 4);
        p += 8;
        if (static_cast<uint32_t>(address) >= start && static_cast<uint32_t>(address) <= end)
            return static_cast<uint8_t>(s[p + (address - start)]);
        p += end - start + 1;
    }
    return -1;
}

// The demo game's own frame counter.
int game_frames(const std::string& s) { return state_ram(s, 0x4c00) | state_ram(s, 0x4c01) << 8; }

// The run's frame number in a state's header.
long long run_frame(const std::string& s) {
    size_t p = 9 + 2;
    p += 1 + static_cast<uint8_t>(s[p]);  // the game's name
    const int roms = static_cast<uint8_t>(s[p++]);
    for (int i = 0; i < roms; ++i) p += 1 + static_cast<uint8_t>(s[p]) + 4;
    p += 1 + 2 * static_cast<uint8_t>(s[p]);  // DIP bytes
    long long v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<long long>(static_cast<uint8_t>(s[p + i])) << (8 * i);
    return v;
}

class StateWindow : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "xwininfo", "import"})
            if (!proc::have(tool)) GTEST_SKIP() << tool << " is not installed";
        char tmpl[] = "/tmp/mazerec-statex-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ASSERT_TRUE(proc::copy_demo_roms(dir_ / "pacman"));
        std::ofstream(dir_ / "lsan.supp") << "leak:libX11\nleak:libxcb\nleak:libXext\nleak:libXcursor\n"
                                             "leak:libXxf86vm\nleak:liballeg\nleak:libasound\n";
        ASSERT_TRUE(xvfb_.start((dir_ / "xvfb.log").string())) << "Xvfb did not start";
    }
    void TearDown() override {
        if (program_ > 0) {
            kill(program_, SIGKILL);
            waitpid(program_, nullptr, 0);
        }
        xvfb_.stop();
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }
    std::string x(const std::string& cmd) { return xvfb_.x(cmd); }
    void key(const std::string& name) {
        x("xdotool keydown " + name);
        std::this_thread::sleep_for(150ms);
        x("xdotool keyup " + name);
    }
    std::string window() {
        const std::string out = x("xdotool search --name '^Mazerec - ' 2>/dev/null");
        const size_t nl = out.find('\n');
        return nl == std::string::npos ? "" : out.substr(0, nl);
    }
    // F5 until the slot's file is there (the window may take a moment to
    // have the keyboard's focus).
    bool save(const char* name) {
        for (int i = 0; i < 3; ++i) {
            key("F5");
            if (proc::wait_for([&] { return fs::exists(dir_ / name); }, 2s)) return true;
        }
        return false;
    }
    fs::path dir_;
    proc::Xvfb xvfb_;
    pid_t program_ = -1;
};

}  // namespace

TEST_F(StateWindow, HoldingBackspaceForTwoSecondsTakesTheGameBackAboutTwoSeconds) {
    // A state in play, made headless: the window starts from it.
    std::ofstream(dir_ / "keys.txt") << "0 ENTER\n0 ENTER\n300 3 2\n320 1 2\n700 F5\n";
    const proc::Output made = proc::run_status("cd '" + dir_.string() + "' && '" + proc::program() +
                                               "' pacman -headless -nothrottle -keys keys.txt -frames 710 "
                                               "</dev/null 2>&1");
    ASSERT_EQ(made.status, 0) << made.text;
    fs::rename(dir_ / "pacman.S00", dir_ / "start.state");

    program_ =
        proc::spawn({proc::program(), "pacman", "-soundcard", "0", "-state", "start.state"}, dir_.string(),
                    (dir_ / "out.txt").string(),
                    {"DISPLAY=" + xvfb_.display(),
                     "LSAN_OPTIONS=suppressions=" + (dir_ / "lsan.supp").string() + ":print_suppressions=0"});
    ASSERT_GT(program_, 0);
    ASSERT_TRUE(proc::wait_for([&] { return !window().empty(); }, 15s))
        << proc::slurp((dir_ / "out.txt").string());
    const std::string win = window();
    ASSERT_TRUE(proc::wait_for(
        [&] { return x("xwininfo -id " + win).find("IsViewable") != std::string::npos; }, 15s));
    x("xdotool windowfocus --sync " + win + " mousemove 1000 760");
    std::this_thread::sleep_for(1s);

    ASSERT_TRUE(save("pacman.S00"));
    // Two seconds to the right, eating the dots of the row.
    x("xdotool keydown Right");
    std::this_thread::sleep_for(2s);
    x("xdotool keyup Right");
    key("F6");
    ASSERT_TRUE(save("pacman.S01"));

    x("xdotool keydown BackSpace");
    std::this_thread::sleep_for(1s);
    if (const char* shots = std::getenv("MAZEREC_SHOTS")) {
        const fs::path png = fs::path(shots) / "rewind.png";
        x("import -window " + win + " '" + png.string() + "'");
    }
    std::this_thread::sleep_for(1s);
    x("xdotool keyup BackSpace");
    std::this_thread::sleep_for(200ms);
    key("F6");
    ASSERT_TRUE(save("pacman.S02"));
    std::this_thread::sleep_for(300ms);

    const std::string a = proc::slurp((dir_ / "pacman.S00").string());
    const std::string b = proc::slurp((dir_ / "pacman.S01").string());
    const std::string c = proc::slurp((dir_ / "pacman.S02").string());
    const int ga = game_frames(a), gb = game_frames(b), gc = game_frames(c);
    ASSERT_GE(ga, 0);
    // Two seconds of play between the first two saves (the window keeps to
    // 60 frames a second, give or take a busy machine).
    EXPECT_GT(gb - ga, 80);
    // Two seconds back and a little forward again to the third save: about
    // where the first one was.
    EXPECT_LT(gc, gb - 60) << ga << " " << gb << " " << gc;
    EXPECT_GT(gc, ga - 60) << ga << " " << gb << " " << gc;
    // The dots eaten (and so the score) are those of then, not of later.
    const int food_a = state_ram(a, 0x4c13), food_b = state_ram(b, 0x4c13), food_c = state_ram(c, 0x4c13);
    EXPECT_GT(food_b, food_a) << "dots were eaten on the way right";
    EXPECT_LT(food_c, food_b) << food_a << " " << food_b << " " << food_c;
    EXPECT_GE(food_c, food_a);
    // The run's frame count went on.
    EXPECT_GT(run_frame(c), run_frame(b));
    EXPECT_GT(run_frame(b), run_frame(a));
}
