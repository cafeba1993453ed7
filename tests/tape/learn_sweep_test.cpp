// tools/learn-sweep.sh: one learner run per seed with GNU parallel, a
// summary table per seed and a folder of its own for each.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"

namespace fs = std::filesystem;

namespace {

// Runs the sweep script as a child process and judges it by its exit status, its printed text and
// the files it leaves. Each test gets a fresh temporary folder, and both are skipped where the
// built program, the demo ROM set or GNU parallel is missing. One test follows a good sweep
// through to its summaries and seed folders; the other checks that refused calls leave the disk as
// it was.
class LearnSweep : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        const fs::path build(MAZEREC_BINARY_DIR);
        if (!fs::exists(build / "mazerec") || !fs::exists(build / "demo" / "pacman" / "pacman.6e"))
            GTEST_SKIP() << "no program or no demo ROM set";
        if (proc::run_status("command -v parallel >/dev/null").status != 0) GTEST_SKIP() << "no GNU parallel";
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/mazerec-sweep-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        // TearDown runs even after a skip in SetUp; dir is still empty then and there is nothing
        // to remove.
        if (!dir.empty()) fs::remove_all(dir);
    }
    // The paths are single-quoted, so they must not contain a quote themselves; args stays bare
    // for the shell to split into seeds, frames and options.
    static proc::Output sweep(const std::string& out, const std::string& args) {
        std::string cmd = "'";
        cmd += MAZEREC_SOURCE_DIR;
        cmd += "/tools/learn-sweep.sh' '";
        cmd += MAZEREC_BINARY_DIR;
        cmd += "' '";
        cmd += out;
        cmd += "' ";
        cmd += args;
        cmd += " </dev/null 2>&1";
        return proc::run_status(cmd);
    }
};

TEST_F(LearnSweep, RunsEverySeedInItsOwnFolderAndSumsThemUp) {
    const fs::path out = dir / "out";
    const proc::Output r = sweep(out.string(), "1,3-4 60000 --jobs 2");
    ASSERT_EQ(r.status, 0) << r.text;
    std::istringstream csv(proc::slurp(out / "summary.csv"));
    std::string line;
    std::vector<std::string> seeds;
    std::getline(csv, line);
    EXPECT_EQ(
        line.rfind("seed,games_until_first_clear,most_levels_in_a_game,best_level,best_score,minutes", 0),
        0u);
    while (std::getline(csv, line)) seeds.push_back(line.substr(0, line.find(',')));
    // Two jobs run at once, yet the rows must come in seed order; 3-4 expands to 3 and 4.
    EXPECT_EQ(seeds, (std::vector<std::string>{"1", "3", "4"}));
    for (const char* s : {"seed-1", "seed-3", "seed-4"}) {
        EXPECT_TRUE(fs::exists(out / s / "learn.csv")) << s;
        EXPECT_TRUE(fs::exists(out / s / "pacman.E01")) << s;
    }
    EXPECT_NE(proc::slurp(out / "summary.txt").find("3 seeds, 60000 frames each"), std::string::npos);
    // the seeds differ, so the runs do
    EXPECT_NE(proc::slurp(out / "seed-1" / "learn.csv"), proc::slurp(out / "seed-3" / "learn.csv"));
}

TEST_F(LearnSweep, RefusesAFolderInUseAndBadArguments) {
    fs::create_directory(dir / "used");
    { std::ofstream(dir / "used" / "mine.txt") << "keep me"; }
    const struct {
        std::string out, args, says;
    } cases[] = {
        {(dir / "used").string(), "1 1000", "is not an empty folder"},
        {(dir / "new").string(), "1,x 1000", "bad seed 'x'"},
        {(dir / "new").string(), "5-b 1000", "bad seed"},
        {(dir / "new").string(), "1 many", "FRAMES is a decimal number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const proc::Output r = sweep(c.out, c.args);
        EXPECT_EQ(r.status, 2) << r.text;
        EXPECT_NE(r.text.find(c.says), std::string::npos) << r.text;
    }
    EXPECT_EQ(proc::slurp(dir / "used" / "mine.txt"), "keep me");
    // The bad-argument cases name this folder, so they must fail before it is created.
    EXPECT_FALSE(fs::exists(dir / "new"));
    EXPECT_EQ(sweep("", "").status, 2) << "usage";
}

}  // namespace
