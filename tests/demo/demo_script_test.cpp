// The scripted game that tools/run-demo.sh plays headless (demo/demo-keys.txt).
// The script was made by a simple player that looks at the game's RAM; the
// disabled test at the end makes it again after a change to the game:
//   test_demo --gtest_also_run_disabled_tests --gtest_filter='*WriteTheDemoScript'
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "demo_autopilot.h"
#include "demo_run.h"

namespace fs = std::filesystem;
using DemoRun = demo::Run;
using namespace demo;

namespace {

fs::path script_path() { return fs::path(MAZEREC_SOURCE_DIR) / "demo" / "demo-keys.txt"; }

// The prefix is nine characters long, so "# frames 3600" is read from the first digit on. The
// result is 0 when there is no such line or no number follows, which the caller rejects.
long frames_of(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("# frames ", 0) == 0) return std::atol(line.c_str() + 9);
    return 0;
}

}  // namespace

TEST(DemoScript, TheHeadlessDemoPlaysAGameWorthWatching) {
    std::ifstream in(script_path());
    ASSERT_TRUE(in) << script_path();
    std::stringstream text;
    text << in.rdbuf();
    long frames = frames_of(text.str());
    ASSERT_GT(frames, 0) << "the script names its length";
    DemoRun run(game_part(text.str()));
    ASSERT_TRUE(run.ok());
    // Both flags latch, since the RAM they are read from may be back at zero by the last frame.
    bool energized = false, ghost_eaten = false;
    long f = 0;
    for (; f < frames; ++f) {
        ASSERT_TRUE(run.frame());
        energized = energized || run.peek(ENERGIZED);
        ghost_eaten = ghost_eaten || run.peek(GHOSTS_EATEN);
    }
    EXPECT_GT(run.bcd(VAR_SCORE, 4), 1500) << "it eats a good part of the maze";
    EXPECT_TRUE(energized);
    EXPECT_TRUE(ghost_eaten);
    EXPECT_EQ(run.peek(VAR_OVERRUNS), 0) << "every frame's work fits in its frame";
}

// Plays the game once with the autopilot, noting the direction for each steered frame and a trace
// of the play. It then writes those as a key script and runs that script against the trace.
TEST(DemoScript, DISABLED_WriteTheDemoScript) {
    const long FRAMES = 3600;
    std::optional<DemoRun> recording;  // gone before the script is played again: one machine at a time
    recording.emplace("300 3 2\n320 1 2\n");
    DemoRun& run = *recording;
    ASSERT_TRUE(run.ok());
    std::vector<std::pair<long, int>> held;  // frame, direction
    // Two fixed snapshots, one 40 frames after the first energizer, and one at each multiple of
    // 600 below FRAMES, from 600 to 3000.
    std::vector<long> snaps = {200, 500};
    bool snapped_energy = false;
    std::vector<int> trace(FRAMES);
    for (long f = 1; f < FRAMES; ++f) {
        ASSERT_TRUE(run.frame());
        // Packs three bytes into one int for the comparison at the end: x in bits 0 to 7, y in
        // bits 8 to 15 and the byte at 0x4c02 above them. Entry 0 stays unused because frames
        // count from 1.
        trace[f] = run.peek(PLAYER) | run.peek(PLAYER + 1) << 8 | run.peek(0x4c02) << 16;
        if (run.peek(VAR_MODE) == MODE_PLAY || run.peek(READY_CELL) == 0x52) {
            int d = autopilot(run);
            // run.frames() frames have run: the key is for the next one
            hold_for_next_frame(run, key_of(d));
            held.push_back({run.frames(), d});
        }
        if (!snapped_energy && run.peek(ENERGIZED) && run.peek(VAR_MODE) == MODE_PLAY) {
            snapped_energy = true;
            snaps.push_back(run.frames() + 40);
        }
        if (f % 600 == 0) snaps.push_back(f);
    }
    // Opening the stream empties the script in the source folder. It is done after the recording
    // loop, so a recording that fails leaves the old script as it was.
    std::ofstream out(script_path());
    out << "# The scripted game tools/run-demo.sh plays headless: FRAME KEY [HOLD].\n"
           "# Made by DemoScript.DISABLED_WriteTheDemoScript in tests/demo/demo_script_test.cpp.\n"
           "# frames "
        << FRAMES
        << "\n"
           "# The first two presses pass the notice and credits screens.\n"
           "0 ENTER\n0 ENTER\n"
           "# a coin and the start button\n"
           "300 3 2\n320 1 2\n"
           "# snapshots\n";
    // The energizer's snapshot is added with a frame 40 ahead, so the list can be out of order
    // until here.
    std::sort(snaps.begin(), snaps.end());
    for (long s : snaps) out << s << " F12\n";
    out << "# the player's stick (pressed again after each snapshot: the snapshot\n"
           "# waits for F12 to go up, and the keys held then go up with it)\n";
    std::set<long> after_snap;
    for (long s : snaps) after_snap.insert(s + 1);
    // Joins consecutive frames with the same direction into one press with a hold, and starts a
    // new press on the frame after a snapshot. One direction over frames 501 to 520 with a
    // snapshot at 510 becomes a press at 501 held 10 and another at 511 held 10.
    for (size_t i = 0; i < held.size();) {
        size_t j = i;
        while (j + 1 < held.size() && held[j + 1].second == held[i].second &&
               held[j + 1].first == held[j].first + 1 && !after_snap.count(held[j + 1].first))
            ++j;
        out << held[i].first << " " << key_name(held[i].second) << " " << (j - i + 1) << "\n";
        i = j + 1;
    }
    std::printf("score %ld\n", run.bcd(VAR_SCORE, 4));
    // Ends the first machine so that the second Run is not refused. The reference run dangles from
    // here on, which is why the score is printed before this.
    recording.reset();
    {
        // the script written plays the same game again
        out.close();
        // The output stream has to be closed by now, or the end of the script could still be in
        // its buffer.
        std::ifstream in(script_path());
        std::stringstream text;
        text << in.rdbuf();
        // ok() needs no check of its own: a Run that failed to build returns false from its first
        // frame() and stops the test there.
        DemoRun again(game_part(text.str()));
        for (long f = 1; f < FRAMES; ++f) {
            ASSERT_TRUE(again.frame());
            ASSERT_EQ(trace[f], again.peek(PLAYER) | again.peek(PLAYER + 1) << 8 | again.peek(0x4c02) << 16)
                << "the script plays another game from frame " << f;
        }
    }
}
