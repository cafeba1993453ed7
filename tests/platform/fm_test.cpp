// The FM chip: its port from "BLASTER", the order of its port writes at
// start and stop, and when it is left alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/backend.h"
#include "platform/fm.h"
#include "support/args.h"

namespace {

class Fm : public ::testing::Test {
protected:
    void SetUp() override {
        platform_set_backend(nullptr);
        audio_state_reset();
        fm_state_reset();
        unsetenv("BLASTER");
    }
    void TearDown() override {
        audio_state_reset();
        fm_state_reset();
        unsetenv("BLASTER");
    }
};

TEST_F(Fm, PortFromBlaster) {
    struct Case {
        const char* text;
        int found;
        int port;
    } cases[] = {
        {"A220 I5 D1 T4", 1, 0x220},
        {"A240 I7 D1 H5 P330 T6", 1, 0x240},
        {"T6 A260", 1, 0x260},  // last, no space after it
        {"t6 a388", 1, 0x388},  // either case
        {"A2E0 I5", 1, 0x2e0},  // hexadecimal digits above 9
        {"A", 1, 0},
        {"I5 D1 T4", 0, -1},  // no A: FM not used
        {"", 0, -1},
        {"A22x0 I5", 1, 0x22},      // a stray character ends the number
        {"A123456789", 1, 0x6789},  // ports are 16-bit
    };
    for (const Case& c : cases) {
        int port = -1;
        EXPECT_EQ(fm_port_from_blaster(c.text, &port), c.found) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
    EXPECT_EQ(fm_port_from_blaster(nullptr, nullptr), 0);
}

// One register write as port operations.
std::vector<FmPortOp> write_ops(int select, int reg, int value) {
    std::vector<FmPortOp> ops;
    ops.push_back({uint16_t(select), uint8_t(reg), 0});
    for (int i = 0; i < 4; ++i) ops.push_back({0x61, 0, 1});
    ops.push_back({uint16_t(select + 1), uint8_t(value), 0});
    for (int i = 0; i < 7; ++i) ops.push_back({0x61, 0, 1});
    return ops;
}

void expect_ops(int from, const std::vector<FmPortOp>& want) {
    ASSERT_LE(from + int(want.size()), fm_state.op_count);
    for (size_t i = 0; i < want.size(); ++i) {
        const FmPortOp& got = fm_state.ops[from + i];
        ASSERT_EQ(got.port, want[i].port) << from + i;
        ASSERT_EQ(got.value, want[i].value) << from + i;
        ASSERT_EQ(got.is_read, want[i].is_read) << from + i;
    }
}

TEST_F(Fm, InitAndShutdownWriteInOrder) {
    int disabled = 0;
    ASSERT_EQ(fm_open_with("A220 I5 D1 T4", &disabled), 1);
    EXPECT_EQ(disabled, 0);
    ASSERT_EQ(fm_state.op_count, 2 * 13);
    // Second bank: OPL3 mode, then the four-operator pairs.
    std::vector<FmPortOp> want = write_ops(0x222, 0x05, 0x01);
    auto more = write_ops(0x222, 0x04, 0x3f);
    want.insert(want.end(), more.begin(), more.end());
    expect_ops(0, want);

    fm_shutdown();
    ASSERT_EQ(fm_state.op_count, 26 + 512 * 13);
    // Bank one: 00h, then FFh down to 01h; then the same in bank two.
    want.clear();
    for (int bank = 0; bank < 2; ++bank) {
        const int select = 0x220 + 2 * bank;
        auto w = write_ops(select, 0x00, 0);
        want.insert(want.end(), w.begin(), w.end());
        for (int r = 0xff; r >= 1; --r) {
            w = write_ops(select, r, 0);
            want.insert(want.end(), w.begin(), w.end());
        }
    }
    expect_ops(26, want);
    EXPECT_EQ(fm_state.ops_dropped, 0);

    // A second shutdown has nothing left to silence.
    fm_shutdown();
    EXPECT_EQ(fm_state.op_count, 26 + 512 * 13);
}

TEST_F(Fm, MissingBlasterSaysSoAndDisablesFm) {
    int disabled = 0;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(fm_open(&disabled), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "\nBLASTER variable not found, disabling fm sound!\n");
    EXPECT_EQ(disabled, 1);
    EXPECT_EQ(fm_state.op_count, 0);

    // No A in the value: not used, but not disabled either, and quiet.
    disabled = 0;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(fm_open_with("I5 D1", &disabled), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(disabled, 0);
    EXPECT_FALSE(fm_state.in_use);
}

// A device for opening the mixer without output.
int ok_open(int) { return 0; }
void no_write(const int16_t*, int) {}
int ok_close() { return 0; }
const AudioDevice kQuiet = {"quiet", nullptr, ok_open, nullptr, no_write, ok_close};

TEST_F(Fm, NoFmAndNoSoundLeaveThePortsAlone) {
    setenv("BLASTER", "A220 I5 D1 T4", 1);
    audio_register_live_device(&kQuiet);
    FILE* out = std::tmpfile();
    audio_state.console_out = out;
    Args a({});

    int fm_disabled = 1;  // "-nofm"
    ASSERT_EQ(audio_open_from_options(AUDIO_DEVICE_LIVE, a.argc(), a.argv(), &fm_disabled), 0);
    audio_close();
    EXPECT_EQ(fm_state.op_count, 0);

    fm_disabled = 0;  // "-soundcard 0"
    ASSERT_EQ(audio_open_from_options(AUDIO_DEVICE_SILENCE, a.argc(), a.argv(), &fm_disabled), 0);
    audio_close();
    EXPECT_EQ(fm_state.op_count, 0);

    // Sound on, FM allowed: set up at open, silenced at close.
    ASSERT_EQ(audio_open_from_options(AUDIO_DEVICE_LIVE, a.argc(), a.argv(), &fm_disabled), 0);
    EXPECT_EQ(fm_state.op_count, 26);
    audio_close();
    EXPECT_EQ(fm_state.op_count, 26 + 512 * 13);
    audio_state.console_out = nullptr;
    std::fclose(out);
}

}  // namespace
