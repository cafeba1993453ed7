// The real program plays the demo set headless, and the script the set-up
// command runs says where its snapshots are.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "demo_run.h"
#include "support/process.h"

namespace fs = std::filesystem;

namespace {

struct Output {
    int status;
    std::string text;
};

Output run_command(const std::string& command) {
    Output out{-1, {}};
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.text.append(buf.data(), n);
    int rc = ::pclose(p);
    out.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

using proc::slurp;

void spit(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

}  // namespace

TEST(DemoProgram, PlaysTheScriptedGameHeadlessAndExitsCleanly) {
    const char* bin = std::getenv("MAZEREC_BIN");
    ASSERT_NE(bin, nullptr) << "run under ctest";
    char tmpl[] = "/tmp/mazerec-demo-prog-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    fs::path dir = tmpl;
    EXPECT_TRUE(proc::copy_demo_roms(dir / "pacman"));
    fs::copy_file(fs::path(MAZEREC_SOURCE_DIR) / "demo" / "demo-keys.txt", dir / "keys.txt");

    Output out = run_command("cd '" + dir.string() + "' && '" + bin +
                             "' pacman -headless -nothrottle -frames 900 -keys keys.txt </dev/null 2>&1");
    EXPECT_EQ(out.status, 0) << out.text;
    EXPECT_NE(out.text.find("pacman.6e"), std::string::npos) << "the checksum report names our set";
    // the script's first snapshots (title, ready) were written
    EXPECT_TRUE(fs::exists(dir / "snap0000.pcx"));
    EXPECT_TRUE(fs::exists(dir / "snap0001.pcx"));
    fs::remove_all(dir);
}

// tools/run-demo.sh on a build folder of its own: the program (the real
// one, or a stand-in that notes where and how it was started) and a copy of
// the demo set, with a player's files in place.
class RunDemo : public ::testing::Test {
protected:
    void SetUp() override {
        const char* bin = std::getenv("MAZEREC_BIN");
        ASSERT_NE(bin, nullptr) << "run under ctest";
        bin_ = bin;
        char tmpl[] = "/tmp/mazerec-run-demo-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        build_ = tmpl;
        fs::create_directories(build_ / "demo");
        ASSERT_TRUE(proc::copy_demo_roms(build_ / "demo" / "pacman"));
    }
    void TearDown() override { fs::remove_all(build_); }

    Output launch(const std::string& display) {
        const std::string env = display.empty() ? "env -u DISPLAY" : "env DISPLAY=" + display;
        return run_command(env + " '" + (fs::path(MAZEREC_SOURCE_DIR) / "tools" / "run-demo.sh").string() +
                           "' '" + build_.string() + "' </dev/null 2>&1");
    }

    // The snapshot files the launcher named, as they are.
    static std::vector<std::pair<fs::path, std::string>> named_snapshots(const std::string& text) {
        std::vector<std::pair<fs::path, std::string>> snaps;
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line))
            if (line.rfind("  /", 0) == 0 && line.find(".pcx") != std::string::npos)
                snaps.emplace_back(line.substr(2), slurp(line.substr(2)));
        return snaps;
    }

    std::string bin_;
    fs::path build_;
};

TEST_F(RunDemo, WindowRunCopiesTheRomsOnlyAndKeepsThePlayersFiles) {
    // A stand-in for the program: it notes its folder and arguments.
    {
        std::ofstream stub(build_ / "mazerec");
        stub << "#!/bin/sh\necho \"$PWD $*\" >> '" << (build_ / "started.txt").string() << "'\n";
    }
    fs::permissions(build_ / "mazerec", fs::perms::owner_all);
    // The player's files: played in build/demo, and in the window's folder.
    const fs::path run = build_ / "demo-run";
    fs::create_directories(run / "pacman");
    spit(build_ / "demo" / "pacman" / "pacman.cfg", "settings of build/demo");
    spit(build_ / "demo" / "pacman" / "pacman.hi", "0529");
    spit(run / "pacman" / "pacman.cfg", "the player's settings");
    spit(run / "pacman" / "pacman.hi", "high");
    spit(run / "snap0000.pcx", "the player's picture");

    for (int time = 0; time < 2; ++time) {
        Output out = launch(":0");
        ASSERT_EQ(out.status, 0) << out.text;
        EXPECT_EQ(slurp(run / "pacman" / "pacman.cfg"), "the player's settings") << time;
        EXPECT_EQ(slurp(run / "pacman" / "pacman.hi"), "high") << time;
        EXPECT_EQ(slurp(run / "snap0000.pcx"), "the player's picture") << time;
        for (const char* rom : {"pacman.6e", "pacman.6f", "pacman.6h", "pacman.6j", "pacman.5e", "pacman.5f"})
            EXPECT_EQ(slurp(run / "pacman" / rom), slurp(build_ / "demo" / "pacman" / rom)) << rom;
    }
    EXPECT_EQ(slurp(build_ / "started.txt"), run.string() + " pacman\n" + run.string() + " pacman\n");
    EXPECT_FALSE(fs::exists(build_ / "demo-script")) << "the window run is not the scripted one";
}

TEST_F(RunDemo, ScriptedRunPlaysTheDefaultsInAFolderOfItsOwn) {
    fs::create_symlink(bin_, build_ / "mazerec");
    // First on a build no one has played with.
    Output first = launch("");
    ASSERT_EQ(first.status, 0) << first.text;
    const auto clean = named_snapshots(first.text);
    ASSERT_GE(clean.size(), 3u) << first.text;

    // Then a player sets 5 lives and maps the first control (Up) to W in
    // build/demo (a game on those settings goes otherwise), and leaves
    // pictures about.
    const fs::path played = build_ / "demo";
    std::ofstream(played / "keys.txt")
        << "0 ENTER\n0 ENTER\n30 TAB\n"
           "31 ENTER\n31 DOWN\n31 DOWN\n31 DOWN\n31 RIGHT\n31 ESC\n"  // Lives 5
           "31 DOWN\n31 ENTER\n31 ENTER\n31 W\n31 ESC\n31 ESC\n";     // Up: W
    Output own = run_command("cd '" + played.string() + "' && '" + bin_ +
                             "' pacman -headless -nothrottle -frames 60 -keys keys.txt </dev/null 2>&1");
    ASSERT_EQ(own.status, 0) << own.text;
    ASSERT_TRUE(fs::exists(played / "pacman" / "pacman.cfg"));
    const std::string cfg = slurp(played / "pacman" / "pacman.cfg");
    spit(played / "snap0000.pcx", "the player's picture");
    for (const auto& [path, bytes] : clean) spit(path.parent_path() / "snap9999.pcx", "another picture");

    Output second = launch("");
    ASSERT_EQ(second.status, 0) << second.text;
    const auto again = named_snapshots(second.text);
    ASSERT_EQ(again.size(), clean.size()) << second.text;
    for (size_t i = 0; i < clean.size(); ++i) {
        EXPECT_NE(again[i].first.parent_path(), clean[i].first.parent_path()) << "a folder of its own";
        EXPECT_EQ(again[i].first.filename(), clean[i].first.filename());
        EXPECT_TRUE(again[i].second == clean[i].second) << again[i].first << ": not the same game as before";
        // The first run's pictures are all still there.
        EXPECT_EQ(slurp(clean[i].first), clean[i].second) << clean[i].first;
    }
    EXPECT_EQ(slurp(clean[0].first.parent_path() / "snap9999.pcx"), "another picture");
    EXPECT_EQ(slurp(played / "snap0000.pcx"), "the player's picture");
    EXPECT_EQ(slurp(played / "pacman" / "pacman.cfg"), cfg);
}

// Scripted runs started within one second (a clock that stands still) get
// a folder each; a stand-in program writes the snapshot.
TEST_F(RunDemo, ScriptedRunsInTheSameSecondGetAFolderEach) {
    const fs::path stubs = build_ / "stubs";
    fs::create_directories(stubs);
    spit(stubs / "date", "#!/bin/sh\necho 20270103-040000\n");
    spit(stubs / "convert", "#!/bin/sh\nexit 0\n");
    spit(build_ / "mazerec", "#!/bin/sh\necho picture > snap0000.pcx\n");
    for (const fs::path& p : {stubs / "date", stubs / "convert", build_ / "mazerec"})
        fs::permissions(p, fs::perms::owner_all);
    std::set<fs::path> folders;
    for (int run = 0; run < 3; ++run) {
        const Output out =
            run_command("env -u DISPLAY PATH='" + stubs.string() + ":" + std::getenv("PATH") + "' '" +
                        (fs::path(MAZEREC_SOURCE_DIR) / "tools" / "run-demo.sh").string() + "' '" +
                        build_.string() + "' </dev/null 2>&1");
        ASSERT_EQ(out.status, 0) << out.text;
        const auto snaps = named_snapshots(out.text);
        ASSERT_EQ(snaps.size(), 1u) << out.text;
        folders.insert(snaps[0].first.parent_path());
    }
    EXPECT_EQ(folders.size(), 3u);
    size_t on_disk = 0;
    for (const auto& e : fs::directory_iterator(build_ / "demo-script")) on_disk += e.is_directory();
    EXPECT_EQ(on_disk, 3u);
}

TEST(DemoProgram, RunDemoScriptWantsABuild) {
    Output out =
        run_command("env -u DISPLAY '" + (fs::path(MAZEREC_SOURCE_DIR) / "tools" / "run-demo.sh").string() +
                    "' /tmp 2>&1");
    EXPECT_EQ(out.status, 1);
    EXPECT_NE(out.text.find("build the project first"), std::string::npos) << out.text;
}
