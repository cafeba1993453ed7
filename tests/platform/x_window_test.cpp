// The program in a real X server: the window's size, keys sent through the
// X server reaching the game, the control keys, and the window's pixels
// against the board's reference picture of the test ROM set.
//
// Each test starts its own Xvfb on a free display number and stops it again;
// without Xvfb, xdotool, xwininfo or ImageMagick's import the tests skip.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "drivers/pacman/games.h"
#include "drivers/pacman/pacman.h"
#include "platform/snapshot.h"
#include "support/process.h"
#include "support/testrom.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using proc::have;
using proc::reap;
using proc::run;
using proc::spawn;
using proc::wait_for;

// The test ROM set's picture, as the window should show it.
class Reference {
public:
    Reference() : images_(testrom::build()) {
        uint8_t palette[16 * 3];
        pacboard_palette_from_prom(palette, lookup_, pacman_prom);
        // The run loop hands out pens 0, 3, 6, ... for the 16 colours; each
        // keeps its colour as 6 bits per component, shown widened.
        for (int i = 0; i < 16; ++i) {
            pens_[i] = uint8_t(3 * i);
            for (int c = 0; c < 3; ++c) {
                int v = palette[3 * i + c] / 4;
                rgb_of_pen_[3 * i][c] = uint8_t((v * 4) | (v / 16));
            }
        }
    }

    // RGB picture for `count` interrupts with the given input bytes.
    std::vector<uint8_t> frame(int count, uint8_t in0, uint8_t in1) const {
        testrom::BoardRam ram = testrom::expected_ram(count, in0, in1, 0xc9);
        std::vector<uint8_t> pens = testrom::reference_frame(images_, ram, 0, testrom::FIX_SLOT_A,
                                                             testrom::FIX_SLOT_B, lookup_, pens_);
        std::vector<uint8_t> rgb(pens.size() * 3);
        for (size_t i = 0; i < pens.size(); ++i)
            for (int c = 0; c < 3; ++c) rgb[3 * i + c] = rgb_of_pen_[pens[i]][c];
        return rgb;
    }

private:
    testrom::Images images_;
    uint8_t lookup_[128]{}, pens_[16]{};
    uint8_t rgb_of_pen_[256][3]{};
};

constexpr int W = testrom::SCREEN_W, H = testrom::SCREEN_H;

// What a window manager sends when the window's close button is clicked: a
// WM_DELETE_WINDOW request (Xvfb has no window manager, so the test sends it
// itself). libX11 is opened at run time with the few declarations it needs
// here, so the test program neither links X nor takes in X's macros.
struct XClientMessage {  // XClientMessageEvent, padded to the size of an XEvent
    int type;
    unsigned long serial;
    int send_event;
    void* display;
    unsigned long window;
    unsigned long message_type;
    int format;
    long l[5];
    long pad[12];
};
constexpr int X_CLIENT_MESSAGE = 33;

bool send_close_request(const std::string& display, const std::string& window) {
    void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    auto open = reinterpret_cast<void* (*)(const char*)>(dlsym(lib, "XOpenDisplay"));
    auto atom = reinterpret_cast<unsigned long (*)(void*, const char*, int)>(dlsym(lib, "XInternAtom"));
    auto send =
        reinterpret_cast<int (*)(void*, unsigned long, int, long, XClientMessage*)>(dlsym(lib, "XSendEvent"));
    auto flush = reinterpret_cast<int (*)(void*)>(dlsym(lib, "XFlush"));
    auto close = reinterpret_cast<int (*)(void*)>(dlsym(lib, "XCloseDisplay"));
    bool sent = false;
    if (open && atom && send && flush && close) {
        if (void* d = open(display.c_str())) {
            XClientMessage ev{};
            ev.type = X_CLIENT_MESSAGE;
            ev.window = std::strtoul(window.c_str(), nullptr, 10);
            ev.message_type = atom(d, "WM_PROTOCOLS", 0);
            ev.format = 32;
            ev.l[0] = static_cast<long>(atom(d, "WM_DELETE_WINDOW", 0));
            ev.l[1] = 0;  // CurrentTime
            sent = send(d, ev.window, 0, 0, &ev) != 0;
            flush(d);
            close(d);
        }
    }
    dlclose(lib);
    return sent;
}

// Pixel (x, y) of a w-wide RGB picture.
const uint8_t* px(const std::vector<uint8_t>& img, int w, int x, int y) {
    return &img[(size_t(y) * w + x) * 3];
}

class XWindow : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "xwininfo", "import"})
            if (!have(tool)) GTEST_SKIP() << tool << " is not installed";
        const char* bin = std::getenv("MAZEREC_BIN");
        if (!bin || access(bin, X_OK) != 0) GTEST_SKIP() << "MAZEREC_BIN is not set to the program";
        bin_ = bin;

        char tmpl[] = "/tmp/mazerec-x-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ASSERT_TRUE(testrom::write_set((dir_ / "pacman").string()));
        ASSERT_NO_FATAL_FAILURE(clear_counter_at_start());
        // X and Allegro keep some memory until the process ends; the
        // sanitizer build is told so, and checks everything else.
        std::ofstream(dir_ / "lsan.supp") << "leak:libX11\nleak:libxcb\nleak:libXext\nleak:libXcursor\n"
                                             "leak:libXxf86vm\nleak:liballeg\nleak:libasound\n";

        ASSERT_TRUE(xvfb_.start((dir_ / "xvfb.log").string())) << "Xvfb did not start";
        display_ = xvfb_.display();
    }

    void TearDown() override {
        if (program_ > 0) {
            kill(program_, SIGKILL);
            waitpid(program_, nullptr, 0);
        }
        xvfb_.stop();
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // The test program keeps counting interrupts across a reset, since RAM
    // survives one. So that a reset shows, the set's entry is sent through a
    // few bytes in unused ROM that clear the counter first (the checksum
    // then differs; the program says so and goes on, stdin being empty).
    void clear_counter_at_start() {
        fs::path rom = dir_ / "pacman" / "pacman.6e";
        std::vector<uint8_t> b;
        {
            std::ifstream f(rom, std::ios::binary);
            b.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        }
        ASSERT_EQ(b.size(), 0x1000u);
        ASSERT_EQ(b[0], 0xf3);  // di
        ASSERT_EQ(b[1], 0x31);  // ld sp,4ff0h
        for (int i = 0x600; i < 0x610; ++i) ASSERT_EQ(b[i], 0) << "ROM space in use";
        const uint8_t entry[] = {0xf3,               // di
                                 0xaf,               // xor a
                                 0x32, 0x00, 0x4c,   // ld (4c00h),a
                                 0x31, 0xf0, 0x4f,   // ld sp,4ff0h
                                 0xc3, 0x04, 0x00};  // jp 0004h
        std::memcpy(&b[0x600], entry, sizeof entry);
        b[0] = 0xc3;  // jp 0600h
        b[1] = 0x00;
        b[2] = 0x06;
        std::ofstream(rom, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
    }

    // A command run against our X server, given 20 seconds at most (a
    // --sync wait on a window that is not there would wait for ever).
    std::string x(const std::string& cmd) { return run("DISPLAY=" + display_ + " timeout 20 " + cmd); }

    void start(std::vector<std::string> extra) {
        std::vector<std::string> args = {bin_, "pacman", "-soundcard", "0"};
        args.insert(args.end(), extra.begin(), extra.end());
        program_ =
            spawn(args, dir_.string(), (dir_ / "out.txt").string(),
                  {"DISPLAY=" + display_,
                   "LSAN_OPTIONS=suppressions=" + (dir_ / "lsan.supp").string() + ":print_suppressions=0"});
        ASSERT_GT(program_, 0);
        bool found = wait_for([&] { return !window_id().empty(); }, 15s);
        ASSERT_TRUE(found) << "no window; the program said: " << output();
        win_ = window_id();
        // Allegro makes its window early and shows it once the mode is set.
        bool shown =
            wait_for([&] { return x("xwininfo -id " + win_).find("IsViewable") != std::string::npos; }, 15s);
        ASSERT_TRUE(shown) << "the window was never shown; the program said: " << output();
        // Keyboard focus on our window, the pointer out of its way.
        x("xdotool windowfocus --sync " + win_ + " mousemove 1000 760");
    }

    std::string output() {
        std::ifstream f(dir_ / "out.txt");
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }

    std::string window_id() {
        std::string out = x("xdotool search --name '^Mazerec - ' 2>/dev/null");
        size_t nl = out.find('\n');
        return nl == std::string::npos ? "" : out.substr(0, nl);
    }

    void size(int* w, int* h) {
        std::string info = x("xwininfo -id " + win_);
        *w = *h = 0;
        size_t p = info.find("Width:");
        if (p != std::string::npos) *w = std::atoi(info.c_str() + p + 6);
        p = info.find("Height:");
        if (p != std::string::npos) *h = std::atoi(info.c_str() + p + 7);
    }

    std::vector<uint8_t> shot() {
        std::string path = (dir_ / "shot.rgb").string();
        fs::remove(path);
        // Without a window, import would wait for a click on one.
        if (win_.empty()) return {};
        x("import -window " + win_ + " -depth 8 rgb:" + path + " 2>/dev/null");
        std::ifstream f(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }

    // A short press. The program looks at the keys once a frame (or once
    // per look of a key wait), so on a busy machine a press this short may
    // come and go unseen: the tests press until they see what it does.
    void key(const std::string& name) {
        x("xdotool keydown " + name);
        std::this_thread::sleep_for(120ms);
        x("xdotool keyup " + name);
    }
    void hold(const std::string& name) { x("xdotool keydown " + name); }
    void release(const std::string& name) { x("xdotool keyup " + name); }
    // A key held until `done` holds, then let go; false when it never did.
    bool hold_until(const std::string& name, const std::function<bool()>& done,
                    std::chrono::milliseconds limit = 20s) {
        hold(name);
        const bool seen = wait_for(done, limit);
        release(name);
        return seen;
    }
    // For a key that acts on its release, or that toggles: pressed again
    // only when the press before showed nothing for a long while.
    bool tap_until(const std::string& name, const std::function<bool()>& done) {
        for (int i = 0; i < 3; ++i) {
            key(name);
            if (wait_for(done, 10s)) return true;
        }
        return false;
    }

    // The start notice and the credits each wait for a key: Return, each
    // time the screen has changed or a press went unseen, until `game`
    // knows the picture (Return does nothing in the game).
    void past_start_screens(const std::function<bool(const std::vector<uint8_t>&)>& game) {
        bool shown = false;
        for (int i = 0; i < 20 && !shown; ++i) {
            const std::vector<uint8_t> before = shot();
            shown = game(before);
            if (shown) break;
            key("Return");
            wait_for(
                [&] {
                    const std::vector<uint8_t> now = shot();
                    return now != before || game(now);
                },
                5s);
        }
        ASSERT_TRUE(shown) << "the game never showed; the program said: " << output();
    }
    void past_start_screens() {
        ASSERT_NO_FATAL_FAILURE(
            past_start_screens([&](const std::vector<uint8_t>& img) { return count_shown(img) >= 0; }));
    }

    // The interrupt count (0-255) whose reference picture a screenshot of the
    // tweaked window shows, or -1. Rows from `skip_top` to `skip_bottom` are
    // not compared (the pause notice).
    int count_shown(const std::vector<uint8_t>& img, uint8_t in0 = 0xff, uint8_t in1 = 0xff,
                    int skip_top = -1, int skip_bottom = -1) {
        if (img.size() != size_t(W) * H * 3) return -1;
        for (int c = 0; c < 256; ++c) {
            std::vector<uint8_t> ref = reference.frame(c, in0, in1);
            bool same = true;
            for (int y = 0; y < H && same; ++y) {
                if (y >= skip_top && y <= skip_bottom) continue;
                same = std::memcmp(&img[size_t(y) * W * 3], &ref[size_t(y) * W * 3], size_t(W) * 3) == 0;
            }
            if (same) return c;
        }
        return -1;
    }

    // The interrupt count a 640x480 window shows in its doubled rows (0-239
    // of the screen from column 96, every other pixel and line), or -1.
    int vesa_count_shown(const std::vector<uint8_t>& img) {
        if (img.size() != size_t(640) * 480 * 3) return -1;
        std::vector<uint8_t> top(size_t(W) * H * 3, 0);
        for (int y = 0; y < 240; ++y)
            for (int xx = 0; xx < W; ++xx)
                std::memcpy(&top[(size_t(y) * W + xx) * 3], px(img, 640, 96 + 2 * xx, 2 * y), 3);
        for (int k = 0; k < 256; ++k) {
            std::vector<uint8_t> ref = reference.frame(k, 0xff, 0xff);
            if (std::memcmp(top.data(), ref.data(), size_t(W) * 240 * 3) == 0) return k;
        }
        return -1;
    }

    // Esc ends the program normally: held until it has ended.
    int escape_and_reap() {
        hold("Escape");
        const int status = reap(program_, 30s);
        release("Escape");
        program_ = -1;
        return status;
    }

    Reference reference;
    std::string bin_, display_, win_;
    fs::path dir_;
    proc::Xvfb xvfb_;
    pid_t program_ = -1;
};

TEST_F(XWindow, TweakedWindowShowsTheGameAndTakesItsKeys) {
    ASSERT_NO_FATAL_FAILURE(start({}));
    int w, h;
    size(&w, &h);
    EXPECT_EQ(w, 224);
    EXPECT_EQ(h, 288);
    ASSERT_NO_FATAL_FAILURE(past_start_screens());

    // The window holds the emulated screen pixel for pixel (the start
    // screens were passed once it did). Coin (3) and start (1) reach the
    // game: it shows the bytes it reads. The arrow keys are the joystick:
    // left is bit 1 of IN0, down bit 3.
    struct Held {
        const char* key;
        uint8_t in0, in1;
    };
    for (const Held& k :
         {Held{"3", 0xdf, 0xff}, Held{"1", 0xff, 0xdf}, Held{"Left", 0xfd, 0xff}, Held{"Down", 0xf7, 0xff}})
        EXPECT_TRUE(hold_until(k.key, [&] { return count_shown(shot(), k.in0, k.in1) >= 0; }))
            << k.key << " not seen by the game";
    EXPECT_TRUE(wait_for([&] { return count_shown(shot()) >= 0; }, 20s)) << "the keys were let go";

    // P pauses: the picture stands still (the notice blinks in the middle;
    // it shows at once, while P is still held).
    EXPECT_TRUE(hold_until("p", [&] {
        const std::vector<uint8_t> img = shot();
        return count_shown(img, 0xff, 0xff, 136, 156) >= 0 && count_shown(img) < 0;
    })) << "no pause notice";
    int paused = count_shown(shot(), 0xff, 0xff, 136, 156);
    ASSERT_GE(paused, 0);
    for (int i = 0; i < 4; ++i) {
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(count_shown(shot(), 0xff, 0xff, 136, 156), paused);
    }
    // P again resumes.
    int resumed = -1;
    EXPECT_TRUE(tap_until("p",
                          [&] {
                              resumed = count_shown(shot());
                              return resumed >= 0 && resumed != paused;
                          }))
        << "still paused at " << paused;

    // F3 restarts the game: wait for a count well away from 0, then reset.
    // Held, it restarts the game on every frame: the count never goes on
    // (the picture shows its start, or the machine before its first
    // picture), and let go the game runs again.
    int before = -1;
    wait_for(
        [&] {
            before = count_shown(shot());
            return before >= 100 && before <= 180;
        },
        20s);
    ASSERT_GE(before, 100);
    int after = -1, stopped = 0;
    EXPECT_TRUE(hold_until("F3",
                           [&] {
                               const std::vector<uint8_t> img = shot();
                               after = count_shown(img);
                               stopped = img.size() == size_t(W) * H * 3 && after < 4 ? stopped + 1 : 0;
                               return stopped >= 3;
                           }))
        << "count went from " << before << " to " << after;
    EXPECT_TRUE(wait_for([&] { return count_shown(shot()) >= 4; }, 20s)) << "the game goes on after F3";

    // F12 writes a snapshot of the screen into the current directory (one
    // a frame while held).
    EXPECT_TRUE(hold_until("F12", [&] { return fs::exists(dir_ / "snap0000.pcx"); }));
    if (have("convert")) {
        std::string rgb = (dir_ / "snap.rgb").string();
        run("convert " + (dir_ / "snap0000.pcx").string() + " -depth 8 rgb:" + rgb);
        std::ifstream f(rgb, std::ios::binary);
        std::vector<uint8_t> pic{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
        EXPECT_GE(count_shown(pic), 0) << "the snapshot is not the game's picture";
    }
    {
        // The window's writer and the headless one write the same header
        // (the 16-colour palette aside, which follows the pens).
        std::ifstream f(dir_ / "snap0000.pcx", std::ios::binary);
        std::vector<uint8_t> window{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
        std::vector<uint8_t> row(224, 0), ours;
        std::vector<uint8_t*> rows(288, row.data());
        const uint8_t pal[256][3] = {};
        ASSERT_EQ(pcx_encode(&ours, rows.data(), 224, 288, pal), 0);
        ASSERT_GE(window.size(), 128u);
        EXPECT_TRUE(std::equal(ours.begin(), ours.begin() + 16, window.begin()));
        EXPECT_TRUE(std::equal(ours.begin() + 64, ours.begin() + 128, window.begin() + 64));
        // (the snapshot of the frame that saw F12 let go may still be on
        // its way)
        int files = 0;
        EXPECT_TRUE(wait_for(
            [&] {
                files = 0;
                for (const auto& e : fs::directory_iterator(dir_))
                    files += e.path().filename().string()[0] == '.';
                return files == 0;
            },
            10s))
            << files << " temporary files are left";
    }

    EXPECT_EQ(escape_and_reap(), 0) << output();
}

TEST_F(XWindow, VesaWindowDoublesTheScreenWithScanLines) {
    ASSERT_NO_FATAL_FAILURE(start({"-640x480"}));
    int w, h;
    size(&w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    // Rows 0..239 of the screen, doubled from column 96, a dark line after
    // each (the start screens were passed once the doubled rows showed the
    // reference picture).
    ASSERT_NO_FATAL_FAILURE(
        past_start_screens([&](const std::vector<uint8_t>& img) { return vesa_count_shown(img) >= 0; }));
    std::vector<uint8_t> img = shot();
    ASSERT_EQ(img.size(), size_t(640) * 480 * 3);
    EXPECT_GE(vesa_count_shown(img), 0) << "the doubled rows do not show the reference picture";
    int odd = 0, wrong_twin = 0, outside = 0;
    for (int y = 0; y < 240; ++y)
        for (int xx = 0; xx < W; ++xx) {
            const uint8_t* a = px(img, 640, 96 + 2 * xx, 2 * y);
            const uint8_t* b = px(img, 640, 97 + 2 * xx, 2 * y);
            const uint8_t* dark = px(img, 640, 96 + 2 * xx, 2 * y + 1);
            wrong_twin += std::memcmp(a, b, 3) != 0;
            odd += dark[0] | dark[1] | dark[2] ? 1 : 0;
        }
    for (int y = 0; y < 480; ++y) {
        const uint8_t* l = px(img, 640, 95, y);
        const uint8_t* r = px(img, 640, 96 + 448, y);
        outside += (l[0] | l[1] | l[2] | r[0] | r[1] | r[2]) ? 1 : 0;
    }
    EXPECT_EQ(wrong_twin, 0);
    EXPECT_EQ(odd, 0);
    EXPECT_EQ(outside, 0);

    EXPECT_EQ(escape_and_reap(), 0) << output();
}

// The close button ends the program at any moment as Esc from play would,
// and so does Ctrl-C: the settings file is written and the status is 0.
struct CloseCase {
    const char* where;
    const char* key;  // what the player pressed before closing ("" = nothing)
    int sig;          // 0: the close button; else this signal
};
void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.where; }

class XWindowClose : public XWindow, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(XWindowClose, EndsTheRunAndSavesTheSettings) {
    ASSERT_NO_FATAL_FAILURE(start({}));
    std::string title = x("xdotool getwindowname " + win_);
    EXPECT_NE(title.find("Mazerec - Pac Man (Midway)"), std::string::npos)
        << "the title names the game: " << title;
    ASSERT_NO_FATAL_FAILURE(past_start_screens());
    // The pause notice or the menu in place of the game's picture.
    auto not_the_game = [&] {
        const std::vector<uint8_t> img = shot();
        return img.size() == size_t(W) * H * 3 && count_shown(img) < 0;
    };
    if (*GetParam().key) {
        ASSERT_TRUE(tap_until(GetParam().key, not_the_game)) << GetParam().key << " showed nothing";
    }
    ASSERT_FALSE(fs::exists(dir_ / "pacman" / "pacman.cfg"));
    if (GetParam().sig)
        ASSERT_EQ(kill(program_, GetParam().sig), 0);
    else
        ASSERT_TRUE(send_close_request(display_, win_));
    int status = reap(program_, 30s);
    program_ = -1;
    EXPECT_EQ(status, 0) << output();
    EXPECT_EQ(fs::file_size(dir_ / "pacman" / "pacman.cfg"), 1412u) << output();
}

INSTANTIATE_TEST_SUITE_P(Cases, XWindowClose,
                         ::testing::Values(CloseCase{"InPlay", "", 0}, CloseCase{"Paused", "p", 0},
                                           CloseCase{"InTheMenu", "Tab", 0},
                                           CloseCase{"CtrlCInTheMenu", "Tab", SIGINT}),
                         [](const auto& info) { return std::string(info.param.where); });

}  // namespace
