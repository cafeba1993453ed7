// The learner on our demo game, as the program runs it: headless at full
// speed, armed with L in the attract mode, it inserts its own coins, presses
// start and plays game after game; with -seed a run can be repeated exactly.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "tape/learn_path.h"

namespace fs = std::filesystem;

namespace {

using proc::Output;
using proc::run_status;

std::string file_text(const fs::path& p) { return proc::slurp(p); }

class LearnerRun : public ::testing::Test {
protected:
    fs::path dir;
    const char* bin = nullptr;

    void SetUp() override {
        bin = std::getenv("MAZEREC_BIN");
        const fs::path set = fs::path(MAZEREC_BINARY_DIR) / "demo" / "pacman";
        if (!bin || !fs::exists(set / "pacman.6e")) GTEST_SKIP() << "no program or no demo ROM set";
        char tmpl[] = "/tmp/mazerec-learn-run-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        fs::create_directory(dir / "a");
        fs::create_directory(dir / "b");
        for (const char* run : {"a", "b"}) {
            ASSERT_TRUE(proc::copy_demo_roms(dir / run / "pacman"));
            std::ofstream keys(dir / run / "keys.txt");
            keys << "0 ENTER\n0 ENTER\n200 L 2\n";
        }
    }
    void TearDown() override {
        if (!dir.empty()) fs::remove_all(dir);
    }
    Output learn(const char* run, const std::string& extra) {
        return run_status("cd '" + (dir / run).string() + "' && '" + bin +
                          "' pacman -headless -nothrottle -keys keys.txt " + extra + " </dev/null 2>&1");
    }
    static int game_lines(const std::string& text) {
        std::istringstream in(text);
        std::string line;
        int n = 0;
        while (std::getline(in, line)) n += line.rfind("learner: game ", 0) == 0;
        return n;
    }
    int routes(const char* run) {
        LearnTable* t = table_load((dir / run / "pacman.E01").c_str());
        const int n = t ? t->count : -1;
        table_free(t);
        return n;
    }
};

TEST_F(LearnerRun, PlaysGameAfterGameAndRepeatsExactlyWithTheSameSeed) {
    const std::string args = "-frames 24000 -seed 11 -learnlog learn.csv";
    const Output a = learn("a", args);
    ASSERT_EQ(a.status, 0) << a.text;
    const int games = game_lines(a.text);
    EXPECT_GE(games, 3) << a.text;
    EXPECT_NE(a.text.find("learner: game 1 levels cleared 0 score "), std::string::npos) << a.text;
    const std::string csv = file_text(dir / "a" / "learn.csv");
    EXPECT_EQ(csv.rfind("game,levels_cleared,score,best_score,level,routes\n1,", 0), 0u) << csv;
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), games + 1);
    const int first = routes("a");
    EXPECT_GT(first, 1);

    const Output b = learn("b", args);
    ASSERT_EQ(b.status, 0) << b.text;
    EXPECT_EQ(file_text(dir / "b" / "pacman.E01"), file_text(dir / "a" / "pacman.E01"));
    EXPECT_EQ(file_text(dir / "b" / "learn.csv"), csv);

    // Going on from its own files, the exploration table grows, and again
    // the same way in both folders; the CSV keeps the earlier rows and
    // numbers the games on from its last row.
    const Output again = learn("a", args);
    ASSERT_EQ(again.status, 0) << again.text;
    ASSERT_EQ(learn("b", args).status, 0);
    EXPECT_GT(routes("a"), first);
    EXPECT_EQ(file_text(dir / "b" / "pacman.E01"), file_text(dir / "a" / "pacman.E01"));
    const std::string more = file_text(dir / "a" / "learn.csv");
    EXPECT_EQ(more.rfind(csv, 0), 0u) << more;
    EXPECT_EQ(more.substr(csv.size()).rfind(std::to_string(games + 1) + ",", 0), 0u) << more;
    EXPECT_NE(again.text.find("learner: game " + std::to_string(games + 1) + " levels"), std::string::npos)
        << again.text;
    EXPECT_EQ(std::count(more.begin(), more.end(), '\n'), games + game_lines(again.text) + 1);
    EXPECT_EQ(file_text(dir / "b" / "learn.csv"), more);
}

TEST_F(LearnerRun, ALearnLogThatCannotBeOursOrCannotBeWrittenStopsTheStart) {
    fs::create_directory(dir / "a" / "adir");
    const std::string header = "game,levels_cleared,score,best_score,level,routes\n";
    struct Case {
        const char* what;
        std::string contents;  // written to x.csv first unless empty
        const char* path;
        const char* reason;
    } cases[] = {
        {"not a CSV", "my notes\n", "x.csv", "not a learner log"},
        {"another header", "a,b,c\n1,2,3\n", "x.csv", "not a learner log"},
        {"a row of words", header + "1,0,10,10,1,2\nx,y,z,1,2,3\n", "x.csv", "line 3 is not a row"},
        {"a row cut short", header + "1,0,10,10,1,2\n2,0,1", "x.csv", "cut short"},
        // The next game would be numbered past what an int holds.
        {"a game number out of range", header + "2147483647,0,10,10,1,2\n", "x.csv", "line 2 is not a row"},
        {"no such folder", "", "/nonexistent/x.csv", "No such file or directory"},
        {"a folder", "", "adir", "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.contents.empty()) std::ofstream(dir / "a" / "x.csv", std::ios::binary) << c.contents;
        const Output out = run_status("cd '" + (dir / "a").string() + "' && '" + bin +
                                      "' pacman -headless -nothrottle -frames 600 -keys keys.txt -learnlog " +
                                      c.path + " </dev/null 2>&1 >/dev/null");
        EXPECT_EQ(out.status, 1);
        // One line on standard error, before the ROM report and before anything runs.
        EXPECT_EQ(out.text.rfind(std::string("-learnlog ") + c.path + ": ", 0), 0u) << out.text;
        EXPECT_NE(out.text.find(c.reason), std::string::npos) << out.text;
        EXPECT_EQ(std::count(out.text.begin(), out.text.end(), '\n'), 1) << out.text;
        if (!c.contents.empty()) {
            EXPECT_EQ(file_text(dir / "a" / "x.csv"), c.contents);
        }
    }
    EXPECT_FALSE(fs::exists(dir / "a" / "pacman.E01"));
    // An empty file is a new log.
    std::ofstream(dir / "a" / "x.csv").close();
    EXPECT_EQ(learn("a", "-frames 10 -learnlog x.csv").status, 0);
}

TEST_F(LearnerRun, ModeBWithoutAWinningTableStopsAtOnce) {
    std::ofstream(dir / "a" / "keys.txt") << "0 ENTER\n0 ENTER\n200 B 2\n300 3 2\n320 1 2\n";
    const Output out = learn("a", "-frames 2000 -seed 1 -log");
    ASSERT_EQ(out.status, 0) << out.text;
    EXPECT_FALSE(fs::exists(dir / "a" / "pacman.B01"));
    EXPECT_FALSE(fs::exists(dir / "a" / "pacman.E01"));
    EXPECT_NE(file_text(dir / "a" / "error.log").find("MAZEREC: SHUTDOWN\n"), std::string::npos);
    EXPECT_EQ(game_lines(out.text), 0);
    // It says why, on the console and in the log.
    const std::string why = "B: no winning route for level 1 yet (no pacman.B01)\n";
    EXPECT_NE(out.text.find(why), std::string::npos) << out.text;
    EXPECT_NE(file_text(dir / "a" / "error.log").find("MAZEREC: " + why), std::string::npos);
}

TEST_F(LearnerRun, ModeBReplaysTheWinningTableAndLeavesExplorationAlone) {
    // The rack test switch (F1 with -cheat) clears the first level while the
    // learner plays: its route goes to the winning table.
    std::ofstream(dir / "a" / "keys.txt") << "0 ENTER\n0 ENTER\n200 L 2\n900 F1 2\n";
    const Output won_run = learn("a", "-cheat -frames 6000 -seed 3 -learnlog learn.csv");
    ASSERT_EQ(won_run.status, 0) << won_run.text;
    EXPECT_NE(won_run.text.find("learner: game 1 levels cleared 1 score "), std::string::npos)
        << won_run.text;
    EXPECT_NE(file_text(dir / "a" / "learn.csv").find("\n1,1,"), std::string::npos);
    const int won = [&] {
        LearnTable* t = table_load((dir / "a" / "pacman.B01").c_str());
        int n = t ? t->count : 0;
        // The route that cleared the level first, the empty route of a new
        // table last.
        if (t && t->head) {
            EXPECT_GT(path_length(t->head->link_path), 0);
            EXPECT_EQ(path_length(t->tail->link_path), 0);
        }
        table_free(t);
        return n;
    }();
    ASSERT_EQ(won, 2);
    const std::string e1 = file_text(dir / "a" / "pacman.E01"), e2 = file_text(dir / "a" / "pacman.E02");
    ASSERT_FALSE(e1.empty());
    ASSERT_FALSE(e2.empty());

    std::ofstream(dir / "a" / "keys.txt") << "0 ENTER\n0 ENTER\n200 B 2\n300 3 2\n320 1 2\n";
    const Output out = learn("a", "-frames 20000 -seed 3 -log");
    ASSERT_EQ(out.status, 0) << out.text;
    EXPECT_EQ(game_lines(out.text), 1) << out.text;  // no coins of its own: one game
    EXPECT_EQ(file_text(dir / "a" / "pacman.E01"), e1);
    EXPECT_EQ(file_text(dir / "a" / "pacman.E02"), e2);
    LearnTable* t = table_load((dir / "a" / "pacman.B01").c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_GE(t->count, 1);
    table_free(t);
    EXPECT_NE(file_text(dir / "a" / "error.log").find("MAZEREC: SHUTDOWN\n"), std::string::npos);
}

TEST_F(LearnerRun, ATableOfAnotherDifficultyIsNotUsedNorRewritten) {
    LearnTable* t = table_new();
    table_add_dip(t, 0x89);  // the demo set's switches with the other Difficulty
    ASSERT_EQ(table_save(t, (dir / "a" / "pacman.E01").c_str()), 1);
    table_free(t);
    const std::string before = file_text(dir / "a" / "pacman.E01");
    // The alert waits for a key: the script has none left, so it is answered
    // with Enter, which takes over the file's setting and resets the board.
    const Output out = learn("a", "-frames 3000 -seed 1 -log");
    ASSERT_EQ(out.status, 0) << out.text;
    EXPECT_EQ(file_text(dir / "a" / "pacman.E01"), before);
    EXPECT_EQ(game_lines(out.text), 0);
    EXPECT_NE(file_text(dir / "a" / "error.log").find("MAZEREC: SHUTDOWN\n"), std::string::npos);
}

TEST_F(LearnerRun, ASeedMustBeADecimalNumber) {
    for (const char* bad : {"-seed x1", "-seed -3", "-seed 4294967296", "-seed 12a", "-seed"}) {
        SCOPED_TRACE(bad);
        const Output out = learn("a", std::string("-frames 10 ") + bad);
        EXPECT_EQ(out.status, 1);
        EXPECT_NE(out.text.find("-seed needs a whole number from 0 to 4294967295"), std::string::npos)
            << out.text;
    }
    EXPECT_EQ(learn("a", "-frames 10 -seed 4294967295").status, 0);
    EXPECT_EQ(learn("a", "-frames 10 /seed 0").status, 0);
}

}  // namespace

namespace {

// A tool of tools/ with its arguments quoted, then `tail` (redirections).
Output tool(const char* name, const std::vector<std::string>& args, const char* tail) {
    std::string cmd = "'";
    cmd += (fs::path(MAZEREC_SOURCE_DIR) / "tools" / name).string();
    cmd += "'";
    for (const std::string& a : args) {
        cmd += " '";
        cmd += a;
        cmd += "'";
    }
    cmd += tail;
    return run_status(cmd);
}

// tools/learn-run.sh BUILD OUT FRAMES SEED, with what it says.
Output learn_run(const fs::path& out, const char* frames = "24000") {
    return tool("learn-run.sh", {MAZEREC_BINARY_DIR, out.string(), frames, "1"}, " </dev/null 2>&1");
}

}  // namespace

TEST_F(LearnerRun, TheLearnRunScriptTouchesOnlyAFolderOfItsOwn) {
    // A folder of the user's: nothing in it is replaced or deleted.
    const fs::path mine = dir / "mine";
    fs::create_directories(mine / "run1");
    std::ofstream(mine / "learn.csv") << "my data\n";
    std::ofstream(mine / "run1" / "notes") << "keep\n";
    Output r = learn_run(mine);
    EXPECT_EQ(r.status, 2) << r.text;
    EXPECT_NE(r.text.find("is not empty and not an earlier learn-run.sh folder"), std::string::npos)
        << r.text;
    EXPECT_EQ(file_text(mine / "learn.csv"), "my data\n");
    EXPECT_EQ(file_text(mine / "run1" / "notes"), "keep\n");
    std::ofstream(dir / "afile") << "x";
    EXPECT_EQ(learn_run(dir / "afile").status, 2);

    // A new folder is its own, and so is it for the next run.
    const fs::path out = dir / "out";
    r = learn_run(out);
    ASSERT_EQ(r.status, 0) << r.text;
    EXPECT_TRUE(fs::exists(out / "summary.txt"));
    r = learn_run(out);
    EXPECT_EQ(r.status, 0) << r.text;
}

TEST_F(LearnerRun, ThePlotOfARunThatClearedNoLevelDrawsWithoutWarnings) {
    if (!proc::have("gnuplot")) GTEST_SKIP() << "no gnuplot";
    std::ofstream(dir / "l.csv") << "game,levels_cleared,score,best_score,level,routes\n1,0,100,100,1,5\n"
                                    "2,0,300,300,1,8\n";
    const Output r =
        tool("plot-learning.sh", {(dir / "l.csv").string(), (dir / "l.png").string()}, " 2>&1 >/dev/null");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.text, "") << "nothing on standard error";
    EXPECT_GT(fs::file_size(dir / "l.png"), 0u);
}
