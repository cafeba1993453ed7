// The headless backend: the key script parser, the options, and how scripted
// presses reach the program during frames and while it waits for a key.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/headless/headless.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "support/args.h"

namespace {

// These tests work in three layers. First key_script_parse gets plain text and returns its result;
// then headless_parse_options reads real files and leaves its result in the globals
// headless_options and headless_state; last, headless_backend is installed and driven by hand,
// with frame_tick standing in for the program's frames. A press that shows up without a tick
// therefore comes from the rules for waiting. Both fixtures reset the shared state, since a script
// left behind would feed the next test. The key codes are written out as numbers, so the parser's
// names are checked against values it did not supply.
constexpr int K_ESC = 1, K_1 = 2, K_3 = 4, K_P = 25, K_ENTER = 28, K_UP = 72, K_MINUS_PAD = 74, K_5_PAD = 76,
              K_F12 = 88, K_5 = 6;

// Presses come back sorted by frame, whatever the order of the lines, and the two at frame 20 keep
// the order in which they were written.
TEST(KeyScript, GoodLines) {
    // A key name may hold spaces and digits, so "20 5 PAD 2" is the key "5 PAD" held for 2 frames,
    // while "5  3" after frame 40 is the key "5" held for 3. A missing hold means 1. Tabs,
    // repeated blanks and a carriage return only separate words.
    const KeyScript s = key_script_parse(
        "# a comment\n"
        "\n"
        "10 3\n"
        "5 up 30\n"
        "20 MINUS PAD\n"
        "20 5 PAD 2\n"
        "  40\t5  3 \r\n"
        "0 ENTER\n");
    ASSERT_EQ(s.error_line, 0) << s.error;
    ASSERT_EQ(s.presses.size(), 6u);
    const KeyPress want[] = {{0, K_ENTER, 1},      {5, K_UP, 30},    {10, K_3, 1},
                             {20, K_MINUS_PAD, 1}, {20, K_5_PAD, 2}, {40, K_5, 3}};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(s.presses[i].frame, want[i].frame) << i;
        EXPECT_EQ(s.presses[i].code, want[i].code) << i;
        EXPECT_EQ(s.presses[i].hold, want[i].hold) << i;
    }
}

// Blank lines count towards the number reported: in "0 ENTER\n\n7\n" the bad line is 3.
TEST(KeyScript, MalformedLinesAreReportedByNumber) {
    const struct {
        const char* text;
        int line;
        const char* says;
    } cases[] = {
        {"0 ENTER\nten UP\n", 2, "frame"}, {"-5 UP\n", 1, "frame"},        {"0 ENTER\n\n7\n", 3, "no key"},
        {"1 BANANA\n", 1, "unknown key"},  {"1 None\n", 1, "unknown key"}, {"1 UP 0\n", 1, "hold"},
        {"1 UP x\n", 1, "hold"},           {"1 UP 3 4\n", 1, "hold"},
    };
    for (const auto& c : cases) {
        const KeyScript s = key_script_parse(c.text);
        EXPECT_EQ(s.error_line, c.line) << c.text;
        EXPECT_NE(s.error.find(c.says), std::string::npos) << c.text << " -> " << s.error;
        // A script is taken whole or not at all; the good "0 ENTER" before a bad line is dropped
        // too.
        EXPECT_TRUE(s.presses.empty());
    }
}

class HeadlessOptionsTest : public ::testing::Test {
protected:
    std::string path;
    void SetUp() override {
        // This must be a writable array, because mkstemp puts the final name into it. Only the
        // name is needed, so the descriptor is closed at once.
        char tmpl[] = "/tmp/mazerec-keys-XXXXXX";
        const int fd = mkstemp(tmpl);
        ASSERT_GE(fd, 0);
        close(fd);
        path = tmpl;
    }
    void TearDown() override {
        std::remove(path.c_str());
        headless_options = HeadlessOptions{};
        headless_state_reset();
    }
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // parse opens the file.
    void write(const std::string& text) { std::ofstream(path) << text; }
    // Runs the parser with what it says captured: a refused option is said
    // on standard error, and nothing goes to standard output.
    int parse(std::vector<std::string> words, std::string* out) {
        Args args(std::move(words));
        // Text still waiting in the stdio buffer would otherwise be flushed into the capture and
        // break the check for empty output.
        std::fflush(stdout);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int rc = headless_parse_options(args.argc(), args.argv());
        *out = testing::internal::GetCapturedStderr();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        return rc;
    }
};

TEST_F(HeadlessOptionsTest, ReadsEveryOptionAndTheScript) {
    write("0 ENTER\n100 5 2\n");
    std::string out;
    ASSERT_EQ(parse({"pacman", "-headless", "-frames", "600", "-keys", path, "-nothrottle"}, &out), 0);
    EXPECT_EQ(out, "");
    EXPECT_TRUE(headless_options.headless);
    EXPECT_TRUE(headless_options.no_throttle);
    EXPECT_EQ(headless_options.frame_limit, 600);
    ASSERT_EQ(headless_state.script.size(), 2u);
    EXPECT_EQ(headless_state.script[1].code, K_5);
    EXPECT_EQ(headless_state.script[1].hold, 2);

    // A second parse starts from the defaults: options and script from the first do not carry
    // over, and without -frames the limit is 0.
    ASSERT_EQ(parse({"pacman"}, &out), 0);
    EXPECT_FALSE(headless_options.headless);
    EXPECT_EQ(headless_options.frame_limit, 0);
    EXPECT_TRUE(headless_state.script.empty());
}

TEST_F(HeadlessOptionsTest, FramesMustBeAPositiveDecimalNumber) {
    struct Case {
        std::vector<std::string> words;
        long limit;  // -1: refused
    };
    // The whole word must be digits. A plain strtol would take " 5" and "+5", and would read 300
    // from "300x" and 0 from "0x100". The largest value is accepted and one more is refused; the
    // 23-digit number does not fit a long and must be refused too, not wrapped or clamped.
    const Case cases[] = {
        {{"-frames", "1"}, 1},
        {{"-frames", "300"}, 300},
        {{"-frames", "1000000000000"}, 1000000000000L},
        {{"-frames", "abc"}, -1},
        {{"-frames", "-1"}, -1},
        {{"-frames", "0"}, -1},
        {{"-frames", "0x100"}, -1},
        {{"-frames", "300x"}, -1},
        {{"-frames", "3e2"}, -1},
        {{"-frames", "+5"}, -1},
        {{"-frames", " 5"}, -1},
        {{"-frames", ""}, -1},
        {{"-frames", "1000000000001"}, -1},
        {{"-frames", "99999999999999999999999"}, -1},
        {{"-frames"}, -1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words = {"pacman", "-headless"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        // The value is the fourth word, and the last case has only three, so the size is checked
        // before indexing.
        SCOPED_TRACE(words.size() > 3 ? words[3] : "(no value)");
        std::string out;
        const int rc = parse(words, &out);
        if (c.limit < 0) {
            EXPECT_EQ(rc, 1);
            // Searching backwards from position 0 can match only at the start, so this tests a
            // prefix and lets more text follow.
            EXPECT_EQ(out.rfind("-frames needs a whole number from 1 to 1000000000000", 0), 0u) << out;
        } else {
            EXPECT_EQ(rc, 0) << out;
            EXPECT_EQ(headless_options.frame_limit, c.limit);
        }
    }
}

TEST_F(HeadlessOptionsTest, BadScriptsStopTheRun) {
    write("0 ENTER\n# fine\n12 F13\n");
    std::string out;
    EXPECT_EQ(parse({"pacman", "-headless", "-keys", path}, &out), 1);
    EXPECT_EQ(out, path + ":3: unknown key \"F13\"\n");

    // From here on -headless is left out: a bad script stops the start even when the headless
    // backend was not asked for.
    EXPECT_EQ(parse({"pacman", "-keys", path + ".missing"}, &out), 1);
    EXPECT_NE(out.find(path + ".missing"), std::string::npos);

    // On Linux a directory can be opened for reading and fails only at the first read, so read
    // errors must be reported as well as open errors.
    EXPECT_EQ(parse({"pacman", "-keys", "/tmp"}, &out), 1) << "a directory is no script";
    EXPECT_EQ(out, "Unable to read key script /tmp: Is a directory\n");

    EXPECT_EQ(parse({"pacman", "-keys"}, &out), 1);

    // An endless stream is refused at its first overlong line, not read whole.
    EXPECT_EQ(parse({"pacman", "-keys", "/dev/zero"}, &out), 1);
    EXPECT_EQ(out, "/dev/zero:1: line longer than 1024 bytes\n");

    // What is echoed of a bad line is escaped and cut.
    write("0 ENTER\n5 \x01\xff\"" + std::string(1000, 'A') + "\n");
    // This line is 1005 bytes, under the length limit, so it gets as far as the key name check.
    // The echo shows 40 characters before the dots: 4 for each of the two escaped bytes, 2 for the
    // quote and 30 letters.
    EXPECT_EQ(parse({"pacman", "-keys", path}, &out), 1);
    EXPECT_EQ(out, path + ":2: unknown key \"\\x01\\xff\\\"" + std::string(30, 'A') + "...\"\n");
    write("0 ENTER\n1 " + std::string(2000, 'B') + "\n");
    EXPECT_EQ(parse({"pacman", "-keys", path}, &out), 1);
    EXPECT_EQ(out, path + ":2: line longer than 1024 bytes\n");
}

// The backend driven as the program drives it.
class HeadlessKeys : public ::testing::Test {
protected:
    void SetUp() override {
        headless_state_reset();
        platform_set_backend(&headless_backend);
    }
    void TearDown() override {
        platform_set_backend(nullptr);
        headless_state_reset();
    }
    void tick(long frame) { headless_backend.frame_tick(frame); }
};

// UP at frame 2 with a hold of 3 is down in frames 2, 3 and 4 and up again in 5; the key 1 is down
// in frame 3 alone.
TEST_F(HeadlessKeys, PressesFollowFramesAndHold) {
    headless_set_script({{2, K_UP, 3}, {3, K_1, 1}});
    std::string seen;
    for (long f = 0; f < 7; ++f) {
        tick(f);
        seen += key_down(K_UP) ? 'U' : '.';
        seen += key_down(K_1) ? '1' : '.';
        seen += ' ';
    }
    EXPECT_EQ(seen, ".. .. U. U1 U. .. .. ");
}

// A wait ignores the frame a press was written for: at frame 0 it gets the press of frame 500, and
// the next wait the one of 900.
TEST_F(HeadlessKeys, AWaitTakesTheNextPressAtOnce) {
    headless_set_script({{500, K_3, 1}, {900, K_ESC, 1}});
    tick(0);
    EXPECT_EQ(key_wait_any(), K_3);  // no frames pass while waiting
    EXPECT_EQ(key_wait_new(), K_ESC);
    EXPECT_EQ(headless_state.next_press, 2u);
}

// No script is set here. Changing from ENTER to ESC lets a program that keeps waiting within one
// frame get out, and a tick starts the count again.
TEST_F(HeadlessKeys, AnExhaustedScriptAnswersEnterThenEsc) {
    tick(0);
    int answers[5];
    for (int& a : answers) a = key_wait_any();
    EXPECT_EQ(answers[0], K_ENTER);
    EXPECT_EQ(answers[2], K_ENTER);
    EXPECT_EQ(answers[3], K_ESC);
    EXPECT_EQ(answers[4], K_ESC);
    tick(1);  // a frame passed: ENTER again
    EXPECT_EQ(key_wait_any(), K_ENTER);
}

// F12 is due to stay down from frame 2 to 6, but no tick comes during the loop, so it has to be
// released by the waiting itself. Only F12 is asked about between the sleeps, and UP, held through
// frame 10, must not be let go with it.
TEST_F(HeadlessKeys, WaitingForOneKeyLeavesTheOthersHeld) {
    headless_set_script({{1, K_UP, 10}, {2, K_F12, 5}, {50, K_3, 1}});
    tick(1);
    tick(2);
    EXPECT_TRUE(key_down(K_UP));  // the game's controls are read during the frame
    ASSERT_TRUE(key_down(K_F12));
    int sleeps = 0;
    while (key_down(K_F12) && sleeps < 100) {  // as the snapshot does
        headless_backend.sleep_us(5000);
        ++sleeps;
    }
    ASSERT_FALSE(key_down(K_F12)) << "the held key never came up while waiting";
    EXPECT_TRUE(key_down(K_UP));
    EXPECT_EQ(headless_state.next_press, 2u) << "the wait took no press of the script";
    tick(3);
    EXPECT_FALSE(key_down(K_F12)) << "a key let go during a wait stays up";
    EXPECT_TRUE(key_down(K_UP));
}

// The frame stays at 0, so the sleeps alone must bring on UP and then P. The cap on steps turns a
// key that never arrives into a failure instead of a hang.
TEST_F(HeadlessKeys, PauseLikeWaitTakesPressesUntilTheAwaitedOne) {
    headless_set_script({{10, K_UP, 1}, {20, K_P, 1}});
    tick(0);
    int steps = 0;
    while (!key_down(K_P) && !key_down(K_ESC) && steps < 100) {
        headless_backend.sleep_us(16000);
        ++steps;
    }
    EXPECT_TRUE(key_down(K_P));
    EXPECT_LT(steps, 5);
}

TEST_F(HeadlessKeys, SpinningOnAKeyCountsAsAWait) {
    // The hold is far longer than the single tick given, so F12 can come up only because the
    // polling was taken for a wait.
    headless_set_script({{0, K_F12, 1000}});
    tick(0);
    long polls = 0;
    while (key_down(K_F12) && polls < 1000000) ++polls;  // no sleep at all
    EXPECT_LT(polls, 1000000);
}

// Presses of the same frame are queued in script order, and -1 means the queue is empty. Clearing
// also lets go of held keys: no tick has passed since K_3 went down.
TEST_F(HeadlessKeys, KeyBufferAndClear) {
    headless_set_script({{0, K_3, 1}, {0, K_1, 1}});
    tick(0);
    EXPECT_EQ(headless_backend.key_read(), K_3);
    EXPECT_EQ(headless_backend.key_read(), K_1);
    EXPECT_EQ(headless_backend.key_read(), -1);
    headless_backend.key_clear();
    EXPECT_FALSE(key_down(K_3));
}

TEST_F(HeadlessKeys, NoDevicesAndAClockThatMoves) {
    // A result other than 0 means there is no such device.
    EXPECT_NE(headless_backend.joy_install(), 0);
    EXPECT_NE(headless_backend.mouse_install(), 0);
    EXPECT_NE(headless_backend.audio_open(44100), 0);
    const uint64_t a = headless_backend.clock_ticks();
    usleep(20000);
    const uint64_t b = headless_backend.clock_ticks();
    // The bounds take 1193180 ticks as one second. The 20 ms sleep is a fiftieth of that, at least
    // 23863 ticks; the upper bound of a full second leaves room for a busy machine.
    EXPECT_GE(b - a, 1193180u / 50);
    EXPECT_LT(b - a, 1193180u);
}

}  // namespace
