// The difficulty-switch guard end to end on the demo game: a tape recorded
// with "Difficulty" on "Hard" and played on "Normal" shows the alert at the
// level start; Enter adopts the recorded setting and resets the machine,
// any other key keeps the settings; either way nothing plays until A is
// armed again.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "demo_autopilot.h"
#include "demo_run.h"
#include "frontend/machine.h"
#include "input/input_ports.h"
#include "input/settings.h"
#include "platform/headless/headless.h"
#include "support/process.h"
#include "support/screen_text.h"
#include "tape/deck.h"

namespace fs = std::filesystem;
using DemoRun = demo::Run;
using namespace demo;

namespace {

constexpr int DIFFICULTY = 0x40;  // port 2: set Normal, clear Hard
constexpr int KEY_A = 30, KEY_R = 19, KEY_1 = 2, KEY_3 = 4;

// The alert's paragraphs, with single spaces between words.
const std::vector<std::string> ALERT_PARAGRAPHS = {
    "Mazerec ALERT:",
    "The current DIP SWITCH settings do not match the settings used when data was recorded!",
    "Press ENTER to change current settings to match. THIS WILL RESET THE MACHINE (like F3).",
    "Press any other key to keep current settings.",
    // the switch that differs, from the game's DIP switch table
    "Difficulty: recorded Hard, current Normal.",
};
constexpr int ALERT_Y = 32, LINE_STEP = 9;  // the UI font's 8 rows and one between lines

// The text of a shown alert: the lines from (0, 32) down, joined into
// paragraphs where the text wrapped.
std::vector<std::string> alert_paragraphs(const ShownFrame& f) {
    std::vector<std::string> out;
    std::string para;
    for (int y = ALERT_Y; y + 8 <= f.height; y += LINE_STEP) {
        const std::string line = f.line(0, y);
        if (line.empty()) {
            if (!para.empty()) out.push_back(para);
            para.clear();
            continue;
        }
        para += (para.empty() ? "" : " ") + line;
    }
    if (!para.empty()) out.push_back(para);
    for (std::string& p : out)
        for (size_t i; (i = p.find("  ")) != std::string::npos;) p.erase(i, 1);
    return out;
}

bool deck_in(int state) { return tape_deck.game_state == state; }

// Presses keys `offset` frames from now.
void press_from_now(DemoRun& r, const std::vector<KeyPress>& presses) {
    std::vector<KeyPress> script;
    for (KeyPress p : presses) {
        p.frame += r.frames();
        script.push_back(p);
    }
    headless_set_script(script);
}

// The tape of level 1 recorded on Hard: R, a coin, the start button, a
// while of the autopilot's play, R again (which stops and saves).
const std::string& hard_tape() {
    static const std::string bytes = [] {
        DemoRun run("150 R\n300 3 2\n320 1 2\n");
        if (!run.ok()) return std::string();
        run.set_dip(DIFFICULTY, 0);
        if (!run.until([](const DemoRun&) { return deck_in(GS_PLAY) && tape_deck.tape_running; }, 1000))
            return std::string();
        for (int f = 0; f < 300; ++f) {
            hold_for_next_frame(run, key_of(autopilot(run)));
            if (!run.frame()) return std::string();
        }
        hold_for_next_frame(run, KEY_R);
        run.frame();
        std::ifstream in(run.folder() / "pacman.T01", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    return bytes;
}

void put_tape(const DemoRun& r, const std::string& tape) {
    std::ofstream out(r.folder() / "pacman.T01", std::ios::binary);
    out << tape;
}

int difficulty_now() { return port_read_value(2) & DIFFICULTY; }

// Writes a shown frame as a picture (PPM, through ImageMagick as PNG when the
// name says so), with the palette the program set.
bool save_picture(const ShownFrame& f, const fs::path& path) {
    const fs::path ppm = fs::path(path).replace_extension(".ppm");
    {
        std::ofstream out(ppm, std::ios::binary);
        out << "P6\n" << f.width << " " << f.height << "\n255\n";
        for (uint8_t pen : f.pixels)
            for (int c = 0; c < 3; ++c) {
                const int v = headless_state.palette[pen][c];
                out.put(static_cast<char>((v << 2) | (v >> 4)));
            }
    }
    if (path.extension() != ".png") return true;
    if (!proc::have("convert")) return false;
    const int rc =
        std::system(("convert '" + ppm.string() + "' '" + path.string() + "' 2>/dev/null").c_str());
    fs::remove(ppm);
    return rc == 0;
}

// Runs to the first level start with A armed, through the alert, which
// takes the script's next press; returns the alert as it was shown.
ShownFrame through_the_alert(DemoRun& run) {
    FrameRecorder shown;
    ShownFrame alert;
    for (int f = 0; f < 1000 && !deck_in(GS_READY); ++f) {
        shown.frames.clear();
        if (!run.frame()) break;
    }
    for (const ShownFrame& s : shown.frames)
        if (s.line(0, ALERT_Y) == ALERT_PARAGRAPHS[0]) alert = s;
    return alert;
}

using proc::program;

// The difficulty switch as a settings file keeps it (the working half), or -1.
int difficulty_in_settings(const fs::path& cfg) {
    const GameEntry* game = game_find("pacman");
    if (!game) return -1;
    const InputPort* table = game->control_table;
    const int n = port_table_length(table);
    int entry = -1, port = -1;
    for (int i = 0; i < n && entry < 0; ++i) {
        const uint32_t kind = table[i].kind & IPK_KIND_MASK;
        if (kind == PORT_START) ++port;
        if (port == 2 && kind == IPK_DIP_NAME && table[i].owned_bits == DIFFICULTY) entry = i;
    }
    std::ifstream in(cfg, std::ios::binary);
    const std::string b(std::istreambuf_iterator<char>(in), {});
    const size_t at = SETTINGS_HEADER_SIZE + size_t(SETTINGS_RECORD_SIZE) * (n + entry) + 1;
    if (entry < 0 || b.size() != SETTINGS_HEADER_SIZE + size_t(2) * SETTINGS_RECORD_SIZE * n) return -1;
    return static_cast<uint8_t>(b[at]) & DIFFICULTY;
}

}  // namespace

TEST(DemoDipGuard, TheTapeRemembersTheHardSetting) {
    const std::string& tape = hard_tape();
    ASSERT_GE(tape.size(), 15u);
    EXPECT_EQ(tape.substr(0, 9), "MAZEREC02");
    EXPECT_EQ(static_cast<uint8_t>(tape[12]) & DIFFICULTY, 0) << "Hard";
}

TEST(DemoDipGuard, AnyOtherKeyKeepsNormalAndNothingPlays) {
    const std::string& tape = hard_tape();  // made before this run: one machine at a time
    ASSERT_FALSE(tape.empty());
    DemoRun run("150 A\n300 3 2\n320 1 2\n5000 SPACE\n");
    ASSERT_TRUE(run.ok());
    put_tape(run, tape);
    ShownFrame alert = through_the_alert(run);
    ASSERT_GT(alert.width, 0) << "the alert was shown at the level start";
    EXPECT_EQ(alert_paragraphs(alert), ALERT_PARAGRAPHS);
    // MAZEREC_SHOTS names a folder to keep the picture in
    if (const char* dir = std::getenv("MAZEREC_SHOTS")) {
        EXPECT_TRUE(save_picture(alert, fs::path(dir) / "dip-alert.png"));
    }

    for (int f = 0; f < 3; ++f) ASSERT_TRUE(run.frame());
    EXPECT_EQ(difficulty_now(), DIFFICULTY) << "the settings stay";
    EXPECT_EQ(tape_deck.mode, DECK_IDLE);
    EXPECT_FALSE(tape_deck.tape_running);
    EXPECT_EQ(run.peek(VAR_LEVEL), 1) << "no reset: the game goes on";
    ASSERT_TRUE(run.until([](const DemoRun&) { return deck_in(GS_PLAY); }, 200));
    EXPECT_EQ(tape_deck.mode, DECK_IDLE) << "played with the player's own stick";
}

TEST(DemoDipGuard, EnterAdoptsHardResetsAndPlaysOnlyWhenAIsArmedAgain) {
    const std::string& tape = hard_tape();  // made before this run: one machine at a time
    ASSERT_FALSE(tape.empty());
    DemoRun run("150 A\n300 3 2\n320 1 2\n5000 ENTER\n");
    ASSERT_TRUE(run.ok());
    put_tape(run, tape);
    ShownFrame alert = through_the_alert(run);
    ASSERT_GT(alert.width, 0) << "the alert was shown at the level start";
    ASSERT_TRUE(run.frame());
    EXPECT_EQ(difficulty_now(), 0) << "the switch now says Hard";
    EXPECT_EQ(tape_deck.mode, DECK_IDLE);
    // the machine starts again from its test screen
    ASSERT_TRUE(run.until([](const DemoRun& r) { return r.peek(READY_CELL) == 0x3c; }, 20));
    ASSERT_TRUE(run.until([](const DemoRun&) { return deck_in(GS_DEMO); }, 400))
        << "the deck follows the new start";

    // a game without A: the tape stays on the shelf
    press_from_now(run, {{20, KEY_3, 2}, {40, KEY_1, 2}});
    ASSERT_TRUE(run.until([](const DemoRun&) { return deck_in(GS_READY); }, 400));
    ASSERT_TRUE(run.until([](const DemoRun&) { return deck_in(GS_PLAY); }, 200));
    EXPECT_EQ(tape_deck.mode, DECK_IDLE);
    EXPECT_FALSE(tape_deck.tape_running);
    // with A armed again (at the next game) the tape plays, no alert now
    ASSERT_TRUE(run.until([](const DemoRun&) { return deck_in(GS_DEMO); }, 20000));
    press_from_now(run, {{200, KEY_A, 1}, {250, KEY_3, 2}, {280, KEY_1, 2}});
    ASSERT_TRUE(run.until([](const DemoRun&) { return deck_in(GS_START); }, 600));
    EXPECT_EQ(tape_deck.mode, DECK_PLAYBACK);
    ASSERT_TRUE(run.until([](const DemoRun&) { return deck_in(GS_READY); }, 400));
    EXPECT_TRUE(tape_deck.tape_running) << "the tape plays";
    EXPECT_EQ(difficulty_now(), 0);
}

// The program itself, headless: the answer to the alert is in the settings
// file it leaves: Hard after Enter, Normal after any other key.
TEST(DemoDipGuard, TheProgramsSettingsFileKeepsTheAnswer) {
    const std::string& tape = hard_tape();
    ASSERT_FALSE(tape.empty());
    struct Case {
        const char* key;
        int difficulty;
    };
    for (const Case c : {Case{"ENTER", 0}, Case{"SPACE", DIFFICULTY}}) {
        SCOPED_TRACE(c.key);
        char tmpl[] = "/tmp/mazerec-dip-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        const fs::path dir = tmpl;
        ASSERT_TRUE(proc::copy_demo_roms(dir / "pacman"));
        std::ofstream(dir / "pacman.T01", std::ios::binary) << tape;
        std::ofstream(dir / "keys.txt")
            << "0 ENTER\n0 ENTER\n150 A\n300 3 2\n320 1 2\n5000 " << c.key << "\n";
        const std::string out =
            proc::run("cd '" + dir.string() + "' && '" + program() +
                      "' pacman -headless -nothrottle -frames 900 -keys keys.txt </dev/null 2>&1;"
                      " echo status $?");
        EXPECT_NE(out.find("status 0"), std::string::npos) << out;
        EXPECT_EQ(difficulty_in_settings(dir / "pacman" / "pacman.cfg"), c.difficulty);
        fs::remove_all(dir);
    }
}
