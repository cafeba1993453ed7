// The tape transport: run-length entries recorded from and played back into
// port-0 reads by game phase, its limits, and the tape files.
#include <sys/stat.h>

#include "base/log.h"
#include "support/full_disk.h"
#include "tape/deck_rig.h"

namespace {

using rig::read_file;
using rig::tape_bytes;
using rig::write_file;

// Drives tape_transport_read directly, with the game state set by hand, so a test decides exactly
// how many reads fall in each phase and can compare them with the entries in the buffer.
class Transport : public rig::DeckRig {
protected:
    // Puts the deck in `mode` with a started tape, as at a level's READY.
    void run_tape(int mode) {
        tape_deck.mode = mode;
        tape_deck.tape_running = 1;
        tape_start();
    }
    // `n` port-0 reads in `state` with the joystick nibble `nibble`; the
    // nibble of the last value the game got.
    int feed(int state, int n, int nibble) {
        tape_deck.game_state = state;
        // Needs n of at least 1: with no read at all v stays 0 and the check of the upper bits
        // fails.
        int v = 0;
        for (int i = 0; i < n; ++i) v = tape_transport_read(0xf0 | nibble);
        EXPECT_EQ(v & 0xf0, 0xf0) << "only the joystick bits may change";
        return v & 0x0f;
    }
    // Each entry has the joystick nibble in its top 4 bits and a count of reads in the lower 12,
    // so 0xD003 is left with count 3.
    const uint16_t* entries() const { return tape_transport.tape_buffer; }
};

// The joystick is active low: a cleared bit is a pressed direction. Left is 1101, and 0xf has
// nothing pressed.
constexpr int LEFT = 0xd, UP = 0xe, RIGHT = 0xb, NONE = 0xf;

TEST_F(Transport, LeftThenUpThenADeathSavesTheRunLengthBody) {
    run_tape(DECK_RECORD);
    // Reads in READY set the direction but are not counted. The 3 reads of play then bring 0xD000
    // to 0xD003. The first Up read opens 0xE000 and the other four count it to 0xE004.
    feed(GS_READY, 7, LEFT);
    feed(GS_PLAY, 3, LEFT);
    feed(GS_PLAY, 5, UP);
    feed(GS_DIE, 4, NONE);  // only the first read of the state advances
    EXPECT_EQ(entries()[0], 0xD003);
    EXPECT_EQ(entries()[1], 0xE004);
    // The death opens an entry with the last direction of play and count 0; the centred joystick
    // read during GS_DIE is not stored.
    EXPECT_EQ(entries()[2], 0xE000);
    EXPECT_EQ(tape_transport.cursor, 2);

    ASSERT_EQ(tape_save(1), 1);
    // The header is 13 bytes: magic word, two version digits, three zero bytes and the DIP byte.
    // Entries follow with the high byte first, up to and including the one just opened, and no end
    // marker is written after them.
    const std::vector<uint8_t> want = {
        'M',  'A',  'Z',  'E',  'R',  'E', 'C', '0', '2', 0, 0, 0, rig::DIP_NORMAL,
        0xD0, 0x03, 0xE0, 0x04, 0xE0, 0x00};
    EXPECT_EQ(read_file("pacman.T01"), want);
    EXPECT_FALSE(tape_deck.stop_requested);
}

TEST_F(Transport, AnUnchangedJoystickIsOneEntryPerLife) {
    run_tape(DECK_RECORD);
    feed(GS_READY, 3, RIGHT);
    feed(GS_PLAY, 100, RIGHT);
    EXPECT_EQ(entries()[0], 0xB000 | 100);
    feed(GS_WIN, 1, NONE);
    EXPECT_EQ(entries()[1], 0xB000);
    // The next life (or level) starts over in READY with the entry it opened.
    feed(GS_READY, 1, UP);
    // READY replaces the direction of the entry that the win opened instead of opening another, so
    // 0xB000 becomes 0xE000. Clearing advance_done lets the next death or win advance again.
    EXPECT_EQ(entries()[1], 0xE000);
    EXPECT_EQ(tape_transport.advance_done, 0);
}

// A recording played back gives the game the recorded joystick read for read,
// across a death, whatever the live joystick does.
TEST_F(Transport, PlaybackReproducesARecording) {
    struct Step {
        int state, reads, nibble;
    };
    const Step script[] = {{GS_READY, 5, LEFT}, {GS_PLAY, 4, LEFT}, {GS_PLAY, 6, UP}, {GS_PLAY, 1, RIGHT},
                           {GS_DIE, 3, NONE},   {GS_READY, 4, UP},  {GS_PLAY, 9, UP}, {GS_PLAY, 2, LEFT}};
    // This script records as 0xD004, 0xE005, 0xB000, 0xE009, 0xD001. The death's 0xB000 is turned
    // into Up by the READY after it.
    run_tape(DECK_RECORD);
    for (const Step& s : script) feed(s.state, s.reads, s.nibble);
    ASSERT_EQ(tape_save(3), 1);

    tape_transport_state_reset();
    ASSERT_EQ(tape_load(3), 1);
    run_tape(DECK_PLAYBACK);
    for (const Step& s : script) {
        tape_deck.game_state = s.state;
        for (int i = 0; i < s.reads; ++i) {
            // The live joystick is held centred, so a direction coming back can only be from the
            // tape.
            const int got = tape_transport_read(0xf0 | NONE) & 0x0f;
            // Reads during GS_DIE are not compared, since the recording keeps no joystick for
            // them. Of each READY only the last read is checked.
            if (s.state == GS_PLAY || (s.state == GS_READY && i == s.reads - 1)) {
                EXPECT_EQ(got, s.nibble) << "state " << s.state << " read " << i;
            }
        }
    }
    EXPECT_FALSE(tape_deck.stop_requested);
    // The recording ends here: the next read of play reaches the end marker.
    EXPECT_EQ(feed(GS_PLAY, 1, NONE), NONE);
    EXPECT_TRUE(tape_deck.stop_requested);
}

TEST_F(Transport, AHeaderOnlyTapeLeavesTheLiveJoystickAndStopsAtPlay) {
    write_file("pacman.T01", tape_bytes("02", rig::DIP_NORMAL, {}));
    ASSERT_EQ(read_file("pacman.T01").size(), 13u);
    ASSERT_EQ(tape_load(1), 1);
    // With no entries the buffer begins with the end marker. READY tolerates it; the first read of
    // play asks for the stop.
    EXPECT_EQ(entries()[0], 0);
    run_tape(DECK_PLAYBACK);
    EXPECT_EQ(feed(GS_READY, 3, LEFT), LEFT);
    EXPECT_FALSE(tape_deck.stop_requested);
    EXPECT_EQ(feed(GS_PLAY, 1, UP), UP);
    EXPECT_TRUE(tape_deck.stop_requested);
    EXPECT_EQ(feed(GS_PLAY, 5, RIGHT), RIGHT);  // left alone until the deck stops
    feed(GS_DIE, 1, NONE);
    EXPECT_EQ(tape_transport.cursor, 0);  // never past the end marker
}

TEST_F(Transport, AVersionOneTapeHasNoDipByteAndIsLegacy) {
    // The switches are set to differ from the normal ones, so a version 1 tape wrongly compared
    // with them would show up as blits.
    set_ports(0xff, 0xff, rig::DIP_HARD);  // a v2 check would bring up the alert
    write_file("pacman.T02", tape_bytes("01", -1, {0xD002, 0xE001}));
    ASSERT_EQ(tape_load(2), 1);
    EXPECT_EQ(tape_deck.legacy_tape, 1);
    EXPECT_EQ(entries()[0], 0xD002);
    EXPECT_EQ(entries()[1], 0xE001);
    EXPECT_EQ(entries()[2], 0);
    EXPECT_EQ(fake::state.blits, 0) << "no alert for a version-1 tape";
}

TEST_F(Transport, ALongTapeLoadsItsFirst2047Entries) {
    std::vector<uint16_t> many(3000);
    for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<uint16_t>(0x1000 | (i & 0xfff));
    std::vector<uint8_t> bytes = tape_bytes("02", rig::DIP_NORMAL, many);
    bytes.push_back(0x77);  // a trailing odd byte is ignored
    write_file("pacman.T01", bytes);
    ASSERT_EQ(tape_load(1), 1);
    for (int i = 0; i < 2047; ++i) ASSERT_EQ(entries()[i], many[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(entries()[2047], 0);

    // A one-entry tape with an odd byte behind it: the end marker follows
    // the entry, the odd byte is no half entry.
    write_file("pacman.T01",
               {'M', 'A', 'Z', 'E', 'R', 'E', 'C', '0', '2', 0, 0, 0, rig::DIP_NORMAL, 0xD0, 0x05, 0x77});
    ASSERT_EQ(tape_load(1), 1);
    EXPECT_EQ(entries()[0], 0xD005);
    EXPECT_EQ(entries()[1], 0);
}

// The run count has twelve bits: one entry holds up to 4095 reads of play.
TEST_F(Transport, ALongRunPlaysAllItsReadsInItsDirection) {
    write_file("pacman.T01", tape_bytes("02", rig::DIP_NORMAL, {0xD000 | 3000, 0xE001}));
    ASSERT_EQ(tape_load(1), 1);
    run_tape(DECK_PLAYBACK);
    EXPECT_EQ(feed(GS_READY, 1, NONE), LEFT);
    for (int i = 1; i <= 3000; ++i) ASSERT_EQ(feed(GS_PLAY, 1, NONE), LEFT) << "read " << i;
    EXPECT_EQ(feed(GS_PLAY, 1, NONE), UP);
    EXPECT_FALSE(tape_deck.stop_requested);
}

TEST_F(Transport, ForeignAndBrokenFilesAreRefused) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> wrong_magic = tape_bytes("02", rig::DIP_NORMAL, {0xD001});
    wrong_magic[0] = 'N';
    const Case cases[] = {
        {"version 03", tape_bytes("03", rig::DIP_NORMAL, {0xD001})},
        {"version 10", tape_bytes("10", rig::DIP_NORMAL, {0xD001})},
        {"not a number", tape_bytes("xx", rig::DIP_NORMAL, {0xD001})},
        {"wrong magic word", wrong_magic},
        {"short header", {'M', 'A', 'Z', 'E', 'R', 'E', 'C', '0', '2'}},
        {"version 2 without its DIP byte", tape_bytes("02", -1, {})},
        {"empty file", {}},
    };
    for (const Case& c : cases) {
        tape_deck.legacy_tape = 0;
        // Something is left in the buffer before each load, so the zero expected below proves that
        // a refused file also clears the old tape.
        tape_transport.tape_buffer[0] = 0x1234;
        write_file("pacman.T01", c.bytes);
        EXPECT_EQ(tape_load(1), 0) << c.what;
        EXPECT_EQ(entries()[0], 0) << c.what;
        EXPECT_EQ(tape_deck.legacy_tape, 0) << c.what;
    }
    std::remove("pacman.T01");
    EXPECT_EQ(tape_load(1), 0) << "missing file";
}

TEST_F(Transport, ANibbleZeroInReadyLeavesTheLiveJoystick) {
    // The entry has nibble 0 but count 5, so it is not the end marker 0x0000.
    write_file("pacman.T01", tape_bytes("02", rig::DIP_NORMAL, {0x0005, 0xB003}));
    ASSERT_EQ(tape_load(1), 1);
    run_tape(DECK_PLAYBACK);
    // Differs from the LEFT fed next, so a transport that stored the live direction would be
    // caught.
    tape_transport.last_direction = UP;
    EXPECT_EQ(feed(GS_READY, 2, LEFT), LEFT);
    EXPECT_EQ(tape_transport.last_direction, UP);
    EXPECT_FALSE(tape_deck.stop_requested);
}

// All four directions held for one read is the entry 0x0000: the end marker.
TEST_F(Transport, AnEntryEqualToTheEndMarkerEndsTheTape) {
    run_tape(DECK_RECORD);
    feed(GS_READY, 1, LEFT);
    feed(GS_PLAY, 2, LEFT);
    // A change of direction opens an entry with count 0, and with all four bits low that entry is
    // 0x0000. The Up reads after it are recorded too, but saving stops at the first zero entry and
    // only 0xD002 reaches the file.
    feed(GS_PLAY, 1, 0x0);
    feed(GS_PLAY, 3, UP);
    EXPECT_EQ(entries()[1], 0x0000);
    ASSERT_EQ(tape_save(1), 1);
    const std::vector<uint8_t> file = read_file("pacman.T01");
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 13, file.end()), (std::vector<uint8_t>{0xD0, 0x02}));

    // Played back from a file that holds it, it ends the tape there.
    write_file("pacman.T01", tape_bytes("02", rig::DIP_NORMAL, {0xD001, 0x0000, 0xE005}));
    ASSERT_EQ(tape_load(1), 1);
    tape_deck.stop_requested = 0;
    run_tape(DECK_PLAYBACK);
    feed(GS_READY, 1, NONE);
    EXPECT_EQ(feed(GS_PLAY, 1, NONE), LEFT);
    EXPECT_FALSE(tape_deck.stop_requested);
    EXPECT_EQ(feed(GS_PLAY, 1, NONE), NONE);
    EXPECT_TRUE(tape_deck.stop_requested);
    // The cursor stays on the marker, and the last read got the live joystick.
    EXPECT_EQ(tape_transport.cursor, 1);
}

TEST_F(Transport, RecordingStopsAtEntry2046AndNeverMovesBeyond) {
    run_tape(DECK_RECORD);
    feed(GS_READY, 1, LEFT);
    // Alternating directions make every read of play open an entry, so read i opens entry i and
    // the loop ends on 2045.
    for (int i = 1; i < 2046; ++i) {
        feed(GS_PLAY, 1, (i & 1) ? UP : LEFT);
        ASSERT_FALSE(tape_deck.stop_requested) << i;
    }
    feed(GS_PLAY, 1, RIGHT);  // opens entry 2046
    EXPECT_EQ(tape_transport.cursor, 2046);
    EXPECT_TRUE(tape_deck.stop_requested);
    feed(GS_PLAY, 1, UP);
    feed(GS_DIE, 1, UP);
    EXPECT_EQ(tape_transport.cursor, 2046);
    ASSERT_EQ(tape_save(1), 1);
    // Entries 0 to 2046 are 2047 entries of 2 bytes, 4107 bytes with the header. Slot 2047 is
    // never recorded into, as it must stay the end marker.
    EXPECT_EQ(read_file("pacman.T01").size(), 13u + 2 * 2047);
    ASSERT_EQ(tape_load(1), 1);
    EXPECT_EQ(entries()[2047], 0);
}

TEST_F(Transport, ADeathAtEntry2045StopsTheRecording) {
    run_tape(DECK_RECORD);
    feed(GS_READY, 1, LEFT);
    for (int i = 1; i <= 2045; ++i) feed(GS_PLAY, 1, (i & 1) ? UP : LEFT);
    ASSERT_EQ(tape_transport.cursor, 2045);
    ASSERT_FALSE(tape_deck.stop_requested);
    // The limit also holds when a death, not a turn, opens entry 2046.
    feed(GS_DIE, 1, NONE);
    EXPECT_EQ(tape_transport.cursor, 2046);
    EXPECT_TRUE(tape_deck.stop_requested);
}

TEST_F(Transport, AJoystickHeldOver4095ReadsStopsTheRecording) {
    run_tape(DECK_RECORD);
    feed(GS_READY, 1, LEFT);
    feed(GS_PLAY, 4095, LEFT);
    EXPECT_EQ(entries()[0], 0xDFFF);
    EXPECT_FALSE(tape_deck.stop_requested);
    // The 12-bit count is full at 0xFFF. One more would carry into the direction, 0xDFFF + 1 =
    // 0xE000, turning left into up, so the recording stops instead.
    feed(GS_PLAY, 1, LEFT);
    EXPECT_TRUE(tape_deck.stop_requested);
    feed(GS_PLAY, 1, UP);  // the entry stays as it was
    EXPECT_EQ(entries()[0], 0xDFFF);
    EXPECT_EQ(tape_transport.cursor, 0);
}

TEST_F(Transport, TheAttractModeStopsATape) {
    for (int mode : {DECK_RECORD, DECK_PLAYBACK}) {
        tape_deck.stop_requested = 0;
        run_tape(mode);
        // GS_START passes without a stop; only GS_DEMO asks for one. In both states and both modes
        // the game gets the live joystick.
        EXPECT_EQ(feed(GS_START, 2, LEFT), LEFT);
        EXPECT_FALSE(tape_deck.stop_requested);
        EXPECT_EQ(feed(GS_DEMO, 1, LEFT), LEFT);
        EXPECT_TRUE(tape_deck.stop_requested);
    }
}

// ------------------------------------------------------------------ saving
class TapeSave : public Transport {
protected:
    FILE* log = nullptr;
    void SetUp() override {
        Transport::SetUp();
        log = std::tmpfile();
        log_file = log;
        log_state = LogState{};  // a new file: nothing of an earlier test's log counts as a repeat
    }
    void TearDown() override {
        log_file = nullptr;
        if (log) std::fclose(log);
        Transport::TearDown();
    }
    std::string log_text() {
        std::fflush(log);
        std::rewind(log);
        std::string s;
        for (int c; (c = std::fgetc(log)) != EOF;) s += static_cast<char>(c);
        return s;
    }
    void record_long_level() {
        run_tape(DECK_RECORD);
        feed(GS_READY, 1, LEFT);
        for (int i = 1; i < 600; ++i) feed(GS_PLAY, 1, (i & 1) ? UP : LEFT);
    }
};

TEST_F(TapeSave, AReplacedTapeIsKeptAsBakOneGenerationDeep) {
    const std::vector<uint8_t> first = tape_bytes("02", rig::DIP_NORMAL, {0xD001, 0xE002});
    write_file("pacman.T01", first);
    write_file("pacman.T01.bak", tape_bytes("02", rig::DIP_NORMAL, {0xB003}));  // the generation before
    record_long_level();
    testing::internal::CaptureStdout();
    ASSERT_EQ(tape_save(1), 1);
    const std::vector<uint8_t> second = read_file("pacman.T01");
    // The same recording saving its level again (a cleared level, then the
    // stop) keeps the tape it replaced, not its own.
    ASSERT_EQ(tape_save(1), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string line = "pacman.T01 replaced; the tape it held is kept as pacman.T01.bak";
    EXPECT_EQ(out, line + "\n");
    EXPECT_EQ(log_text(), "MAZEREC: " + line + "\n");
    EXPECT_EQ(read_file("pacman.T01.bak"), first);
    EXPECT_NE(second, first);

    // A new recording of the level keeps the one before it.
    const std::vector<uint8_t> other = tape_bytes("02", rig::DIP_NORMAL, {0x7004});
    write_file("pacman.T01", other);
    record_long_level();
    testing::internal::CaptureStdout();
    ASSERT_EQ(tape_save(1), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(read_file("pacman.T01.bak"), other);
    EXPECT_EQ(read_file("pacman.T01"), second);
    // A first tape has nothing to keep.
    record_long_level();
    testing::internal::CaptureStdout();
    ASSERT_EQ(tape_save(2), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(rig::fs::exists("pacman.T02.bak"));
}

TEST_F(TapeSave, AFullDiskKeepsTheGoodTapeAndLogs) {
    write_file("pacman.T01", tape_bytes("02", rig::DIP_NORMAL, {0xD001, 0xE002}));
    const std::vector<uint8_t> good = read_file("pacman.T01");
    record_long_level();
    {
        FileSizeLimit full(200);
        EXPECT_EQ(tape_save(1), 0);
    }
    EXPECT_EQ(read_file("pacman.T01"), good);
    EXPECT_EQ(read_file("pacman.T01.bak"), good) << "kept before the new tape was tried";
    EXPECT_EQ(log_text(), "unable to write the tape pacman.T01: File too large\n");
    for (const auto& e : rig::fs::directory_iterator("."))
        EXPECT_TRUE(e.path().filename() == "pacman.T01" || e.path().filename() == "pacman.T01.bak")
            << e.path();
}

TEST_F(TapeSave, AFolderThatIsGoneFailsAndLogs) {
    const rig::fs::path gone = rig::fs::current_path() / "gone";
    rig::fs::create_directory(gone);
    rig::fs::current_path(gone);
    rig::fs::remove(gone);
    record_long_level();
    EXPECT_EQ(tape_save(4), 0);
    EXPECT_NE(log_text().find("unable to write the tape pacman.T04: No such file or directory"),
              std::string::npos);
    rig::fs::current_path(dir);
}

TEST_F(TapeSave, WithoutALogTheFailureIsSaidOnTheConsoleOnly) {
    log_file = nullptr;
    rig::fs::create_directory("pacman.T01");  // a folder where the tape should go
    record_long_level();
    testing::internal::CaptureStderr();
    EXPECT_EQ(tape_save(1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "unable to write the tape pacman.T01: Is a directory\n");
    EXPECT_TRUE(rig::fs::is_directory("pacman.T01"));
    tape_log("not written anywhere");
    log_file = log;
    EXPECT_EQ(log_text(), "");
}

TEST_F(TapeSave, NamesFollowTheGameAndLevel) {
    char name[32];
    tape_file_name(name, sizeof name, 1);
    EXPECT_STREQ(name, "pacman.T01");
    machine.game = rig::find_game("puckman");
    // The level is written with two digits, so 1 gives T01 and 12 gives T12, and the name in front
    // follows machine.game at the time of the call.
    tape_file_name(name, sizeof name, 12);
    EXPECT_STREQ(name, "puckman.T12");
}

}  // namespace
