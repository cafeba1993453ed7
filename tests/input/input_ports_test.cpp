// The per-frame port rebuild: defaults, sticks, impulses, flip-flops,
// blanking, analog inputs and the default controls.
#include <cstring>

#include "base/log.h"
#include "drivers/pacman/games.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "port_fixture.h"

namespace {

// Runs InputPort tables through ports_rebuild and checks the bytes that the port readers return. A
// test installs a table with use(), sets the held codes in FakeDevices and steps with frame(),
// where one call is one emulated frame, so impulses and flip-flops advance with it. A held control
// inverts its bit from the entry's default, which is why expected values read as the default with
// bits flipped. The lookup test needs no rebuild and calls the label, key and joystick lookups
// directly, while the platform test swaps the fakes for the headless backend.
constexpr int K_UP = 72, K_DOWN = 80, K_LEFT = 75, K_RIGHT = 77;
// These are PC keyboard scan codes, the same numbering as the bare codes further down, such as 19
// for R.
constexpr int K_F1 = 59, K_F2 = 60, K_CTRL = 29, K_COIN1 = 4, K_START1 = 2;

TEST_F(PortTest, EmptyOrMalformedTableReadsZeroEverywhere) {
    use(pacman_input_ports);
    // Fills port 0 with ones first, so the zeros expected below show that a rebuild clears old
    // values and does not just leave fresh memory alone.
    ASSERT_EQ(frame(0), 0xff);

    use({list_end()});
    ports_rebuild();
    for (int n = 0; n < PORT_COUNT; ++n) EXPECT_EQ(port_read_value(n), 0) << n;
    // A table holding only the end marker is valid and logs nothing, unlike the next one, whose
    // first entry belongs to no port.
    EXPECT_EQ(log_text(), "");

    use({entry(0x01, 0x01, IPK_COIN1), list_end()});
    ports_rebuild();
    for (int n = 0; n < PORT_COUNT; ++n) EXPECT_EQ(port_read_value(n), 0) << n;
    EXPECT_EQ(log_text(), "Error in InputPort definition: expecting PORT_START\n");

    // Reads just outside the port range give 0 instead of touching memory beside the port array.
    EXPECT_EQ(port_read_value(-1), 0);
    EXPECT_EQ(port_read_value(8), 0);
}

TEST_F(PortTest, PacManFamilyDefaults) {
    struct Case {
        const char* name;
        const InputPort* table;
        bool cheats;
    } cases[] = {
        {"pacman", pacman_input_ports, false},
        {"pacman -cheat", pacman_input_ports, true},
        {"piranha", piranha_input_ports, false},
    };
    // Cheats on or off must give the same bytes while nothing is held, because the cheat entries
    // then contribute their defaults either way.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use(c.table, c.cheats);
        ports_rebuild();
        EXPECT_EQ(port_handler_0(0), 0xff);
        EXPECT_EQ(port_handler_1(0), 0xff);
        EXPECT_EQ(port_handler_2(0), 0xc9);  // 1 coin/1 credit, 3 lives, 10000, normal, normal
        EXPECT_EQ(port_handler_3(0), 0x00);
        for (int n = 4; n < PORT_COUNT; ++n) EXPECT_EQ(port_read_value(n), 0);
    }
}

TEST_F(PortTest, DipSwitchSettingEntersThePortAtTheNextUpdate) {
    use(pacman_input_ports);
    for (InputPort& e : work)
        if ((e.kind & IPK_KIND_MASK) == IPK_DIP_NAME && e.label && !std::strcmp(e.label, "Lives"))
            e.base_value = 0x0c;  // 5 lives
    // Only the lives field moves, from 0x08 to 0x0c, so the default 0xc9 becomes 0xcd.
    EXPECT_EQ(frame(2), 0xcd);
    // Piranha's bit 7 is not a switch; it reads 1 even with the other
    // switches at 0.
    use(piranha_input_ports);
    for (InputPort& e : work)
        if ((e.kind & IPK_KIND_MASK) == IPK_DIP_NAME) e.base_value = 0;
    // With each switch at 0, the 0x80 that is left can come only from the entry that is not a
    // switch.
    EXPECT_EQ(frame(2), 0x80);
}

TEST_F(PortTest, CheatOnlyAndInertEntries) {
    // IN1's joystick bits are inert: they read 1 whatever is held.
    use(pacman_input_ports);
    // The cheat keys F1 and Ctrl are held along with the arrows, so the same frame also serves the
    // checks on ports 0 and 3.
    FakeDevices::keys = {K_UP, K_DOWN, K_LEFT, K_RIGHT, K_F1, K_CTRL};
    FakeDevices::joys = {1, 2, 3, 4, 5};
    EXPECT_EQ(frame(1) & 0x0f, 0x0f);
    // Without -cheat the rack test and speed-up switches ignore their keys.
    EXPECT_EQ(port_read_value(0) & 0x10, 0x10);
    EXPECT_EQ(port_read_value(3), 0x00);

    use(pacman_input_ports, true);
    FakeDevices::joys.clear();
    FakeDevices::keys = {K_F1};
    // The rack test bit is 0x10, and holding its key inverts the default 1: 0xff becomes 0xef.
    EXPECT_EQ(frame(0), 0xef);  // held: inverted
    FakeDevices::keys = {K_CTRL};
    EXPECT_EQ(frame(0), 0xff);  // released: the setting again
    // This bit defaults to 0, so being held turns it to 1. Active means the opposite of the
    // default, not always 0.
    EXPECT_EQ(port_read_value(3), 0x01);
    FakeDevices::keys.clear();
    FakeDevices::joys = {5};  // first joystick button also drives the speed-up
    EXPECT_EQ(frame(3), 0x01);
}

// A direction blocks its opposite, or any other direction on a four-way stick, and table order
// decides the winner, not the order of pressing. Each player's stick is tracked apart. The unused
// bits need an entry of their own to read 1, since bits without an owner read 0.
TEST_F(PortTest, StickDirections) {
    // A plain two-player panel: player 1 up/down/left/right on bits 0-3, then
    // player 2 up on bit 4 (key R by default); bits 5-7 unused.
    const std::vector<InputPort> plain = {
        port_start(),
        entry(0x01, 0xff, IPK_JOY_UP),
        entry(0x02, 0xff, IPK_JOY_DOWN),
        entry(0x04, 0xff, IPK_JOY_LEFT),
        entry(0x08, 0xff, IPK_JOY_RIGHT),
        entry(0x10, 0xff, IPK_JOY_UP | IPK_PLAYER2),
        entry(0xe0, 0xff, IPK_OTHER, -2, -2),
        list_end(),
    };
    // The expected byte is 0xff less the bits of the winning directions. Up and right on the plain
    // panel clear 0x01 and 0x08, giving 0xf6. On the four-way stick, right (0x04) is listed before
    // down (0x08), so holding both gives 0xfb.
    struct Case {
        const char* name;
        bool pacman;  // else the plain panel
        std::set<int> keys, joys;
        int expect;
    } cases[] = {
        {"four-way up", true, {K_UP}, {}, 0xfe},
        {"four-way up+right: first listed wins", true, {K_UP, K_RIGHT}, {}, 0xfe},
        {"four-way right+down", true, {K_RIGHT, K_DOWN}, {}, 0xfb},
        {"four-way left+right", true, {K_LEFT, K_RIGHT}, {}, 0xfd},
        {"four-way joystick down", true, {}, {4}, 0xf7},
        {"four-way joystick left + key down", true, {K_DOWN}, {1}, 0xfd},
        {"up+down: first listed wins", false, {K_DOWN, K_UP}, {}, 0xfe},
        {"left+right: first listed wins", false, {K_RIGHT, K_LEFT}, {}, 0xfb},
        {"up+right both apply", false, {K_UP, K_RIGHT}, {}, 0xf6},
        {"player 2 has a stick of its own", false, {K_UP, 19}, {}, 0xee},
        {"player 2 reads no joystick", false, {}, {3}, 0xfe},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.pacman)
            use(pacman_input_ports);
        else
            use(plain);
        FakeDevices::keys = c.keys;
        FakeDevices::joys = c.joys;
        EXPECT_EQ(frame(0), c.expect);
        // The flags last one update only.
        FakeDevices::keys.clear();
        // Releasing everything must bring all bits back in the very next frame; a direction
        // remembered from the last update would still block its rivals.
        FakeDevices::joys.clear();
        EXPECT_EQ(frame(0), 0xff);
    }
}

TEST_F(PortTest, ImpulseCoinLastsItsLengthHoweverLongHeld) {
    // The last argument is the pulse length, here 2 frames. The entry owns only bit 0x20, so the
    // port reads 0x20 at rest and 0 during the pulse.
    use({port_start(), entry(0x20, 0xff, IPK_COIN1 | IPF_IMPULSE, IP_KEY_DEFAULT, IP_JOY_DEFAULT, 2),
         list_end()});
    std::string seen;
    // Appends one character per frame, '#' while the coin bit is low and '.' while it is high, so
    // timing can be compared as a string.
    auto run = [&](bool held, int frames) {
        for (int i = 0; i < frames; ++i) {
            FakeDevices::keys.clear();
            if (held) FakeDevices::keys.insert(K_COIN1);
            seen += (frame(0) & 0x20) ? '.' : '#';
        }
    };
    // Ten held frames give two active ones and then nothing. A new pulse needs the key to be let
    // go first, which the two released frames provide.
    run(true, 10);
    run(false, 2);
    run(true, 3);
    EXPECT_EQ(seen,
              "##........"
              ".."
              "##.");

    // A tap shorter than the pulse still gives the whole pulse, and a press
    // during the pulse is not a new one.
    seen.clear();
    run(false, 1);
    run(true, 1);
    // The key is up for just this frame, while the pulse is in its second frame, so the press that
    // follows does not start another pulse.
    run(false, 1);
    run(true, 3);
    EXPECT_EQ(seen,
              "."
              "#"
              "#"
              "...");
    EXPECT_EQ(log_text(), "");
}

TEST_F(PortTest, ImpulseOfLengthZeroNeverFiresAndIsLogged) {
    // The length is left out and so takes entry()'s default of 0.
    use({port_start(), entry(0x20, 0xff, IPK_COIN1 | IPF_IMPULSE), list_end()});
    FakeDevices::keys = {K_COIN1};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(frame(0), 0x20);
    FakeDevices::keys.clear();
    frame(0);
    // Logged once a frame; the log folds the repeats of a line.
    const std::string line = "error in input port definition: IPF_IMPULSE with length = 0\n";
    EXPECT_EQ(log_text(), line);
    // Two repeats on top of the first line account for the three held frames. The fourth frame,
    // with the key up, adds none.
    EXPECT_EQ(log_state.repeats, 2);
}

TEST_F(PortTest, FlipFlopServiceSwitchChangesItsSettingOncePerPress) {
    use(pacman_input_ports);
    InputPort* service = nullptr;
    // The pointer found here leads into the working copy, so it stays good only until use() is
    // called again and replaces that vector.
    for (InputPort& e : work)
        if (e.label && e.label != IP_NAME_DEFAULT && !std::strcmp(e.label, "Service Mode")) service = &e;
    ASSERT_NE(service, nullptr);

    std::string seen;
    auto run = [&](bool held, int frames) {
        for (int i = 0; i < frames; ++i) {
            FakeDevices::keys.clear();
            if (held) FakeDevices::keys.insert(K_F2);
            seen += (frame(1) & 0x10) ? 'o' : 'S';
        }
    };
    run(true, 3);
    // The toggle is stored in the entry's base_value itself, which is how it outlives the key
    // press and can later be saved as a setting.
    EXPECT_EQ(service->base_value, 0x00);
    run(false, 2);
    run(true, 2);
    run(false, 1);
    // The change comes on the first frame of a press. Holding does not toggle again and releasing
    // keeps the setting: on through the release, then off with the second press.
    EXPECT_EQ(seen,
              "SSS"
              "SS"
              "oo"
              "o");
    EXPECT_EQ(service->base_value, 0x10);
    // Only the working copy changes.
    EXPECT_EQ(pacman_input_ports[service - work.data()].base_value, 0x10);
}

TEST_F(PortTest, BlankingBitReadsActiveDuringTheFirstTwelfthOfTheFrame) {
    use({port_start(), entry(0x80, 0x80, IPK_BLANKING), entry(0x01, 0xff, IPK_START1), list_end()});
    // Multiplying before dividing keeps the precision: 563200 / 12 truncates to 46933. That value
    // itself still counts as early; one cycle less is late.
    const int twelfth = 51200 * 11 / 12;  // 46933 cycles left

    // Read early, then late, then early again: active, then default for good.
    ports_rebuild();
    FakeDevices::cycles_left = 51200;
    EXPECT_EQ(port_read_value(0), 0x01);
    FakeDevices::cycles_left = twelfth;
    EXPECT_EQ(port_read_value(0), 0x01);
    FakeDevices::cycles_left = twelfth - 1;
    // This late read does more than return 0x81. It settles the bit for the rest of the frame, so
    // the order of reads matters.
    EXPECT_EQ(port_read_value(0), 0x81);
    FakeDevices::cycles_left = 51200;
    EXPECT_EQ(port_read_value(0), 0x81);

    // Read only late: the default at once; the other bits are untouched.
    FakeDevices::keys = {K_START1};
    ports_rebuild();
    FakeDevices::cycles_left = 1000;
    // Start is held, which clears bit 0, and the blanking bit has its default 1, giving 0x80.
    EXPECT_EQ(port_read_value(0), 0x80);
}

TEST_F(PortTest, AnalogInputs) {
    // The last number is a sensitivity in percent. Movements add up in a position kept per entry,
    // and the port shows the scaled position cut to the entry's bits, with negatives in two's
    // complement.
    use({port_start(), entry(0xff, 0x00, IPK_TRACKBALL_X, -2, -2, 50), port_start(),
         entry(0xff, 0x00, IPK_TRACKBALL_Y | IPF_INVERT, -2, -2, 100), port_start(),
         entry(0x0f, 0x00, IPK_DIAL, -2, -2, 100), list_end()});
    // Axis 1 is horizontal and axis 2 vertical. One call is one frame, so the positions carry over
    // from step to step.
    auto step = [&](int dx, int dy, std::set<int> keys) {
        FakeDevices::trackball[1] = dx;
        FakeDevices::trackball[2] = dy;
        FakeDevices::keys = std::move(keys);
        ports_rebuild();
    };
    step(10, 7, {});
    EXPECT_EQ(port_read_value(0), 5);          // 10 x 50%
    EXPECT_EQ(port_read_value(1), 0xf9);       // -7
    EXPECT_EQ(port_read_value(2), 10 & 0x0f);  // the dial follows the horizontal axis
    step(-30, 0, {});
    EXPECT_EQ(port_read_value(0), 0xf6);  // position -20, -10
    step(0, 0, {K_RIGHT, K_UP});
    // A held arrow moves the position by 4 before scaling: -20 + 4 = -16, and half of that is -8,
    // or 0xf8.
    EXPECT_EQ(port_read_value(0), 0xf8);  // -16 -> -8
    EXPECT_EQ(port_read_value(1), 0xf5);  // 7 + 4 = 11, inverted
    // No pointing device: only keys move the position.
    step(TRACKBALL_NONE, TRACKBALL_NONE, {K_DOWN, 44});
    EXPECT_EQ(port_read_value(1), 0xf9);  // 11 - 4 = 7
    // The dial ignored the right arrow in the step before and stayed at -20. Key 44 is its own
    // control and takes it to -24, whose low four bits are 8.
    EXPECT_EQ(port_read_value(2), (-20 - 4) & 0x0f);
    // Recentring happens once per entry and rebuild, even in the last step where the axis reads
    // TRACKBALL_NONE: 2 entries x 4 frames = 8.
    EXPECT_EQ(FakeDevices::recentred_x, 8);  // trackball X and dial, four frames
    EXPECT_EQ(FakeDevices::recentred_y, 4);
}

TEST_F(PortTest, DefaultControlsLookup) {
    // A row is found by kind and player together, and flags such as IPF_FOURWAY do not affect the
    // match. When no row fits, the label is null and both codes are -2.
    struct Case {
        InputPort e;
        const char* name;
        int key, joy;
    } cases[] = {
        {entry(1, 1, IPK_JOY_UP | IPK_PLAYER2), "2 Up", 19, 0},
        {entry(1, 1, IPK_JOY_DOWN | IPK_PLAYER2), "2 Down", 33, 0},
        {entry(1, 1, IPK_JOY_LEFT | IPK_PLAYER2), "2 Left", 32, 0},
        {entry(1, 1, IPK_JOY_RIGHT | IPK_PLAYER2 | IPF_FOURWAY), "2 Right", 34, 0},
        {entry(1, 1, IPK_JOY_LEFT), "Left", 75, 1},
        {entry(1, 1, IPK_LSTICK_DOWN), "Left/Down", 32, 4},
        {entry(1, 1, IPK_BUTTON4 | IPK_PLAYER4), "4 Button 4", 0, 0},
        {entry(1, 1, IPK_COIN2), "Coin B", 5, -2},
        {entry(1, 1, IPK_START2), "2 Players Start", 3, -2},
        {entry(1, 1, IPK_OTHER), "UNKNOWN", -2, -2},
        {entry(1, 1, 20), nullptr, -2, -2},  // a kind without a row
        {entry(1, 1, IPK_COIN1 | IPK_PLAYER2), nullptr, -2, -2},
        {entry(1, 1, IPF_INERT), nullptr, -2, -2},
        {entry(1, 1, IPK_COIN1, 59, 9), "Coin A", 59, 9},  // own codes win
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(none)");
        const char* name = port_label_of(c.e);
        if (c.name)
            EXPECT_STREQ(name, c.name);
        else
            EXPECT_EQ(name, nullptr);
        // Label, key and joystick are resolved separately: the last case keeps the default name
        // "Coin A" while its own codes 59 and 9 are returned.
        EXPECT_EQ(port_key_of(c.e), c.key);
        EXPECT_EQ(port_joy_of(c.e), c.joy);
    }
    InputPort labelled = entry(1, 1, IPK_JOY_UP);
    labelled.label = "Climb";
    EXPECT_STREQ(port_label_of(labelled), "Climb");
}

TEST_F(PortTest, ControlsWithoutAUsableCodeStayAtTheirDefault) {
    // None codes, a kind without a default, and codes outside the keyboard's
    // range (as a damaged settings file might hold) are never active.
    use({port_start(), entry(0x01, 0xff, IPK_BUTTON1, 0, 0), entry(0x02, 0xff, IPK_BUTTON2, -2, -2),
         entry(0x04, 0xff, 21), entry(0x08, 0xff, IPK_BUTTON3, 100000, -2),
         entry(0x10, 0xff, IPK_BUTTON4, -7, 99), list_end()});
    // The odd codes are put in the held sets on purpose. The fake devices would report them as
    // pressed, so a bit can stay 1 only if the port code refuses them itself.
    FakeDevices::keys = {0, -2, -7, 100000, 29, 56, 57, 42};
    FakeDevices::joys = {0, -2, 99, 5, 6, 7, 8};
    EXPECT_EQ(frame(0), 0x1f);  // bits no entry owns read 0
}

TEST_F(PortTest, LargeTablesKeepStateForEveryEntry) {
    std::vector<InputPort> big = {port_start()};
    // The fillers own no bits and have no controls. They only push the coin entry to index 1502,
    // where its pulse countdown still needs a place of its own.
    for (int i = 0; i < 1500; ++i) big.push_back(entry(0, 0, IPK_OTHER, -2, -2));
    big.push_back(port_start());
    big.push_back(entry(0x01, 0x01, IPK_COIN1 | IPF_IMPULSE, IP_KEY_DEFAULT, -2, 3));
    big.push_back(list_end());
    use(big);
    FakeDevices::keys = {K_COIN1};
    std::string seen;
    for (int i = 0; i < 5; ++i) seen += (frame(1) & 1) ? '.' : '#';
    EXPECT_EQ(seen, "###..");
}

TEST_F(PortTest, EntriesAfterTheEighthPortAreIgnored) {
    std::vector<InputPort> t;
    for (int p = 0; p < 9; ++p) {
        t.push_back(port_start());
        // Ports get the distinct values 0x10 to 0x18, so a ninth port that wrapped round onto an
        // earlier one would show up as 0x18 there.
        t.push_back(entry(0xff, static_cast<uint8_t>(0x10 + p), IPK_OTHER, -2, -2));
    }
    t.push_back(list_end());
    use(t);
    ports_rebuild();
    for (int p = 0; p < PORT_COUNT; ++p) EXPECT_EQ(port_read_value(p), 0x10 + p);
}

TEST_F(PortTest, PlatformDevicesDriveThePortsByDefault) {
    ports_use_devices(nullptr);
    // The backend is global and the fixture's TearDown does not restore it, so the test keeps the
    // old one and puts it back at the end.
    const PlatformBackend* before = platform_backend();
    platform_set_backend(&headless_backend);
    headless_state_reset();
    headless_state.held[K_UP] = true;
    headless_state.held[K_COIN1] = true;
    use(pacman_input_ports);
    // Up clears 0x01 and the coin clears 0x20: 0xff - 0x21 = 0xde.
    EXPECT_EQ(frame(0), 0xde);
    headless_state.held[K_UP] = headless_state.held[K_COIN1] = false;
    EXPECT_EQ(frame(0), 0xff);
    headless_state_reset();
    platform_set_backend(before);
}

}  // namespace
