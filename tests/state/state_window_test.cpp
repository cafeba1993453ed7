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

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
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
    // A short press: the program looks at the keys once a frame, so on a
    // busy machine it may come and go unseen (see the saves below).
    void key(const std::string& name) {
        x("xdotool keydown " + name);
        std::this_thread::sleep_for(150ms);
        x("xdotool keyup " + name);
    }
    // The frames the program has drawn so far: it writes a line for each
    // into frames.txt.
    long frames() const {
        const std::string log = proc::slurp((dir_ / "frames.txt").string());
        return static_cast<long>(std::count(log.begin(), log.end(), '\n'));
    }
    // A key held for `count` frames of the program (two seconds of its
    // time, however busy the machine).
    bool hold_frames(const std::string& name, long count) {
        x("xdotool keydown " + name);
        const long start = frames();
        const bool held = proc::wait_for([&] { return frames() - start >= count; }, 120s);
        x("xdotool keyup " + name);
        return held;
    }
    std::string window() {
        const std::string out = x("xdotool search --name '^Mazerec - ' 2>/dev/null");
        const size_t nl = out.find('\n');
        return nl == std::string::npos ? "" : out.substr(0, nl);
    }
    // A key held until `done` holds, pressed anew when a press shows
    // nothing for a while (a key held down before the window has the
    // keyboard's focus is never seen).
    bool press_until(const std::string& name, const std::function<bool()>& done) {
        for (int i = 0; i < 6; ++i) {
            x("xdotool keydown " + name);
            const bool seen = proc::wait_for(done, 5s);
            x("xdotool keyup " + name);
            if (seen) return true;
        }
        return false;
    }
    // F5 until the slot's file `name` is there, or, when it is there
    // already, until it holds other bytes than `old` (F5 saves once per
    // press).
    bool save(const char* name, const std::string& old = "") {
        return press_until("F5", [&] {
            const std::string now = proc::slurp((dir_ / name).string());
            return !now.empty() && now != old;
        });
    }
    // F6 to the next slot, whose file is `name`, and F5 there. A press of F6
    // that went unseen shows as F5 saving over `current` (whose bytes were
    // `old`), and F6 is pressed again.
    bool next_slot_and_save(const char* current, const std::string& old, const char* name) {
        for (int i = 0; i < 3; ++i) {
            key("F6");
            press_until("F5", [&] {
                return fs::exists(dir_ / name) || proc::slurp((dir_ / current).string()) != old;
            });
            if (fs::exists(dir_ / name)) return true;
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
                    {"DISPLAY=" + xvfb_.display(), "MAZEREC_FRAME_TIMES=" + (dir_ / "frames.txt").string(),
                     "LSAN_OPTIONS=suppressions=" + (dir_ / "lsan.supp").string() + ":print_suppressions=0"});
    ASSERT_GT(program_, 0);
    ASSERT_TRUE(proc::wait_for([&] { return !window().empty(); }, 15s))
        << proc::slurp((dir_ / "out.txt").string());
    const std::string win = window();
    ASSERT_TRUE(proc::wait_for(
        [&] { return x("xwininfo -id " + win).find("IsViewable") != std::string::npos; }, 15s));
    x("xdotool windowfocus --sync " + win + " mousemove 1000 760");

    ASSERT_TRUE(save("pacman.S00"));
    const std::string a = proc::slurp((dir_ / "pacman.S00").string());
    // Two seconds to the right, eating the dots of the row.
    ASSERT_TRUE(hold_frames("Right", 120));
    ASSERT_TRUE(next_slot_and_save("pacman.S00", a, "pacman.S01"));
    const std::string b = proc::slurp((dir_ / "pacman.S01").string());

    // Two seconds of Backspace, and F5 again into the same slot.
    x("xdotool keydown BackSpace");
    const long rewind_start = frames();
    ASSERT_TRUE(proc::wait_for([&] { return frames() - rewind_start >= 60; }, 120s));
    if (const char* shots = std::getenv("MAZEREC_SHOTS")) {
        const fs::path png = fs::path(shots) / "rewind.png";
        x("import -window " + win + " '" + png.string() + "'");
    }
    ASSERT_TRUE(proc::wait_for([&] { return frames() - rewind_start >= 120; }, 120s));
    x("xdotool keyup BackSpace");
    ASSERT_TRUE(save("pacman.S01", b));
    const std::string c = proc::slurp((dir_ / "pacman.S01").string());

    const int ga = game_frames(a), gb = game_frames(b), gc = game_frames(c);
    ASSERT_GE(ga, 0);
    // Two seconds of play (and the keys' way there) between the first two
    // saves.
    EXPECT_GT(gb - ga, 80);
    // Two seconds back and a little forward again to the third save (over
    // the second, whose bytes were read before): about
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
