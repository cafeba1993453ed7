// The tape deck end to end on the demo game, headless with key scripts and
// no speed limit: R in the attract mode, a coin, the start button and a
// level played to its clear record pacman.T01; the next level goes into
// pacman.T02 until the game ends in it; then A, a coin and the start button
// with no stick at all play the game back from the tapes, in a later game of
// the same run and in a fresh run, and the game comes out the same: the
// score and the maze at the clear of level 1, every death at the same frame,
// and the score and the maze where the recording of level 2 ended. The
// program itself does the same headless and in a real window.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "demo_autopilot.h"
#include "demo_run.h"
#include "drivers/pacman/games.h"
#include "drivers/pacman/pacman.h"
#include "input/settings.h"
#include "platform/headless/headless.h"
#include "support/process.h"
#include "support/screen_text.h"
#include "tape/deck.h"

namespace fs = std::filesystem;
using DemoRun = demo::Run;
using namespace demo;

namespace {

constexpr int KEY_A = 30, KEY_1 = 2, KEY_3 = 4;
// Five lives, so that our simple autopilot clears the first level.
constexpr int LIVES_BITS = 0x0c, FIVE_LIVES = 0x0c;

// The game as the deck saw it at one moment.
struct Moment {
    long score = -1;            // the game's own score (BCD in its RAM)
    int screen = -1;            // the score as the deck reads it off the screen
    std::vector<uint8_t> maze;  // video RAM of the maze area
    long since_ready = -1;      // frames since the level's READY
};

Moment moment_of(const DemoRun& r, long ready_frame) {
    Moment m;
    m.score = r.bcd(VAR_SCORE, 4);
    m.screen = screen_score();
    for (int a = 0x4040; a < 0x43c0; ++a) m.maze.push_back(static_cast<uint8_t>(r.peek(a)));
    m.since_ready = r.frames() - ready_frame;
    return m;
}

bool operator==(const Moment& a, const Moment& b) {
    return a.score == b.score && a.screen == b.screen && a.maze == b.maze && a.since_ready == b.since_ready;
}

std::ostream& operator<<(std::ostream& o, const Moment& m) {
    return o << "score " << m.score << " (screen " << m.screen << "), " << m.since_ready
             << " frames after READY";
}

// One game from its start to the deck's return to the attract mode.
struct GameLog {
    std::vector<int> modes_at_ready;                       // the deck's mode at each level's READY
    std::vector<bool> running_at_ready;                    // and whether its tape ran
    std::vector<Moment> clears;                            // each level's clear (the deck enters WIN)
    std::vector<std::vector<long>> deaths;                 // per level: frames after READY of each death
    std::vector<std::vector<std::string>> files_at_clear;  // tapes in the folder at each clear
    Moment end;                                            // back in the attract mode
    long end_frame = 0;                                    // the run's frame count then
    bool idle_after = false;                               // the deck idle once the game is over
    bool stick_untouched = true;                           // no stick key was down during the game
};

std::vector<std::string> tapes_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        if (n.rfind("pacman.T", 0) == 0) names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Runs frames until the deck, having seen a game, is back in DEMO. `stick`
// may hold keys for the next frame: (run, level, frames since its READY).
GameLog follow_game(DemoRun& r, const std::function<void(DemoRun&, int, long)>& stick, long limit) {
    GameLog log;
    long ready_frame = 0;
    bool started = false;
    int level = 0;
    for (long f = 0; f < limit; ++f) {
        if (started && stick) stick(r, level, r.frames() - ready_frame);
        for (int key : {72, 75, 77, 80})
            if (headless_state.held[key]) log.stick_untouched = false;
        const int before = tape_deck.game_state;
        if (!r.frame()) break;
        const int now = tape_deck.game_state;
        if (now == before) continue;
        if (now == GS_READY && tape_deck.level_starting) {
            started = true;
            level = tape_deck.level;
            ready_frame = r.frames();
            log.modes_at_ready.push_back(tape_deck.mode);
            log.running_at_ready.push_back(tape_deck.tape_running != 0);
            log.deaths.emplace_back();
        } else if (started && now == GS_DIE) {
            log.deaths.back().push_back(r.frames() - ready_frame);
        } else if (started && now == GS_WIN) {
            log.clears.push_back(moment_of(r, ready_frame));
            log.files_at_clear.push_back(tapes_in(r.folder()));
        } else if (started && now == GS_DEMO) {
            log.end = moment_of(r, ready_frame);
            log.end_frame = r.frames();
            // a playback stops at the next read of the stick, on the next frame
            for (int i = 0; i < 2; ++i) r.frame();
            log.idle_after = tape_deck.mode == DECK_IDLE && !tape_deck.tape_running;
            return log;
        }
    }
    ADD_FAILURE() << "the game did not end within " << limit << " frames";
    return log;
}

// The recording's stick: the autopilot through level 1 and for a while of
// level 2, then nothing: the player stands and the ghosts end the game.
void recording_stick(DemoRun& r, int level, long since_ready) {
    const bool steering = r.peek(VAR_MODE) == MODE_PLAY || r.peek(READY_CELL) == 0x52;
    if (!steering) return;
    if (level == 1 || (level == 2 && since_ready < 700)) hold_for_next_frame(r, key_of(autopilot(r)));
}

// Presses keys `offset` frames from now.
void press_from_now(DemoRun& r, const std::vector<KeyPress>& presses) {
    std::vector<KeyPress> script;
    for (KeyPress p : presses) {
        p.frame += r.frames();
        script.push_back(p);
    }
    headless_set_script(script);
}

std::map<std::string, std::string> read_tapes(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const std::string& n : tapes_in(dir)) {
        std::ifstream in(dir / n, std::ios::binary);
        files[n] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

// Recorded once for all the tests here: the recording, then in the same run
// a game played back from its tapes.
struct Session {
    GameLog recorded, replayed;
    std::map<std::string, std::string> tapes;
    int mode_armed = 0;  // the deck's mode between R and the start
};

const Session& session() {
    static Session s = [] {
        Session out;
        DemoRun run("150 R\n300 3 2\n320 1 2\n");
        if (!run.ok()) return out;
        run.set_dip(LIVES_BITS, FIVE_LIVES);
        if (!run.until([](const DemoRun&) { return tape_deck.game_state == GS_START; }, 400)) return out;
        out.mode_armed = tape_deck.mode;
        out.recorded = follow_game(run, recording_stick, 40000);
        out.tapes = read_tapes(run.folder());
        // a later game of the same run: A, a coin, the start button, no stick
        press_from_now(run, {{60, KEY_A, 1}, {250, KEY_3, 2}, {280, KEY_1, 2}});
        out.replayed = follow_game(run, nullptr, 40000);
        return out;
    }();
    return s;
}

void expect_same_game(const GameLog& recorded, const GameLog& replayed) {
    EXPECT_TRUE(replayed.stick_untouched) << "the stick was left alone";
    ASSERT_EQ(replayed.modes_at_ready.size(), 2u) << "two levels";
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(replayed.modes_at_ready[i], DECK_PLAYBACK) << "level " << i + 1;
        EXPECT_TRUE(replayed.running_at_ready[i]) << "the tape of level " << i + 1 << " plays";
    }
    ASSERT_EQ(replayed.clears.size(), 1u);
    EXPECT_EQ(replayed.clears[0], recorded.clears[0]) << "at the clear of level 1";
    EXPECT_TRUE(replayed.clears[0].maze == recorded.clears[0].maze) << "the maze at the clear of level 1";
    EXPECT_EQ(replayed.deaths, recorded.deaths) << "every death at the same frame of its level";
    EXPECT_EQ(replayed.end, recorded.end) << "where the recording of level 2 ended";
    EXPECT_TRUE(replayed.end.maze == recorded.end.maze) << "the maze where the recording of level 2 ended";
    EXPECT_TRUE(replayed.idle_after) << "the deck is idle after game over";
}

// A scratch folder for the program itself: the demo set, the session's
// tapes and settings with five lives.
class ProgramFolder {
public:
    ProgramFolder() {
        char tmpl[] = "/tmp/mazerec-tape-XXXXXX";
        if (!::mkdtemp(tmpl)) return;
        dir_ = tmpl;
        std::error_code ec;
        if (!proc::copy_demo_roms(dir_ / "pacman")) return;
        for (const auto& [name, bytes] : session().tapes)
            std::ofstream(dir_ / name, std::ios::binary) << bytes;
        {
            DemoRun settings("");
            if (!settings.ok()) return;
            settings.set_dip(LIVES_BITS, FIVE_LIVES);
            if (settings_save((dir_ / "pacman" / "pacman.cfg").c_str()) != 0) return;
        }
        ok_ = true;
    }
    ~ProgramFolder() {
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }
    bool ok() const { return ok_; }
    const fs::path& dir() const { return dir_; }
    // The high score the program kept, or -1.
    long high_score() const {
        std::ifstream in(dir_ / "pacman" / "pacman.hi", std::ios::binary);
        std::string b(std::istreambuf_iterator<char>(in), {});
        if (b.size() != 4) return -1;
        long v = 0;
        for (int i = 3; i >= 0; --i) {
            const int x = static_cast<uint8_t>(b[i]);
            v = v * 100 + (x >> 4) * 10 + (x & 15);
        }
        return v;
    }

private:
    fs::path dir_;
    bool ok_ = false;
};

using proc::program;

}  // namespace

TEST(DemoTape, ARecordingWritesOneTapePerLevelAndEndsIdle) {
    const Session& s = session();
    EXPECT_EQ(s.mode_armed, DECK_RECORD) << "R armed the recorder in the attract mode";
    const GameLog& g = s.recorded;
    ASSERT_EQ(g.modes_at_ready.size(), 2u) << "level 1 cleared, the game ended in level 2";
    EXPECT_TRUE(g.running_at_ready[0]);
    EXPECT_TRUE(g.running_at_ready[1]) << "the next level recorded on a fresh tape";
    ASSERT_EQ(g.clears.size(), 1u);
    EXPECT_EQ(g.files_at_clear[0], std::vector<std::string>{"pacman.T01"}) << "written at the clear";
    EXPECT_GT(g.clears[0].score, 2600) << "every dot of the maze eaten";
    EXPECT_EQ(g.clears[0].screen, g.clears[0].score);
    EXPECT_GE(g.deaths[1].size(), 1u) << "the game ended in level 2";
    EXPECT_TRUE(g.idle_after) << "after game over the deck is idle";
    // the partial tape of level 2, and nothing more
    ASSERT_EQ(s.tapes.size(), 2u);
    ASSERT_TRUE(s.tapes.count("pacman.T02"));
    for (const auto& [name, bytes] : s.tapes) {
        SCOPED_TRACE(name);
        ASSERT_GE(bytes.size(), 15u);
        EXPECT_EQ(bytes.substr(0, 12), std::string("MAZEREC02\0\0\0", 12));
        EXPECT_EQ(static_cast<uint8_t>(bytes[12]) & 0x40, 0x40) << "recorded on Normal";
        EXPECT_EQ(bytes.size() % 2, 1u) << "two bytes an entry after the 13-byte head";
    }
}

TEST(DemoTape, ALaterGameOfTheSameRunPlaysItselfFromTheTapes) {
    const Session& s = session();
    ASSERT_EQ(s.recorded.clears.size(), 1u);
    expect_same_game(s.recorded, s.replayed);
}

TEST(DemoTape, AFreshRunPlaysItselfFromTheTapes) {
    const Session& s = session();
    ASSERT_EQ(s.tapes.size(), 2u);
    DemoRun run("150 A\n300 3 2\n320 1 2\n");
    ASSERT_TRUE(run.ok());
    run.set_dip(LIVES_BITS, FIVE_LIVES);
    for (const auto& [name, bytes] : s.tapes) {
        std::ofstream out(run.folder() / name, std::ios::binary);
        out << bytes;
    }
    ASSERT_TRUE(run.until([](const DemoRun&) { return tape_deck.game_state == GS_START; }, 400));
    EXPECT_EQ(tape_deck.mode, DECK_PLAYBACK) << "A armed the player";
    GameLog replayed = follow_game(run, nullptr, 40000);
    expect_same_game(s.recorded, replayed);
    EXPECT_EQ(read_tapes(run.folder()), s.tapes) << "playing leaves the tapes as they were";
}

// The program itself, headless, in a folder with the tapes: A, a coin and the
// start button, no stick. The game plays itself to the recorded game's end:
// the high score it keeps is the recorded game's final score.
TEST(DemoTape, TheProgramPlaysTheTapesByItself) {
    const Session& s = session();
    ASSERT_EQ(s.tapes.size(), 2u);
    ProgramFolder folder;
    ASSERT_TRUE(folder.ok());
    std::ofstream(folder.dir() / "keys.txt") << "0 ENTER\n0 ENTER\n150 A\n300 3 2\n320 1 2\n";
    const std::string frames = std::to_string(s.recorded.end_frame + 300);
    const std::string out = proc::run("cd '" + folder.dir().string() + "' && '" + program() +
                                      "' pacman -headless -nothrottle -frames " + frames +
                                      " -keys keys.txt </dev/null 2>&1; echo status $?");
    EXPECT_NE(out.find("status 0"), std::string::npos) << out;
    EXPECT_EQ(folder.high_score(), s.recorded.end.score)
        << "the game played from the tapes scored as recorded";
}

// A deck mode that cannot start says why on the console and shows it for a
// moment where its letter was, clear of HIGH SCORE.
TEST(DemoTape, AModeThatCannotStartSaysWhyWhereItsLetterWas) {
    struct Case {
        const char* key;
        const char* line;
        const char* shown;
    } cases[] = {
        {"B", "B: no winning route for level 1 yet (no pacman.B01)\n", "no B01"},
        {"A", "A: no tape for level 1 yet (no pacman.T01)\n", "no T01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        {
            DemoRun run(std::string("150 ") + c.key + "\n300 3 2\n320 1 2\n");
            ASSERT_TRUE(run.ok());
            testing::internal::CaptureStdout();
            const bool ready =
                run.until([](const DemoRun&) { return tape_deck.game_state == GS_READY; }, 2000) &&
                run.frame();
            const std::string out = testing::internal::GetCapturedStdout();
            ASSERT_TRUE(ready);
            EXPECT_NE(out.find(c.line), std::string::npos) << out;
            EXPECT_EQ(tape_deck.mode, DECK_IDLE);
            const int n = static_cast<int>(std::strlen(c.shown));
            const ShownFrame f = frame_of(machine.screen);
            EXPECT_EQ(f.read(224 - n * 8, 0, n), c.shown);
            // Gone after three seconds.
            for (int i = 0; i < 200; ++i) ASSERT_TRUE(run.frame());
            EXPECT_NE(frame_of(machine.screen).read(224 - n * 8, 0, n), c.shown);
        }
    }
}

// A level being recorded when the program ends (the frame limit, Esc) is
// kept as far as it got, as a game over keeps it; the tape it replaces is
// kept as its .bak.
TEST(DemoTape, TheProgramsEndKeepsTheLevelBeingRecordedAndTheTapeItReplaces) {
    const Session& s = session();
    ASSERT_TRUE(s.tapes.count("pacman.T01"));
    for (const char* end : {"", "900 ESC\n"}) {
        SCOPED_TRACE(*end ? "Esc" : "-frames");
        ProgramFolder folder;
        ASSERT_TRUE(folder.ok());
        std::ofstream(folder.dir() / "keys.txt") << "0 ENTER\n0 ENTER\n150 R\n300 3 2\n320 1 2\n" << end;
        const std::string out = proc::run("cd '" + folder.dir().string() + "' && '" + program() +
                                          "' pacman -headless -nothrottle -frames 1000 -keys keys.txt"
                                          " </dev/null 2>&1; echo status $?");
        EXPECT_NE(out.find("status 0"), std::string::npos) << out;
        EXPECT_NE(out.find("pacman.T01 replaced; the tape it held is kept as pacman.T01.bak\n"),
                  std::string::npos)
            << out;
        const std::map<std::string, std::string> tapes = read_tapes(folder.dir());
        ASSERT_TRUE(tapes.count("pacman.T01"));
        const std::string& t = tapes.at("pacman.T01");
        EXPECT_EQ(t.substr(0, 12), std::string("MAZEREC02\0\0\0", 12));
        EXPECT_GE(t.size(), 15u) << "at least one entry of play";
        EXPECT_NE(t, s.tapes.at("pacman.T01"));
        EXPECT_EQ(proc::slurp((folder.dir() / "pacman.T01.bak").string()), s.tapes.at("pacman.T01"));
        EXPECT_EQ(proc::slurp((folder.dir() / "pacman.T02").string()), s.tapes.at("pacman.T02"))
            << "the level not played is left alone";
    }
}

namespace {

using namespace std::chrono_literals;

constexpr int WIN_W = 224, WIN_H = 288;
constexpr int LETTER_X = 216, LETTER_Y = 0;
constexpr int COLOUR_RUNNING = 5, COLOUR_BLINK = 7;

// The 8x8 cell of a glyph of the demo game's character set, as its art
// draws it (6x7 at column 1, row 0): true where a pixel is lit.
std::vector<bool> glyph_cell(char c) {
    std::ifstream in(fs::path(MAZEREC_SOURCE_DIR) / "demo" / "art" / "font.txt");
    std::string line;
    std::vector<bool> cell(64, false);
    while (std::getline(in, line)) {
        if (line != std::string("glyph ") + c) continue;
        for (int y = 0; y < 7 && std::getline(in, line); ++y)
            for (int x = 0; x < 6 && x < static_cast<int>(line.size()); ++x)
                cell[y * 8 + x + 1] = line[x] == '#';
        break;
    }
    return cell;
}

// The colour the window shows for pixel value 3 of colour code `code`.
std::array<uint8_t, 3> colour_rgb(int code) {
    uint8_t palette[16 * 3], lookup[128];
    pacboard_palette_from_prom(palette, lookup, pacman_prom);
    std::array<uint8_t, 3> rgb{};
    for (int c = 0; c < 3; ++c) {
        const int v = palette[3 * lookup[4 * code + 3] + c] / 4;
        rgb[c] = static_cast<uint8_t>((v * 4) | (v / 16));
    }
    return rgb;
}

// What the indicator cell of a screenshot shows: nothing, the letter in the
// colour asked for, the game's test grid (its left column and bottom row
// lit), or something else.
enum class Cell { Dark, Other, Letter, Grid };
Cell indicator(const std::vector<uint8_t>& img, const std::vector<bool>& glyph,
               const std::array<uint8_t, 3>& rgb) {
    if (img.size() != size_t(WIN_W) * WIN_H * 3) return Cell::Other;
    bool dark = true, letter = true, grid = true;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint8_t* p = &img[(size_t(LETTER_Y + y) * WIN_W + LETTER_X + x) * 3];
            const bool lit = p[0] | p[1] | p[2];
            dark = dark && !lit;
            if (glyph[y * 8 + x] ? std::memcmp(p, rgb.data(), 3) != 0 : lit) letter = false;
            if (lit != (x == 0 || y == 7)) grid = false;
        }
    return dark ? Cell::Dark : letter ? Cell::Letter : grid ? Cell::Grid : Cell::Other;
}

class Window {
public:
    explicit Window(const fs::path& dir) : dir_(dir) {}
    ~Window() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool start(const std::string& display) {
        display_ = display;
        // X and Allegro keep some memory until the process ends; the
        // sanitizer build is told so.
        std::ofstream(dir_ / "lsan.supp") << "leak:libX11\nleak:libxcb\nleak:libXext\nleak:libXcursor\n"
                                             "leak:libXxf86vm\nleak:liballeg\nleak:libasound\n";
        pid_ =
            proc::spawn({program(), "pacman", "-soundcard", "0"}, dir_.string(), (dir_ / "out.txt").string(),
                        {"DISPLAY=" + display_, "LSAN_OPTIONS=suppressions=" + (dir_ / "lsan.supp").string() +
                                                    ":print_suppressions=0"});
        if (pid_ <= 0) return false;
        if (!proc::wait_for([&] { return !window_id().empty(); }, 15s)) return false;
        win_ = window_id();
        if (!proc::wait_for([&] { return x("xwininfo -id " + win_).find("IsViewable") != std::string::npos; },
                            15s))
            return false;
        x("xdotool windowfocus --sync " + win_ + " mousemove 1000 760");
        return true;
    }
    std::string x(const std::string& cmd) const {
        return proc::run("DISPLAY=" + display_ + " timeout 20 " + cmd);
    }
    void key(const std::string& name) {
        x("xdotool keydown " + name);
        std::this_thread::sleep_for(120ms);
        x("xdotool keyup " + name);
    }
    std::vector<uint8_t> shot() const {
        const std::string path = (dir_ / "shot.rgb").string();
        fs::remove(path);
        // Without a window, import would wait for a click on one.
        if (win_.empty()) return {};
        x("import -window " + win_ + " -depth 8 rgb:" + path + " 2>/dev/null");
        std::ifstream f(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
    int finish(std::chrono::milliseconds limit) {
        const int status = proc::reap(pid_, limit);
        pid_ = -1;
        return status;
    }
    std::string output() const {
        std::ifstream f(dir_ / "out.txt");
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }

private:
    std::string window_id() const {
        const std::string out = x("xdotool search --name '^Mazerec - ' 2>/dev/null");
        const size_t nl = out.find('\n');
        return nl == std::string::npos ? "" : out.substr(0, nl);
    }
    fs::path dir_;
    std::string display_, win_;
    pid_t pid_ = -1;
};

bool save_rgb_as_png(const std::vector<uint8_t>& img, const fs::path& dir, const fs::path& png) {
    const fs::path raw = dir / "keep.rgb";
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(img.data()), std::streamsize(img.size()));
    return proc::run("convert -size " + std::to_string(WIN_W) + "x" + std::to_string(WIN_H) +
                     " -depth 8 rgb:'" + raw.string() + "' '" + png.string() + "' 2>&1 && echo ok")
               .find("ok") != std::string::npos;
}

}  // namespace

// The deck in a real window under a private X server, with keys sent through
// it by xdotool: A in the attract mode (the letter blinks), a coin and the
// start button, and the game plays itself from the tapes with the letter lit
// at the top right. Without the speed limit (F10) it plays on to the end of
// the recorded game: the letter goes, and the high score the program keeps
// is the recorded game's score. Then a recording: R, a coin, the start
// button, the letter R lit, a while of Left, and R again saves the level.
TEST(DemoTapeWindow, PlaysBackAndRecordsInAWindowWithTheLetterLit) {
    for (const char* tool : {"Xvfb", "xdotool", "xwininfo", "import", "convert"})
        if (!proc::have(tool)) GTEST_SKIP() << tool << " is not installed";
    const Session& s = session();
    ASSERT_EQ(s.tapes.size(), 2u);
    ProgramFolder folder;
    ASSERT_TRUE(folder.ok());
    proc::Xvfb xvfb;
    ASSERT_TRUE(xvfb.start((folder.dir() / "xvfb.log").string())) << "Xvfb did not start";
    Window w(folder.dir());
    ASSERT_TRUE(w.start(xvfb.display())) << w.output();

    const std::vector<bool> letter_a = glyph_cell('A');
    const auto running = colour_rgb(COLOUR_RUNNING), blinking = colour_rgb(COLOUR_BLINK);
    auto cell = [&](const std::array<uint8_t, 3>& rgb) { return indicator(w.shot(), letter_a, rgb); };

    // the start notice and the credits each wait for a key: Return until
    // the game's test grid shows, then the title (the cell goes dark)
    std::this_thread::sleep_for(500ms);
    bool grid = false;
    for (int i = 0; i < 6 && !grid; ++i) {
        w.key("Return");
        grid = proc::wait_for([&] { return cell(running) == Cell::Grid; }, 1500ms);
    }
    ASSERT_TRUE(grid) << "no test screen";
    ASSERT_TRUE(proc::wait_for([&] { return cell(running) == Cell::Dark; }, 20s)) << "no title";
    w.key("a");
    EXPECT_TRUE(proc::wait_for([&] { return cell(blinking) == Cell::Letter; }, 5s)) << "A blinks while armed";
    w.key("3");
    std::this_thread::sleep_for(300ms);
    w.key("1");
    std::vector<uint8_t> lit;
    ASSERT_TRUE(proc::wait_for(
        [&] {
            lit = w.shot();
            return indicator(lit, letter_a, running) == Cell::Letter;
        },
        20s))
        << "the letter A never lit while the tape plays";
    if (const char* dir = std::getenv("MAZEREC_SHOTS")) {
        EXPECT_TRUE(save_rgb_as_png(lit, folder.dir(), fs::path(dir) / "deck-indicator.png"));
    }

    // on to the end without the speed limit
    w.key("F10");
    ASSERT_TRUE(proc::wait_for([&] { return cell(running) == Cell::Dark; }, 180s))
        << "the deck idle after game over";

    // and a recording, with the limit back on: R, a coin, the start button,
    // the letter R lit at READY, a while of Left, R again stops and saves
    w.key("F10");
    const std::vector<bool> letter_r = glyph_cell('R');
    std::this_thread::sleep_for(2s);  // past the game over, into the title
    w.key("r");
    EXPECT_TRUE(proc::wait_for([&] { return indicator(w.shot(), letter_r, blinking) == Cell::Letter; }, 5s))
        << "R blinks while armed";
    w.key("3");
    std::this_thread::sleep_for(300ms);
    w.key("1");
    ASSERT_TRUE(proc::wait_for([&] { return indicator(w.shot(), letter_r, running) == Cell::Letter; }, 20s))
        << "the letter R never lit while recording";
    std::this_thread::sleep_for(2500ms);  // into play
    w.x("xdotool keydown Left");
    std::this_thread::sleep_for(1s);
    w.x("xdotool keyup Left");
    w.key("r");
    const fs::path tape = folder.dir() / "pacman.T01";
    const std::string replayed_tape = s.tapes.at("pacman.T01");
    std::string recorded;
    EXPECT_TRUE(proc::wait_for(
        [&] {
            std::ifstream in(tape, std::ios::binary);
            recorded.assign(std::istreambuf_iterator<char>(in), {});
            return recorded != replayed_tape;
        },
        5s))
        << "R saved the level";
    ASSERT_GE(recorded.size(), 15u);
    EXPECT_EQ(recorded.substr(0, 9), "MAZEREC02");
    bool left = false;  // an entry with Left held (nibble 0xd)
    for (size_t i = 13; i + 1 < recorded.size(); i += 2)
        left = left || (static_cast<uint8_t>(recorded[i]) >> 4) == 0xd;
    EXPECT_TRUE(left) << recorded.size() << " bytes";
    EXPECT_TRUE(proc::wait_for([&] { return cell(running) == Cell::Dark; }, 5s)) << "the deck idle after R";

    // Esc held until the program has ended.
    w.x("xdotool keydown Escape");
    EXPECT_EQ(w.finish(60s), 0) << w.output();
    w.x("xdotool keyup Escape");
    EXPECT_EQ(folder.high_score(), s.recorded.end.score) << "the game played itself as recorded";
}
