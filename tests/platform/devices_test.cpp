// Keyboard, joystick, mouse and trackball over a fake backend: key names,
// key waits, mouse directions, joystick polls, trackball counts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "fake_backend.h"
#include "base/descriptors.h"
#include "platform/keys.h"
#include "platform/platform.h"

namespace {

// Every Devices test starts from a cleared fake backend and a known set of options: joystick on,
// mouse and trackball off. The options are global, so they are restored afterwards and tests can
// run in any order.
class Devices : public ::testing::Test {
protected:
    void SetUp() override {
        fake::reset();
        platform_set_backend(&fake::backend);
        input_devices_state_reset();
        // Must be copied before the changes below, or TearDown would put the test settings back
        // instead of the earlier ones.
        saved = platform_options;
        platform_options.use_mouse = platform_options.use_trackball = 0;
        platform_options.joystick_enabled = 1;
    }
    void TearDown() override {
        platform_options = saved;
        platform_set_backend(nullptr);
    }
    PlatformOptions saved;
};

TEST(KeyNames, TableAndReverseLookup) {
    struct {
        int code;
        const char* name;
    } cases[] = {{1, "ESC"},   {11, "0"},     {43, "NULL"}, {57, "SPACE"}, {74, "MINUS PAD"}, {76, "5 PAD"},
                 {83, "DEL"},  {84, "None"},  {86, "None"}, {87, "F11"},   {88, "F12"},       {0, "None"},
                 {89, "None"}, {127, "None"}, {-1, "None"}, {1000, "None"}};
    for (const auto& c : cases) EXPECT_STREQ(key_name(c.code), c.name) << c.code;
    for (int code = 1; code <= 88; ++code) {
        // compare gives 0 for equal strings, so this skips codes without a name, such as 84 and
        // 86. They can't round trip, because "None" looks up as 0. The codes that are left need
        // distinct names.
        if (!std::string(key_name(code)).compare("None")) continue;
        EXPECT_EQ(key_code_from_name(key_name(code)), code) << key_name(code);
    }
    // Lookup ignores case. "None" gives 0, while an unknown name or a null pointer gives -1.
    EXPECT_EQ(key_code_from_name("plus pad"), 78);
    EXPECT_EQ(key_code_from_name("None"), 0);
    EXPECT_EQ(key_code_from_name("NOSUCHKEY"), -1);
    EXPECT_EQ(key_code_from_name(nullptr), -1);
}

TEST(JoyNames, Table) {
    const char* names[] = {"None",     "LEFT",     "RIGHT",    "UP",         "DOWN", "Button A",
                           "Button B", "Button C", "Button D", "Any Button", "None"};
    // 10 is one past the last joystick code and must fall back to "None".
    for (int code = 0; code <= 10; ++code) EXPECT_STREQ(joy_name(code), names[code]) << code;
    EXPECT_STREQ(joy_name(-3), "None");
}

TEST_F(Devices, KeyDownReadsTheBackendAndRejectsBadCodes) {
    fake::state.held[25] = true;
    EXPECT_TRUE(key_down(25));
    EXPECT_FALSE(key_down(26));
    EXPECT_FALSE(key_down(-1));
    EXPECT_FALSE(key_down(128));
}

TEST_F(Devices, KeyWaitAnyWaitsForReleaseThenTakesTheHighestHeldKey) {
    // A is held at first; after three sleeps it is let go, after six SPACE
    // and 1 go down.
    fake::state.held[30] = true;
    // The wait loop ends only because this hook changes the held keys from inside the fake's
    // sleep. With both 57 and 2 down at the sixth sleep, the higher code is returned.
    fake::state.on_sleep = [] {
        if (fake::state.sleeps == 3) fake::state.held[30] = false;
        if (fake::state.sleeps == 6) fake::state.held[57] = fake::state.held[2] = true;
    };
    EXPECT_EQ(key_wait_any(), 57);
    EXPECT_EQ(fake::state.sleeps, 6);  // it slept between polls, never spun
}

TEST_F(Devices, KeyWaitNewClearsFirstAndTakesTheNextPress) {
    fake::state.buffer = {30};  // an old press, thrown away
    // Had the old press survived, the call would return 30 at once. The buffer is cleared once,
    // then 72 arrives during the second sleep.
    fake::state.on_sleep = [] {
        if (fake::state.sleeps == 2) fake::state.buffer.push_back(72);
    };
    EXPECT_EQ(key_wait_new(), 72);
    EXPECT_EQ(fake::state.key_clears, 1);
}

// The ratio is 256 * |dx| / |dy|, truncated, so 12,5 gives 614 and 13,5 gives 665. Between those
// two the vertical direction drops out, leaving a purely horizontal move. At the low end, 102 is
// vertical only while 256 still sets both directions.
TEST_F(Devices, MouseDirections) {
    platform_options.use_mouse = 1;
    platform_options.joystick_enabled = 0;
    struct Case {
        int dx, dy;
        bool left, right, up, down;
    } cases[] = {
        {10, 0, false, true, false, false},                                       // ratio 2560
        {1, 0, false, true, false, true},                                         // dy taken as 1: ratio 256
        {0, -5, false, false, true, false},  {-3, -3, true, false, true, false},  // ratio 256, moving up
        {-10, 0, true, false, false, false}, {0, 4, false, false, false, true},
        {2, 5, false, false, false, true},                                       // ratio 102
        {5, 5, false, true, false, true},                                        // ratio 256
        {-5, 5, true, false, false, true},   {12, 5, false, true, false, true},  // ratio 614
        {13, 5, false, true, false, false},                                      // ratio 665
        {0, 0, false, false, false, false},
    };
    // Offsets are measured from the middle, 160,120. Each case makes two polls, so the next one
    // again begins with a call that changes nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        fake::state.mouse_x = 160 + c.dx;
        fake::state.mouse_y = 120 + c.dy;
        controls_poll();  // the first of two calls changes nothing
        EXPECT_EQ(fake::state.mouse_x, 160 + c.dx);
        controls_poll();
        EXPECT_EQ(joy_down(JOY_LEFT), c.left);
        EXPECT_EQ(joy_down(JOY_RIGHT), c.right);
        EXPECT_EQ(joy_down(JOY_UP), c.up);
        EXPECT_EQ(joy_down(JOY_DOWN), c.down);
        // The mouse goes back to the middle.
        EXPECT_EQ(fake::state.mouse_x, 160);
        EXPECT_EQ(fake::state.mouse_y, 120);
    }
    // No poll follows this line: mouse buttons are read as they are now, while directions come
    // from the last poll. The value 4 is bit 2, the third button.
    fake::state.mouse_buttons = 4;
    EXPECT_TRUE(joy_down(JOY_BUTTON_C));
    EXPECT_TRUE(joy_down(JOY_ANY_BUTTON));
    EXPECT_FALSE(joy_down(JOY_BUTTON_A));
    EXPECT_FALSE(joy_down(JOY_BUTTON_D));
}

TEST_F(Devices, JoystickFlagsAndButtonsOfTheLastPoll) {
    fake::state.joy[1] = 1;          // right
    fake::state.joy_buttons[3] = 1;  // D
    EXPECT_FALSE(joy_down(JOY_RIGHT));
    controls_poll();
    EXPECT_TRUE(joy_down(JOY_RIGHT));
    EXPECT_FALSE(joy_down(JOY_LEFT));
    EXPECT_TRUE(joy_down(JOY_BUTTON_D));
    EXPECT_FALSE(joy_down(JOY_BUTTON_C));
    EXPECT_TRUE(joy_down(JOY_ANY_BUTTON));
    // Valid codes run from 1 to 9, so 0 and 10 are never down, even with a button held.
    EXPECT_FALSE(joy_down(0));
    EXPECT_FALSE(joy_down(10));
    // No joystick: nothing is polled.
    platform_options.joystick_enabled = 0;
    fake::state.joy[1] = 0;
    controls_poll();
    // The stick was already let go in the fake, so a flag that is still set shows that the poll
    // was skipped and the old state kept.
    EXPECT_TRUE(joy_down(JOY_RIGHT));
}

TEST_F(Devices, TrackballCountsWrapsAndRecentres) {
    EXPECT_EQ(trackball_read(1), TRACKBALL_NONE);
    platform_options.use_trackball = 1;
    fake::state.mouse_x = fake::state.mouse_y = 60;
    EXPECT_EQ(trackball_read(1), 0);
    // 300 units right in steps of 7, 130 up in steps of 5, the mouse kept
    // inside 0..119 as the backend's range would.
    int moved = 0;
    while (moved < 300) {
        int step = std::min(7, 300 - moved);
        // If reads keep the mouse at 100 or below, a step of 7 reaches 107 at most and the clamp
        // at 119 cuts nothing. Moving the mouse back must not count as motion, or the total would
        // miss 300.
        fake::state.mouse_x = std::min(119, fake::state.mouse_x + step);
        moved += step;
        trackball_read(1);
        ASSERT_GE(fake::state.mouse_x, 20);
        ASSERT_LE(fake::state.mouse_x, 100);
    }
    // 26 steps of 5 make 130, and upward motion counts as negative.
    for (int i = 0; i < 26; ++i) {
        fake::state.mouse_y -= 5;
        trackball_read(2);
    }
    EXPECT_EQ(trackball_read(1), 300);
    EXPECT_EQ(trackball_read(2), -130);
    EXPECT_EQ(trackball_read(3), 0);
    EXPECT_FALSE(joy_down(JOY_LEFT));
    // Each recentre call clears the count of its own axis only, so Y still reads -130 here.
    trackball_recentre_x();
    EXPECT_EQ(trackball_read(1), 0);
    EXPECT_EQ(trackball_read(2), -130);
    trackball_recentre_y();
    EXPECT_EQ(trackball_read(2), 0);
}

TEST_F(Devices, LedStateOnlySentWhenItChanges) {
    char buf[256] = {};
    FILE* log = fmemopen(buf, sizeof buf, "w");
    ASSERT_NE(log, nullptr);
    log_file = log;
    led0_write(0, 1);
    EXPECT_EQ(input_devices.led_state, LED_NUM_LOCK);
    // Only bit 0 of the value matters: 3 keeps the LED lit and 2 turns it off. Each send carries
    // the whole mask, so the calls go 0x10, then 0x30 with the second LED added, then 0x20 once
    // the first is off.
    led0_write(0, 3);  // still lit: nothing sent
    led1_write(0, 0x11);
    led2_write(0, 0);  // already off
    led_write(3, 1);   // no such LED
    led0_write(0, 2);  // bit 0 clear: off
    // Closing flushes the stream into buf, which has to happen before the text is compared. The
    // log shows values in hex, including writes that sent nothing, but has no line for LED 3.
    std::fclose(log);
    log_file = nullptr;
    EXPECT_EQ(fake::state.led_calls, (std::vector<int>{0x10, 0x30, 0x20}));
    EXPECT_EQ(input_devices.led_state, LED_CAPS_LOCK);
    EXPECT_STREQ(buf, "LED 0 =    1\nLED 0 =    3\nLED 1 =   11\nLED 2 =    0\nLED 0 =    2\n");
    led_release();
    EXPECT_EQ(fake::state.led_calls.back(), -1);
}

}  // namespace
