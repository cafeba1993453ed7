// Save states through the program: F5 in a scripted run, "-state" in a
// fresh process going on with the same script, the slots' messages, and
// the tool that shows what a state file holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/process.h"

namespace fs = std::filesystem;

namespace {

// An unreadable file gives an empty script, not an error. The file has to end in a newline,
// because a test appends its own key lines straight after it.
std::string demo_script() {
    return proc::slurp((fs::path(MAZEREC_SOURCE_DIR) / "demo" / "demo-keys.txt").string());
}

// Each test gets a temporary directory of its own. folder() lays out a run in it, mazerec() runs
// the program there to its end, and the test then reads the files left behind.
class StateRun : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/mazerec-staterun-XXXXXX";
        // mkdtemp fills in the X's in place, so the template is a writable array. A failure here
        // skips the test body, but TearDown still runs, with dir_ empty.
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        // The error_code overload does not throw, so a failed removal cannot fail the test.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // A folder with the demo game's ROM set and a key script.
    fs::path folder(const std::string& name, const std::string& keys) {
        const fs::path d = dir_ / name;
        fs::create_directories(d);
        // EXPECT, since the ASSERT macros return without a value and cannot be used in a function
        // that returns one.
        EXPECT_TRUE(proc::copy_demo_roms(d / "pacman"));
        // The temporary stream closes at the end of the statement, so the keys are on disk before
        // a run starts.
        std::ofstream(d / "keys.txt") << keys;
        return d;
    }
    proc::Output mazerec(const fs::path& d, const std::string& args) {
        // The cd makes the script, the states and the sound file relative to d. run_status
        // captures standard output only, so 2>&1 brings the error messages into the text too.
        return proc::run_status("cd '" + d.string() + "' && '" + proc::program() +
                                "' pacman -headless -nothrottle -keys keys.txt " + args + " </dev/null 2>&1");
    }
    fs::path dir_;
};

// The last snapshot a run wrote.
std::string last_snapshot(const fs::path& d) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(d))
        if (e.path().filename().string().rfind("snap", 0) == 0) names.push_back(e.path().string());
    // Directory order is unspecified, so the last name in sorted order is taken as the latest.
    std::sort(names.begin(), names.end());
    return names.empty() ? std::string() : proc::slurp(names.back());
}

// Drops the 44 bytes of a plain WAV header, whose length fields differ between runs of different
// lengths. A file with nothing after them gives an empty string.
std::string samples(const fs::path& wav) {
    const std::string all = proc::slurp(wav.string());
    return all.size() > 44 ? all.substr(44) : std::string();
}

}  // namespace

TEST_F(StateRun, AFreshProcessGoesOnFromASavedStateAsTheRunItWasSavedFromWent) {
    // F5 at frame 1000 saves slot 0; F6 moves to slot 1 and F5 at frame
    // 2000 saves the end of the run there; F12 takes its picture.
    const std::string keys = demo_script() + "1000 F5\n1500 F6\n2000 F5\n2000 F12\n";
    const fs::path first = folder("first", keys), second = folder("second", keys);
    const proc::Output a = mazerec(first, "-frames 2001 -wav out.wav");
    ASSERT_EQ(a.status, 0) << a.text;
    EXPECT_NE(a.text.find("state saved to pacman.S00"), std::string::npos) << a.text;
    ASSERT_TRUE(fs::exists(first / "pacman.S00"));
    fs::copy_file(first / "pacman.S00", second / "start.state");

    const proc::Output b = mazerec(second, "-state start.state -frames 2001 -wav out.wav");
    ASSERT_EQ(b.status, 0) << b.text;
    EXPECT_EQ(b.text.find("state saved to pacman.S00"), std::string::npos)
        << "the F5 that saved it does not again";
    const std::string end_a = proc::slurp((first / "pacman.S01").string());
    const std::string end_b = proc::slurp((second / "pacman.S01").string());
    // slurp gives an empty string for a missing file, so without this two missing states would
    // compare equal.
    ASSERT_FALSE(end_a.empty());
    // A plain comparison inside EXPECT_TRUE keeps a failure from printing both binary states.
    EXPECT_TRUE(end_a == end_b) << "the whole machine at frame 2000: RAM, video RAM, registers, sound";
    const std::string pic_a = last_snapshot(first), pic_b = last_snapshot(second);
    ASSERT_FALSE(pic_a.empty());
    EXPECT_TRUE(pic_a == pic_b) << "the picture at frame 2000";
    const std::string sa = samples(first / "out.wav"), sb = samples(second / "out.wav");
    // 2,940 bytes a frame, so 2,940,000 in all.
    ASSERT_EQ(sb.size(), 1000u * 735 * 4) << "frames 1001 to 2000 (the run ends at the start of 2001)";
    // Keeps the unsigned subtraction below from wrapping round.
    ASSERT_GE(sa.size(), sb.size());
    // The first run also holds the sound from before the save, so only its tail of equal length is
    // compared.
    EXPECT_TRUE(sa.compare(sa.size() - sb.size(), sb.size(), sb) == 0) << "the sound, sample for sample";
}

TEST_F(StateRun, TheToolShowsWhatAStateHoldsAndRefusesWhatIsNotOne) {
    const fs::path d = folder("tool", "0 ENTER\n0 ENTER\n300 3 2\n320 1 2\n700 F5\n");
    ASSERT_EQ(mazerec(d, "-frames 710").status, 0);
    const std::string tool = (fs::path(MAZEREC_BINARY_DIR) / "mazerec-state").string();
    const proc::Output out = proc::run_status("'" + tool + "' '" + (d / "pacman.S00").string() + "' 2>&1");
    ASSERT_EQ(out.status, 0) << out.text;
    for (const char* line : {"save state version 1", "game: pacman", "frame: 700", "pacman.6e    CRC ",
                             "port 2: 0x", "CPU  v1", "RAM  v1", "WAVE v1", "DECK v1"})
        EXPECT_NE(out.text.find(line), std::string::npos) << line << "\n" << out.text;
    std::ofstream(d / "cut.state") << proc::slurp((d / "pacman.S00").string()).substr(0, 200);
    const proc::Output bad = proc::run_status("'" + tool + "' '" + (d / "cut.state").string() + "' 2>&1");
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.text.find("cut.state: truncated"), std::string::npos) << bad.text;
}

TEST_F(StateRun, ARefusedStateEndsTheStartUpWithItsReason) {
    const fs::path d = folder("refused", "");
    // Nine letters and one byte: the opening matches, but the file ends inside the header.
    std::ofstream(d / "short.state") << "MAZESTATE\x01";
    std::ofstream(d / "foreign.state") << "not a state at all";
    struct Case {
        const char* file;
        const char* reason;
    } cases[] = {
        {"missing.state", "state missing.state refused: no such file"},
        {"short.state", "state short.state refused: truncated"},
        {"foreign.state", "state foreign.state refused: not a save state"},
        {".", "state . refused:"},
    };
    // The last case names a directory, for which only the start of the message is checked.
    for (const Case& c : cases) {
        const proc::Output out = mazerec(d, std::string("-frames 10 -state ") + c.file);
        EXPECT_EQ(out.status, 1) << c.file;
        EXPECT_NE(out.text.find(c.reason), std::string::npos) << out.text;
        EXPECT_EQ(out.text.find("Unable to start emulation"), std::string::npos) << out.text;
    }
}
