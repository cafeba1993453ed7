// mazerec-tape: what it prints for tapes of both versions, and the one-line
// error with status 1 for a file that is not a tape.
#include "support/process.h"
#include "tape/deck_rig.h"

namespace {

using rig::tape_bytes;
using rig::write_file;
constexpr int LEFT = 0xd;  // the joystick nibble, active low

// The tool is run as a real child process. The tapes a test writes, the tool's arguments and the
// two capture files are all relative names, so they must resolve in the same working directory.
class TapeTool : public rig::DeckRig {
protected:
    struct Result {
        std::string out, err;
        int status;
    };
    Result run(const std::string& args) {
        const std::string tool = std::string(MAZEREC_BINARY_DIR) + "/mazerec-tape";
        // Both output streams go to files so that a test can compare them separately; the echo
        // after the semicolon is not redirected, which leaves the exit status as the only text for
        // proc::run to return. The tool's path is quoted, but args is not: the shell splits it, so
        // one string can name several tapes or none.
        const std::string status = proc::run("'" + tool + "' " + args + " >out.txt 2>err.txt; echo $?");
        return {proc::slurp("out.txt"), proc::slurp("err.txt"), std::atoi(status.c_str())};
    }
};

TEST_F(TapeTool, AVersionTwoTapeWithItsSwitchesEntriesAndTotals) {
    // Left through READY and 3 reads, Up for 5, a death; then a second life
    // that starts Up (a repeat: a new life) and turns to all four at once.
    write_file("pacman.T01", tape_bytes("02", rig::DIP_HARD, {0xD003, 0xE004, 0xE002, 0x0000}));
    const Result r = run("pacman.T01");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The top four bits of an entry are the direction and the low twelve its count, so 0xD003 is
    // left, 3. The reads add up as 3 + (4 + 1) + 2 = 10. Entry 2 adds no extra read because
    // repeating "up" makes it the first of a life.
    EXPECT_EQ(r.out,
              "pacman.T01: Mazerec tape, version 2\n"
              "DIP switches: 0x89 for pacman\n"
              "  Coinage: 1 Coin/1 Credit\n"
              "  Lives: 3\n"
              "  Bonus Life: 10000\n"
              "  Difficulty: Hard\n"
              "  Ghost Names: Normal\n"
              "entry  direction             count\n"
              "    0  left                     3  new life\n"
              "    1  up                       4\n"
              "    2  up                       2  new life\n"
              "    3  up+left+right+down       0  (end: playback stops here)\n"
              "totals: 4 entries, 10 port reads of play, 2 lives\n")
        << "the end marker is no read of play";
}

TEST_F(TapeTool, AVersionOneTapeAndAnUnknownGame) {
    // The -1 leaves out the DIP byte, which a version 1 header does not have. 0x7000 shows a count
    // of 0 yet stands for one read, hence 1 + (0 + 1) = 2.
    write_file("old.T03", tape_bytes("01", -1, {0xF001, 0x7000}));
    // The game is looked up by the part of the file name before the extension. With no such game
    // the DIP byte is printed raw, and an empty body still gets its table heading and zero totals.
    write_file("nosuch.T01", tape_bytes("02", 0x40, {}));
    const Result r = run("old.T03 nosuch.T01");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "old.T03: Mazerec tape, version 1\n"
              "DIP switches: not recorded (version 1)\n"
              "entry  direction             count\n"
              "    0  none                     1  new life\n"
              "    1  down                     0\n"
              "totals: 2 entries, 2 port reads of play, 1 lives\n"
              "\n"
              "nosuch.T01: Mazerec tape, version 2\n"
              "DIP switches: 0x40 (no game called \"nosuch\")\n"
              "entry  direction             count\n"
              "totals: 0 entries, 0 port reads of play, 0 lives\n");
}

TEST_F(TapeTool, AGameOfThreeLivesRecordedByTheDeckShowsThreeLives) {
    to_demo();
    hold(DECK_KEY_R);
    frame();
    release_all();
    to_start();
    // Left held throughout: each life's first entry repeats the one before.
    for (int life = 1; life <= 3; ++life) {
        if (life == 1) {
            to_ready();
        } else {
            tile(game_ram::PHASE_READY);
            frame();
        }
        // Reads in READY settle the direction of the life's first entry but add nothing to its
        // count, so the total is 3 lives of 3 play reads, 9.
        reads(2, LEFT);
        to_play();
        reads(3, LEFT);
        to_die();
        reads(2, LEFT);  // the game reads on while the player dies
    }
    // The third death has already opened entry 3, a repeated left with count 0. No play follows
    // it, so it must not be reported as a fourth life.
    tile(game_ram::PHASE_GAME_OVER);
    frame();
    ASSERT_EQ(tape_deck.mode, DECK_IDLE);
    const Result r = run("pacman.T01");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("    3  left                     0  (opened by the last death: the game ended)\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("totals: 4 entries, 9 port reads of play, 3 lives\n"), std::string::npos) << r.out;
}

TEST_F(TapeTool, OnlyWhatPlaybackLoadsIsReadOfABigTape) {
    std::vector<uint16_t> entries(5000, 0xD001);
    // Directions alternate because two equal neighbours would read as a new life. Even indexes are
    // up, which makes the last loaded entry, 2046, up.
    for (size_t i = 0; i < entries.size(); i += 2) entries[i] = 0xE001;
    write_file("pacman.T01", tape_bytes("02", rig::DIP_NORMAL, entries));
    const Result r = run("pacman.T01");
    EXPECT_EQ(r.status, 0) << r.err;
    // The first entry gives 1 read and the other 2046 give 2 each: 1 + 4092 = 4093. Of the 5000
    // entries, 5000 - 2047 = 2953 stay unread.
    EXPECT_NE(r.out.find(" 2046  up                       1\n"
                         "(playback loads the entries above only: 2953 more in the file are not read)\n"
                         "totals: 2047 entries, 4093 port reads of play, 1 lives\n"),
              std::string::npos)
        << r.out.substr(r.out.size() > 400 ? r.out.size() - 400 : 0);
}

// The totals of small tapes: the first entry of a life stands for READY and
// its count, every other entry for its count + 1.
TEST_F(TapeTool, TotalsCountThePlayReadsOfEachLife) {
    struct Case {
        std::vector<uint16_t> entries;
        const char* totals;
    };
    // The last two cases differ in whether the direction changes: 5 + (3 + 1) = 9 in one life,
    // against 5 + 3 = 8 when the repeat starts a second.
    const Case cases[] = {
        {{0xD005}, "totals: 1 entries, 5 port reads of play, 1 lives\n"},
        {{0xD005, 0xE003}, "totals: 2 entries, 9 port reads of play, 1 lives\n"},
        {{0xD005, 0xD003}, "totals: 2 entries, 8 port reads of play, 2 lives\n"},
    };
    for (const Case& c : cases) {
        write_file("pacman.T01", tape_bytes("02", rig::DIP_NORMAL, c.entries));
        const Result r = run("pacman.T01");
        ASSERT_EQ(r.status, 0) << r.err;
        const size_t at = r.out.rfind("totals: ");
        ASSERT_NE(at, std::string::npos) << r.out;
        // Comparing through to the end of the output also proves that nothing is printed after the
        // totals.
        EXPECT_EQ(r.out.substr(at), c.totals);
    }
}

TEST_F(TapeTool, AFileThatIsNotATapeIsOneErrorLine) {
    write_file("pacman.T01", tape_bytes("03", rig::DIP_NORMAL, {0xD003}));
    write_file("pacman.T02", tape_bytes("02", rig::DIP_NORMAL, {0xD003}));
    Result r = run("pacman.T01");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "mazerec-tape: pacman.T01: not a Mazerec tape\n");
    // The unreadable file comes first, to show that the tool goes on to the next one and that a
    // later success does not reset the status to 0.
    r = run("missing.T01 pacman.T02");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "mazerec-tape: missing.T01: cannot be read\n");
    EXPECT_NE(r.out.find("pacman.T02: Mazerec tape, version 2"), std::string::npos)
        << "the others still shown";
    r = run("");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "usage: mazerec-tape FILE...\n");
}

}  // namespace
