// Recording a session as a key script: the writer beside the reader, a
// headless run recorded and played again, and a session in a real window
// (keys sent through a private X server) played again headless, with the
// same high-score file and the same last picture.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/headless/headless.h"
#include "platform/headless/recorder.h"
#include "platform/keys.h"
#include "support/process.h"
#include "support/state.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using proc::slurp;

bool same(const std::vector<KeyPress>& a, const std::vector<KeyPress>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].frame != b[i].frame || a[i].code != b[i].code || a[i].hold != b[i].hold) return false;
    return true;
}

}  // namespace

TEST(KeyScriptWriter, WhatItWritesTheReaderReadsBack) {
    const std::vector<KeyPress> presses = {
        {0, KEYCODE_ENTER, 1},
        {0, KEYCODE_ENTER, 1},
        {300, key_code_from_name("3"), 2},
        {320, key_code_from_name("1"), 1},
        {451, KEYCODE_LEFT, 50},
        {500, KEYCODE_MINUS_PAD, 3},
        {500, key_code_from_name("5 PAD"), 1},
        {1000000, KEYCODE_ESC, 1},
    };
    const std::string text = key_script_format(presses, "two lines\nof comment");
    EXPECT_EQ(text.rfind("# two lines\n# of comment\n0 ENTER\n", 0), 0u) << text;
    EXPECT_NE(text.find("\n451 LEFT 50\n"), std::string::npos) << "a hold of one frame is left out: " << text;
    const KeyScript back = key_script_parse(text);
    EXPECT_EQ(back.error_line, 0) << back.error;
    EXPECT_TRUE(same(back.presses, presses)) << text;
    // A key the script has no name for cannot be written.
    EXPECT_EQ(key_script_format({{5, 85, 1}}, ""), "");
}

TEST(RecordOption, AScriptThatCannotBeWrittenStopsTheStartUp) {
    const auto out =
        proc::run_status("cd /tmp && '" + proc::program() +
                         "' pacman -headless -frames 2 -record /no-such-folder/s.keys </dev/null 2>&1");
    EXPECT_EQ(out.status, 1);
    EXPECT_NE(out.text.find("-record /no-such-folder/s.keys: No such file or directory"), std::string::npos)
        << out.text;
}

namespace {

// The demo game in a folder of its own, played by the real program.
class Record : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/mazerec-record-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        for (const char* d : {"first", "again"}) {
            fs::create_directories(dir_ / d);
            ASSERT_TRUE(proc::copy_demo_roms(dir_ / d / "pacman"));
        }
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    proc::Output play(const std::string& where, const std::string& options) {
        return proc::run_status("cd '" + (dir_ / where).string() + "' && timeout 300 '" + proc::program() +
                                "' pacman -headless -nothrottle " + options + " </dev/null >out.txt 2>&1");
    }
    std::string file(const std::string& where, const std::string& name) {
        return slurp((dir_ / where / name).string());
    }
    // The last frame of a lossless video as RGB bytes.
    std::string last_frame(const std::string& where) {
        const std::string d = (dir_ / where).string();
        proc::run("cd '" + d +
                  "' && ffmpeg -v error -sseof -0.5 -i run.mkv -update 1 -f image2 -c:v png last.png"
                  " && ffmpeg -v error -i last.png -f rawvideo -pix_fmt rgb24 last.rgb");
        return slurp(d + "/last.rgb");
    }
    fs::path dir_;
};

}  // namespace

// A headless run recorded (its script, the waits' answers, the end by the
// frame limit) plays again the same without the limit.
TEST_F(Record, AHeadlessRunRecordedPlaysTheSameAgain) {
    if (!proc::have("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    fs::copy_file(fs::path(MAZEREC_SOURCE_DIR) / "demo" / "demo-keys.txt", dir_ / "first" / "keys.txt");
    ASSERT_EQ(play("first", "-frames 2500 -keys keys.txt -record session.keys -video run.mkv").status, 0)
        << file("first", "out.txt");
    const std::string script = file("first", "session.keys");
    ASSERT_NE(script.find("mazerec GAME -headless -keys FILE"), std::string::npos) << script;
    EXPECT_NE(script.find("\n300 3 2\n"), std::string::npos) << script;
    fs::copy_file(dir_ / "first" / "session.keys", dir_ / "again" / "session.keys");
    ASSERT_EQ(play("again", "-keys session.keys -video run.mkv").status, 0) << file("again", "out.txt");
    const std::string hi = file("first", "pacman/pacman.hi");
    EXPECT_FALSE(hi.empty());
    EXPECT_EQ(file("again", "pacman/pacman.hi"), hi);
    EXPECT_EQ(proc::run("ffprobe -v error -count_frames -select_streams v -show_entries "
                        "stream=nb_read_frames -of csv=p=0 '" +
                        (dir_ / "again" / "run.mkv").string() + "'"),
              "2499\n")
        << "the replay ends where the run did";
    const std::string last = last_frame("first");
    EXPECT_EQ(last.size(), 224u * 288u * 3u);
    EXPECT_TRUE(last == last_frame("again"));
}

// Ctrl-C ends a recorded run as Esc would: the script is written whole, and
// its replay stops at the same frame.
TEST_F(Record, CtrlCWritesTheScriptAndTheReplayStopsThere) {
    if (!proc::have("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    const fs::path first = dir_ / "first";
    fs::copy_file(fs::path(MAZEREC_SOURCE_DIR) / "demo" / "demo-keys.txt", first / "keys.txt");
    // Throttled, so that Ctrl-C comes in the middle of the game.
    const pid_t pid = proc::spawn({proc::program(), "pacman", "-headless", "-keys", "keys.txt", "-record",
                                   "session.keys", "-video", "run.mkv"},
                                  first.string(), (first / "out.txt").string(), {});
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(3s);
    ::kill(pid, SIGINT);
    ASSERT_EQ(proc::reap(pid, 30s), 0) << file("first", "out.txt");
    fs::copy_file(first / "session.keys", dir_ / "again" / "session.keys");
    ASSERT_EQ(play("again", "-keys session.keys -video run.mkv").status, 0) << file("again", "out.txt");
    const std::string frames =
        "ffprobe -v error -count_frames -select_streams v -show_entries "
        "stream=nb_read_frames -of csv=p=0 ";
    const std::string recorded = proc::run(frames + "'" + (first / "run.mkv").string() + "'");
    EXPECT_GT(std::atoi(recorded.c_str()), 60);
    EXPECT_EQ(proc::run(frames + "'" + (dir_ / "again" / "run.mkv").string() + "'"), recorded);
    EXPECT_TRUE(last_frame("first") == last_frame("again"));
}

// A real window under Xvfb: coin, start, play, pause, a menu and a deck key,
// recorded, then played headless.
TEST_F(Record, AWindowSessionPlaysTheSameHeadless) {
    for (const char* tool : {"Xvfb", "xdotool", "ffmpeg"})
        if (!proc::have(tool)) GTEST_SKIP() << tool << " is not installed";
    proc::Xvfb xvfb;
    ASSERT_TRUE(xvfb.start((dir_ / "xvfb.log").string()));
    const fs::path first = dir_ / "first";
    std::ofstream(first / "lsan.supp") << "leak:libX11\nleak:libxcb\nleak:libXext\nleak:libXcursor\n"
                                          "leak:libXxf86vm\nleak:liballeg\nleak:libasound\n";
    const pid_t pid = proc::spawn(
        {proc::program(), "pacman", "-soundcard", "0", "-record", "session.keys", "-video", "run.mkv"},
        first.string(), (first / "out.txt").string(),
        {"DISPLAY=" + xvfb.display(),
         "LSAN_OPTIONS=suppressions=" + (first / "lsan.supp").string() + ":print_suppressions=0"});
    ASSERT_GT(pid, 0);
    std::string win;
    ASSERT_TRUE(proc::wait_for(
        [&] {
            win = xvfb.x("xdotool search --name '^Mazerec - ' 2>/dev/null");
            return !win.empty() &&
                   xvfb.x("xwininfo -id " + win.substr(0, win.find('\n'))).find("IsViewable") !=
                       std::string::npos;
        },
        15s));
    win = win.substr(0, win.find('\n'));
    xvfb.x("xdotool windowfocus --sync " + win + " mousemove 1000 760");
    auto key = [&](const std::string& name, std::chrono::milliseconds hold = 120ms) {
        xvfb.x("xdotool keydown " + name);
        std::this_thread::sleep_for(hold);
        xvfb.x("xdotool keyup " + name);
        std::this_thread::sleep_for(150ms);
    };
    // The notice and the credits each wait for a key: Return, once the
    // screen shows something, and again each time it has changed (or, should
    // a press go unseen, after a while of nothing).
    auto shot = [&] {
        const std::string path = (first / "shot.rgb").string();
        fs::remove(path);
        xvfb.x("import -window " + win + " -depth 8 rgb:" + path + " 2>/dev/null");
        return slurp(path);
    };
    auto lit = [](const std::string& img) { return img.find_first_not_of('\0') != std::string::npos; };
    std::string screen;
    ASSERT_TRUE(proc::wait_for(
        [&] {
            screen = shot();
            return lit(screen);
        },
        30s))
        << "the notice never showed";
    for (const char* what : {"the notice", "the credits"}) {
        bool passed = false;
        for (int i = 0; i < 3 && !passed; ++i) {
            key("Return");
            passed = proc::wait_for(
                [&] {
                    const std::string now = shot();
                    if (now == screen || !lit(now)) return false;
                    screen = now;
                    return true;
                },
                10s);
        }
        ASSERT_TRUE(passed) << what << " stayed";
    }
    std::this_thread::sleep_for(3500ms);  // the attract mode
    key("r");                             // the deck records the game that follows
    key("3");                             // a coin
    std::this_thread::sleep_for(500ms);
    key("1");  // start
    std::this_thread::sleep_for(2500ms);
    key("Left", 700ms);
    key("Up", 400ms);
    key("p");  // pause
    std::this_thread::sleep_for(400ms);
    key("p");
    key("Right", 600ms);
    key("Tab");  // the menu: down twice and back
    key("Down");
    key("Down");
    key("Escape");
    key("Down", 800ms);
    key("Left", 500ms);
    std::this_thread::sleep_for(300ms);
    // Esc held until the program has ended (a short press may go unseen
    // on a busy machine).
    xvfb.x("xdotool keydown Escape");
    const int status = proc::reap(pid, 60s);
    xvfb.x("xdotool keyup Escape");
    ASSERT_EQ(status, 0) << slurp((first / "out.txt").string());

    const std::string script = slurp((first / "session.keys").string());
    for (const char* k : {" ENTER", " R", " 3", " 1", " LEFT", " P", " TAB", " DOWN", " ESC"})
        EXPECT_NE(script.find(k), std::string::npos) << k << " in\n" << script;
    fs::copy_file(first / "session.keys", dir_ / "again" / "session.keys");
    ASSERT_EQ(play("again", "-keys session.keys -video run.mkv").status, 0) << file("again", "out.txt");
    const std::string hi = file("first", "pacman/pacman.hi");
    EXPECT_FALSE(hi.empty());
    EXPECT_EQ(file("again", "pacman/pacman.hi"), hi);
    const std::string tape = file("first", "pacman.T01");
    EXPECT_FALSE(tape.empty()) << "the deck recorded the level";
    EXPECT_EQ(file("again", "pacman.T01"), tape);
    const std::string last = last_frame("first");
    EXPECT_EQ(last.size(), 224u * 288u * 3u);
    EXPECT_TRUE(last == last_frame("again")) << script;
}
