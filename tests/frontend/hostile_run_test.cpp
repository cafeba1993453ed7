// The program run as a hostile or clumsy user runs it: garbage ROMs with a
// log, endless key scripts, numbers that are not numbers, a full standard
// output, a file size limit and a kill in the middle of writing.
#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "frontend_helpers.h"
#include "support/process.h"
#include "support/testrom.h"

using namespace std::chrono_literals;

namespace {

using proc::program;

using proc::slurp;

struct Result {
    int status;  // exit status, or 128 + the signal that ended it
    std::string out;
};

// Runs the program through the shell (`prefix` before it, e.g. a ulimit),
// standard input empty, both outputs into one text.
Result run(const std::string& args, const std::string& prefix = "") {
    const std::string cmd = prefix + " '" + program() + "' " + args + " </dev/null >run.out 2>&1";
    const int raw = std::system(("bash -c \"" + cmd + "\"").c_str());
    int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return {status, slurp("run.out")};
}

// Names in the current folder that start with a dot (our temporary files do).
std::vector<std::string> dot_files(const char* folder = ".") {
    std::vector<std::string> names;
    DIR* d = opendir(folder);
    while (dirent* e = d ? readdir(d) : nullptr) {
        const std::string n = e->d_name;
        if (n != "." && n != ".." && n[0] == '.') names.push_back(n);
    }
    if (d) closedir(d);
    return names;
}

// The test set with its program ROMs overwritten by random bytes.
void garbage_set() {
    ASSERT_TRUE(testrom::write_set("pacman"));
    std::mt19937 random(1234);
    for (const char* name : {"pacman.6e", "pacman.6f", "pacman.6h", "pacman.6j"}) {
        std::string bytes(4096, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        std::ofstream(std::string("pacman/") + name, std::ios::binary) << bytes;
    }
}

const char* const kQuiet = "-headless -nothrottle -soundcard 0";

TEST(HostileRun, AGarbageRomKeepsTheLogUnderItsCap) {
    fe_test::ScratchDir dir;
    garbage_set();
    const Result r = run(std::string("pacman -log -frames 3000 ") + kQuiet);
    EXPECT_EQ(r.status, 0) << r.out.substr(0, 2000);
    const std::string log = slurp("error.log");
    EXPECT_LE(log.size(), LOG_SIZE_CAP + 200);
    // Bounded, and it says where it stopped.
    EXPECT_NE(log.find("... the log stopped here: it reached its limit of 8388608 bytes\n"),
              std::string::npos);
    EXPECT_NE(log.find("CPU #0 PC "), std::string::npos) << "the warnings keep their text";
}

TEST(HostileRun, EndlessOrBadInputIsRefusedWithAnError) {
    fe_test::ScratchDir dir;
    ASSERT_TRUE(testrom::write_set("pacman"));
    Result r = run(std::string("pacman -keys /dev/zero -frames 10 ") + kQuiet);
    EXPECT_EQ(r.status, 1) << "an error, not an abort";
    EXPECT_NE(r.out.find("/dev/zero:1: line longer than 1024 bytes"), std::string::npos) << r.out;

    r = run(std::string("pacman -frames 300x ") + kQuiet);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "-frames needs a whole number from 1 to 1000000000000, not \"300x\"\n")
        << "refused before anything starts";
    r = run(std::string("pacman ") + kQuiet + " -wav");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "-wav needs the name of a file\n");

    const int full = std::system(("'" + program() + "' -listfull >/dev/full 2>run.err").c_str());
    EXPECT_TRUE(WIFEXITED(full) && WEXITSTATUS(full) == 1) << "output that never arrived is a failure";
    EXPECT_EQ(slurp("run.err"), "mazerec: error writing to standard output: No space left on device\n");
    r = run("-listfull");
    EXPECT_EQ(r.status, 0);
}

TEST(HostileRun, ASizeLimitIsReportedAndTheRunEndsNormally) {
    fe_test::ScratchDir dir;
    ASSERT_TRUE(testrom::write_set("pacman"));
    std::ofstream("x.wav") << "old sound";
    // 100 blocks of 512 bytes: the settings and the score fit, the sound does not.
    const Result r =
        run(std::string("pacman -frames 900 -headless -nothrottle -wav x.wav"), "ulimit -f 100;");
    EXPECT_EQ(r.status, 1) << "a failed write is a failure, not a killed process: " << r.out;
    EXPECT_NE(r.out.find("unable to write the sound file x.wav: File too large"), std::string::npos) << r.out;
    EXPECT_EQ(slurp("x.wav"), "old sound");
    EXPECT_EQ(slurp("pacman/pacman.cfg").size(), 1412u) << "the settings are still saved";
    EXPECT_TRUE(dot_files().empty());
    EXPECT_TRUE(dot_files("pacman").empty());

    // One block: now the settings do not fit either; the old file stays.
    std::ofstream("pacman/pacman.cfg") << "old settings";
    const Result s = run(std::string("pacman -frames 900 ") + kQuiet, "ulimit -f 1;");
    EXPECT_EQ(s.status, 0) << s.out;
    EXPECT_NE(s.out.find("unable to write the settings file pacman/pacman.cfg: File too large"),
              std::string::npos)
        << s.out;
    EXPECT_EQ(slurp("pacman/pacman.cfg"), "old settings");
    EXPECT_TRUE(dot_files("pacman").empty());
}

TEST(HostileRun, ASoundFileThatCannotBeWrittenIsInTheLogLikeEveryFailedSave) {
    fe_test::ScratchDir dir;
    ASSERT_TRUE(testrom::write_set("pacman"));
    const Result r =
        run(std::string("pacman -frames 900 -headless -nothrottle -log -wav x.wav"), "ulimit -f 100;");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(slurp("error.log").find("unable to write the sound file x.wav: File too large\n"),
              std::string::npos)
        << slurp("error.log");
}

TEST(HostileRun, AKilledRunLeavesNoTemporaryFileAfterTheNextRun) {
    fe_test::ScratchDir dir;
    ASSERT_TRUE(testrom::write_set("pacman"));
    std::ofstream(".notes.txt") << "a user's own dot file";
    std::ofstream("x.wav.part") << "not one of our names";
    const pid_t pid = proc::spawn({program(), "pacman", "-headless", "-frames", "1000000", "-wav", "x.wav"},
                                  "", "run.out", {});
    ASSERT_GT(pid, 0);
    // Killed while the sound file is being written.
    EXPECT_TRUE(proc::wait_for([] { return dot_files().size() == 2; }, 10s));
    std::this_thread::sleep_for(200ms);
    kill(pid, SIGKILL);
    EXPECT_EQ(proc::reap(pid, 10s), 128 + SIGKILL);
    ASSERT_EQ(dot_files().size(), 2u) << "the temporary file is there after the kill";

    const Result r = run(std::string("pacman -frames 5 ") + kQuiet);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(dot_files(), std::vector<std::string>{".notes.txt"}) << "only our dead run's file is cleared";
    EXPECT_EQ(slurp("x.wav.part"), "not one of our names");
    EXPECT_NE(access("x.wav", F_OK), 0) << "nothing of the killed run is put in place";
}

TEST(HostileRun, StrayFilesOfDeadRunsGoAlsoFromTheLogFolderAndBesideLinkedFiles) {
    fe_test::ScratchDir dir;
    ASSERT_TRUE(testrom::write_set("pacman"));
    // A PID that is surely dead: a child that has ended.
    const pid_t dead = fork();
    if (dead == 0) _exit(0);
    ASSERT_EQ(proc::reap(dead, 10s), 0);
    const std::string tail = ".mazerec-tmp-" + std::to_string(dead) + "-a1b2c3";
    for (const char* d : {"logs", "store", "elsewhere"}) ASSERT_EQ(mkdir(d, 0700), 0);
    std::ofstream("store/pacman.E01") << "routes";
    ASSERT_EQ(symlink("store/pacman.E01", "pacman.E01"), 0);
    for (const std::string& f : {"logs/.learn.csv" + tail, "store/.pacman.E01" + tail, "elsewhere/.x" + tail})
        std::ofstream(f) << "left by a killed run";
    const Result r = run(std::string("pacman -frames 5 -learnlog logs/learn.csv ") + kQuiet);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(dot_files("logs").empty());
    EXPECT_TRUE(dot_files("store").empty());
    EXPECT_EQ(dot_files("elsewhere").size(), 1u) << "a folder the run does not write to is left alone";
    EXPECT_EQ(slurp("store/pacman.E01"), "routes");
}

TEST(HostileRun, TheSoundStreamsIntoAPipe) {
    fe_test::ScratchDir dir;
    ASSERT_TRUE(testrom::write_set("pacman"));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid =
        proc::spawn({program(), "pacman", "-headless", "-nothrottle", "-frames", "120", "-wav", "/dev/fd/3"},
                    "", "run.out", {}, fds[1]);
    ASSERT_GT(pid, 0);
    close(fds[1]);
    std::string got;
    char buf[65536];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    EXPECT_EQ(proc::reap(pid, 20s), 0) << slurp("run.out");
    ASSERT_GT(got.size(), 44u + 100 * 735 * 4);
    EXPECT_EQ(got.substr(0, 4), "RIFF");
    EXPECT_EQ(got.substr(36, 4), "data");
    EXPECT_EQ(got.substr(40, 4), std::string(4, '\xff')) << "a stream's header gives the largest size";
    EXPECT_EQ((got.size() - 44) % 4, 0u);
}

TEST(HostileRun, AOneFramePressOfAControlKeyIsSeenWithFrameSkipping) {
    fe_test::ScratchDir dir;
    ASSERT_TRUE(testrom::write_set("pacman"));
    // F12 is read on drawn frames only, one frame in four here: one-frame
    // presses on each of the four phases all give a picture.
    std::ofstream("keys.txt") << "0 ENTER\n0 ENTER\n101 F12\n110 F12\n119 F12\n128 F12\n";
    const Result r = run(std::string("pacman -frameskip 3 -frames 200 -keys keys.txt ") + kQuiet);
    EXPECT_EQ(r.status, 0) << r.out;
    for (int n = 0; n < 4; ++n) {
        const std::string name = "snap000" + std::to_string(n) + ".pcx";
        EXPECT_EQ(access(name.c_str(), F_OK), 0) << name;
    }
    EXPECT_NE(access("snap0004.pcx", F_OK), 0);
}

}  // namespace
