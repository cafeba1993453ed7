// The session: a headless run of the demo game driven a few frames at a
// time from outside (what the Python environment stands on).
#include "frontend/session.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/state.h"
#include "support/testrom.h"
#include "tape/deck.h"

namespace fs = std::filesystem;

namespace {

// The one set both the fixture's skip check and the session_open() calls use, so the two can't
// disagree about the folder.
fs::path demo_set() { return fs::path(MAZEREC_BINARY_DIR) / "demo" / "pacman"; }

// Copies the 0x1000 bytes from 0x4000 up to but not including 0x5000, so the result stays fixed
// while the machine runs on. Call it only with a session open, since session_memory() is null
// otherwise.
std::vector<uint8_t> work_ram() {
    const uint8_t* m = session_memory();
    return std::vector<uint8_t>(m + 0x4000, m + 0x5000);
}

class Session : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(demo_set() / "pacman.6e")) GTEST_SKIP() << "the demo ROM set is not built";
        support::reset_all_state();
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after SetUp skips, and some tests close the session
        // themselves, so this call must cope with nothing being open.
        session_close();
        support::reset_all_state();
    }
};

TEST_F(Session, PlaysAGameAndPutsBackAState) {
    std::string why;
    ASSERT_TRUE(session_open("pacman", demo_set().string(), why)) << why;
    // The first session is still open here, so even identical arguments are refused.
    EXPECT_FALSE(session_open("pacman", demo_set().string(), why));
    EXPECT_NE(why.find("one per process"), std::string::npos) << why;

    session_power_on(true, 7);
    ASSERT_TRUE(session_start_game(why)) << why;
    const SessionView start = session_view();
    EXPECT_EQ(start.phase, GS_PLAY);
    EXPECT_EQ(start.level, 1);
    EXPECT_GT(start.lives, 0);
    EXPECT_GT(session_frame(), SESSION_START_FRAME);

    // Frames without pictures, then the same frames again from a state.
    session_set_pictures(false);
    session_hold_stick(SESSION_STICK_LEFT);
    ASSERT_TRUE(session_frames(30));
    std::vector<uint8_t> state;
    ASSERT_TRUE(session_capture(state, why)) << why;
    // The frame number travels beside the state, not inside the buffer: session_restore() takes it
    // as its own argument.
    const long at = session_frame();
    session_hold_stick(SESSION_STICK_UP);
    ASSERT_TRUE(session_frames(200));
    const std::vector<uint8_t> after = work_ram();
    const SessionView seen = session_view();
    // A rising score shows that the 200 frames really changed something, which gives the
    // comparison after the replay its meaning.
    EXPECT_GT(seen.score, start.score);

    ASSERT_TRUE(session_restore(state.data(), state.size(), at, why)) << why;
    EXPECT_EQ(session_frame(), at);
    // Set again so that the replay gets the same input as the first pass, whatever the stick was
    // doing before the restore.
    session_hold_stick(SESSION_STICK_UP);
    ASSERT_TRUE(session_frames(200));
    EXPECT_EQ(work_ram(), after);
    EXPECT_EQ(session_view().score, seen.score);

    // A cut state is refused and changes nothing.
    EXPECT_FALSE(session_restore(state.data(), state.size() / 2, 0, why));
    EXPECT_EQ(work_ram(), after);

    // A power-on starts the same game again.
    session_power_on(true, 7);
    ASSERT_TRUE(session_start_game(why)) << why;
    EXPECT_EQ(session_view().score, 0);
    // The number in at was read 30 frames after play began, so at - 30 is where the first start
    // ended; the second must take exactly as many frames.
    EXPECT_EQ(session_frame(), at - 30);
}

TEST_F(Session, RefusesWhatCannotStartAndLeavesNothingOpen) {
    std::string why;
    EXPECT_FALSE(session_open("pacman", "/nonexistent/folder", why));
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(why.rfind("no ROM folder", 0), 0u) << why;
    // Relative to demo_set(), this path leads back to the real set, so the refusal can't be put
    // down to missing files.
    EXPECT_FALSE(session_open("../pacman", demo_set().string(), why));
    const fs::path empty = fs::temp_directory_path() / "mazerec-session-test-empty";
    fs::create_directories(empty);
    EXPECT_FALSE(session_open("pacman", empty.string(), why));
    EXPECT_NE(why.find("cannot start pacman"), std::string::npos) << why;
    fs::remove_all(empty);
    EXPECT_FALSE(session_is_open());
    EXPECT_EQ(session_memory(), nullptr);
    // and the machine can be built after all that
    ASSERT_TRUE(session_open("pacman", demo_set().string(), why)) << why;
    session_close();
    EXPECT_FALSE(session_is_open());
}

TEST_F(Session, AGameThatNeverStartsIsAnErrorWithinItsBudget) {
    // The test program builds and runs but shows no game the deck knows.
    const fs::path dir = fs::temp_directory_path() / "mazerec-session-test-set";
    // The folder name is fixed, so leftovers of an interrupted run are cleared first.
    fs::remove_all(dir);
    fs::create_directories(dir);
    ASSERT_TRUE(testrom::write_set((dir / "pacman").string()));
    std::string why;
    ASSERT_TRUE(session_open("pacman", (dir / "pacman").string(), why)) << why;
    session_power_on(false, 0);
    EXPECT_FALSE(session_start_game(why));
    EXPECT_NE(why.find("did not reach play"), std::string::npos) << why;
    // The wait gives up after exactly its budget, not merely somewhere near it.
    EXPECT_EQ(session_frame(), SESSION_START_FRAME + SESSION_START_BUDGET);
    session_close();
    fs::remove_all(dir);
}

}  // namespace

namespace {

// The id of a process that has ended.
pid_t dead_pid() {
    const pid_t child = ::fork();
    // _exit() skips the exit handlers and stdio flushing that the child inherited from the test
    // program.
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    // waitpid() has already reaped the child, so no zombie still holds this id.
    return child;
}

}  // namespace

TEST(SessionSweep, RemovesTheFoldersOfEndedProcessesOnlyAndNothingTheyLinkTo) {
    char tmpl[] = "/tmp/mazerec-sweep-test-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    // The parent is alive but isn't this process, so the sweep must spare the folders of others
    // too.
    const std::string dead = std::to_string(dead_pid()), alive = std::to_string(::getppid());
    const fs::path outside = dir / "outside";
    fs::create_directories(outside / "keep");
    std::ofstream(outside / "rom") << "rom";
    const fs::path left = dir / ("mazerec-session-" + dead + "-abcdef");
    fs::create_directories(left / "pacman");
    fs::create_symlink(outside / "rom", left / "pacman" / "pacman.6e");
    fs::create_directory_symlink(outside, left / "link");
    // Near misses: no id at all, an id that isn't a number, and a suffix of three characters
    // instead of six.
    const char* kept[] = {"mazerec-session-", "mazerec-session-x-abcdef", "mazerec-session-12-abc"};
    for (const char* name : kept) fs::create_directory(dir / name);
    fs::create_directory(dir / ("mazerec-session-" + alive + "-abcdef"));
    // This name and the next fit the pattern and carry an ended id; only being a file or a link
    // spares them.
    std::ofstream(dir / ("mazerec-session-" + dead + "-filexx")) << "a file, not a folder";
    fs::create_directory_symlink(outside, dir / ("mazerec-session-" + dead + "-linkxx"));

    // Seven entries begin with the session prefix, but only left qualifies.
    EXPECT_EQ(session_sweep(dir.c_str()), 1);
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::exists(outside / "rom") && fs::exists(outside / "keep")) << "links are not followed";
    for (const char* name : kept) EXPECT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_TRUE(fs::exists(dir / ("mazerec-session-" + alive + "-abcdef"))) << "its process lives";
    EXPECT_TRUE(fs::exists(dir / ("mazerec-session-" + dead + "-filexx")));
    // is_symlink() looks at the link itself, whereas exists() would follow it to outside.
    EXPECT_TRUE(fs::is_symlink(dir / ("mazerec-session-" + dead + "-linkxx")));
    fs::remove_all(dir);
}

TEST_F(Session, OpeningSweepsTheFolderOfAKilledSession) {
    const fs::path left =
        fs::path(SESSION_TMP) / ("mazerec-session-" + std::to_string(dead_pid()) + "-qwerty");
    fs::create_directories(left / "pacman");
    std::string why;
    ASSERT_TRUE(session_open("pacman", demo_set().string(), why)) << why;
    EXPECT_FALSE(fs::exists(left));
    session_close();
    // Matters only if the sweep failed; the error_code overload reports a failed removal without
    // throwing.
    std::error_code ec;
    fs::remove_all(left, ec);
}
