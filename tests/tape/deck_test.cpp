// The tape deck: deck keys, the game-state tracker, recording and playback
// level by level, the indicator letter, the port wrappers and the
// difficulty-switch guard, on fake board memory.
#include "tape/deck_rig.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/folder_lock.h"

#include "platform/keys.h"
#include "platform/platform.h"
#include "support/screen_text.h"
#include "ui/text.h"

namespace {

using rig::Cell;
using rig::read_file;
using rig::tape_bytes;
using rig::write_file;
namespace fs = std::filesystem;

// Adds nothing to the rig; it gives these tests their own suite name and is the base of DipGuard.
// The rig's SetUp runs before each test, so each starts with reset deck state, zeroed board memory
// and an empty folder.
class Deck : public rig::DeckRig {};

// Joystick nibbles as port 0 gives them, a cleared bit meaning pressed: 0xd is 1101, 0xe is 1110,
// and 0xf has nothing pressed. The same nibble is the top digit of a tape entry, so LEFT is
// recorded as 0xD000 plus a count.
constexpr int LEFT = 0xd, UP = 0xe, NONE = 0xf;

// ------------------------------------------------------------ state tracker
TEST_F(Deck, TheTrackerFollowsAGameThroughItsPhases) {
    frame();
    EXPECT_EQ(tape_deck.game_state, GS_UNKNOWN);
    to_demo();
    to_start();
    // Written by hand because to_ready() would also clear GAME_STARTING, and this step needs the
    // READY tile while that flag is still set.
    ram[game_ram::PHASE_CELL] = game_ram::PHASE_READY;
    frame();  // the start flag is still set: no READY yet
    EXPECT_EQ(tape_deck.game_state, GS_START);
    // The score's digits run from the highest address down: 0, 1, 2, 3, 4, 0 read from 0x43fc to
    // 0x43f7 give 012340, so 12340.
    ram[0x43fc] = 0x40;  // blank, counts as 0
    ram[0x43fb] = 1;
    ram[0x43fa] = 2;
    ram[0x43f9] = 3;
    ram[0x43f8] = 4;
    ram[0x43f7] = 0;
    to_ready();
    EXPECT_EQ(tape_deck.previous_state, GS_START);
    EXPECT_EQ(tape_deck.level, 1);
    EXPECT_EQ(tape_deck.level_starting, 1);
    EXPECT_EQ(tape_deck.level_start_score, 12340);
    EXPECT_EQ(screen_score(), 12340);
    frame();
    EXPECT_EQ(tape_deck.level, 1) << "a level begins once";
    to_play();
    EXPECT_EQ(tape_deck.level_starting, 0);
    to_die();
    ram[game_ram::GAME_STARTING] = 1;
    // The alternative READY tile must pass the same start-flag test as the first one, and must
    // lead to the same state once the flag clears.
    tile(game_ram::PHASE_READY_ALT);
    frame();
    EXPECT_EQ(tape_deck.game_state, GS_DIE) << "the start flag is still set: no READY yet";
    ram[game_ram::GAME_STARTING] = 0;
    frame();
    EXPECT_EQ(tape_deck.game_state, GS_READY);
    EXPECT_EQ(tape_deck.level, 1) << "a READY after a death keeps the level";
    EXPECT_EQ(tape_deck.level_starting, 0);
    to_play();
    to_win();
    // READY entered from WIN begins a new level, unlike the READY after a death above, so the
    // count goes from 1 to 2 and level_starting is set again.
    to_ready();
    EXPECT_EQ(tape_deck.level, 2);
    EXPECT_EQ(tape_deck.level_starting, 1);
    to_play();
    to_die();
    tile(game_ram::PHASE_GAME_OVER);
    frame();
    EXPECT_EQ(tape_deck.game_state, GS_DEMO);
    // to_start() also reads port 1, and it is that read in START which sets the level to 0. The
    // next READY then counts up to 1 again.
    to_start();
    EXPECT_EQ(tape_deck.level, 0) << "the start button sets the level back";
    to_ready();
    EXPECT_EQ(tape_deck.level, 1);
}

// Memory bytes are captured at one hook call and acted on at the next, so a change takes two calls
// to show. The first call here stores dying = 1 but still decides on the old 0; the second moves
// the state to DIE.
TEST_F(Deck, TheTrackerSeesTheDeathBytesOfThePreviousCall) {
    to_demo();
    to_start();
    to_ready();
    to_play();
    ram[game_ram::PLAYER_DYING] = 1;
    frame();
    EXPECT_EQ(tape_deck.game_state, GS_PLAY);
    EXPECT_EQ(tape_deck.dying, 1);
    frame();
    EXPECT_EQ(tape_deck.game_state, GS_DIE);

    // The energizer byte as captured picks the player's sprite slot.
    EXPECT_EQ(tape_deck.player_slot, 10);
    // player_slot is a byte offset into the sprite positions, two bytes per sprite: 10 is sprite 5
    // and 2 is sprite 1. The first call captures the energizer byte, the second uses it to switch
    // the offset.
    ram[game_ram::ENERGIZED] = 1;
    frame();
    EXPECT_EQ(tape_deck.player_slot, 10);
    // Screen positions are mirrored from the sprite bytes: x = 239 - 100 = 139 and y = 272 - 40 =
    // 232.
    ram[game_ram::SPRITE_POSITIONS + 2] = 100;
    ram[game_ram::SPRITE_POSITIONS + 3] = 40;
    frame();
    EXPECT_EQ(tape_deck.player_slot, 2);
    EXPECT_EQ(tape_deck.player_x, 139);
    EXPECT_EQ(tape_deck.player_y, 232);
}

TEST_F(Deck, TheLostTileStopsEverythingUntilTheTestScreen) {
    to_demo();
    hold(DECK_KEY_R);
    frame();
    ASSERT_EQ(tape_deck.mode, DECK_RECORD);
    tile(game_ram::PHASE_LOST);
    frame();
    EXPECT_EQ(tape_deck.game_state, GS_UNKNOWN);
    EXPECT_EQ(tape_deck.mode, DECK_IDLE);
    // After the lost tile a PLAY tile alone is not believed: the tracker stays in GS_UNKNOWN until
    // it has seen the test screen. This is why to_demo() shows PHASE_TEST before PHASE_PLAY.
    tile(game_ram::PHASE_PLAY);
    frame();
    EXPECT_EQ(tape_deck.game_state, GS_UNKNOWN);
    tile(game_ram::PHASE_TEST);
    frame();
    EXPECT_EQ(tape_deck.game_state, GS_TEST);
    EXPECT_STREQ(tape_state_name(GS_UNKNOWN), "???");
    EXPECT_STREQ(tape_state_name(GS_READY), "READY");
}

TEST_F(Deck, AFixedSeedReseedsTheGeneratorAtEveryGameStart) {
    tape_options.fixed_seed = true;
    tape_options.seed = 1234;
    tape_random_seed(1234);
    const uint32_t first = tape_random_next(), second = tape_random_next();
    EXPECT_NE(first, second);
    to_demo();
    // Moves the generator away from seed 1234, so the two numbers below can match only if the game
    // start has seeded it again.
    tape_random_seed(99);
    to_start();
    EXPECT_EQ(tape_random_next(), first);
    EXPECT_EQ(tape_random_next(), second);
}

// ---------------------------------------------------------------- deck keys
TEST_F(Deck, DeckKeysWinInTheOrderARBLAndActOnce) {
    // One row: the keys held together and the mode that must win.
    struct Case {
        std::vector<int> held;
        int mode;
    };
    // Each row drops the winner of the row above, so the next key in the order A, R, B, L takes
    // over. The keys are listed in the reverse order, so the order of pressing cannot explain the
    // result.
    const Case cases[] = {
        {{DECK_KEY_L, DECK_KEY_B, DECK_KEY_R, DECK_KEY_A}, DECK_PLAYBACK},
        {{DECK_KEY_L, DECK_KEY_B, DECK_KEY_R}, DECK_RECORD},
        {{DECK_KEY_L, DECK_KEY_B}, DECK_LEARN_WINS},
        {{DECK_KEY_L}, DECK_LEARN},
    };
    for (const Case& c : cases) {
        // Both the mode and the key latch must be cleared between rows, or the mode of the last
        // row would be stopped instead of a new one armed.
        tape_deck_state_reset();
        release_all();
        to_demo();
        for (int k : c.held) hold(k);
        frame();
        EXPECT_EQ(tape_deck.mode, c.mode);
        EXPECT_EQ(tape_deck.key_latched, 1);
        frame();  // still held: nothing more happens
        EXPECT_EQ(tape_deck.mode, c.mode);
        release_all();
        frame();
        EXPECT_EQ(tape_deck.key_latched, 0);
        EXPECT_EQ(tape_deck.mode, c.mode) << "armed in the attract mode";
    }
}

// Stopping by another key leaves the latch open, so the key, still held, arms its own mode one
// frame later. Stopping by the mode's own key closes the latch; otherwise holding R would end the
// recording mode and arm it again at once.
TEST_F(Deck, AnotherKeyStopsTheModeAndArmsItsOwnOnTheNextFrame) {
    to_demo();
    hold(DECK_KEY_L);
    frame();
    release_all();
    frame();
    ASSERT_EQ(tape_deck.mode, DECK_LEARN);
    hold(DECK_KEY_R);
    frame();
    EXPECT_EQ(tape_deck.mode, DECK_IDLE);
    EXPECT_EQ(tape_deck.key_latched, 0);
    frame();
    EXPECT_EQ(tape_deck.mode, DECK_RECORD);
    EXPECT_EQ(tape_deck.key_latched, 1);
    release_all();
    frame();
    hold(DECK_KEY_R);  // its own key ends it, and stays latched
    frame();
    EXPECT_EQ(tape_deck.mode, DECK_IDLE);
    frame();
    EXPECT_EQ(tape_deck.mode, DECK_IDLE);
}

// ---------------------------------------------------------------- indicator
TEST_F(Deck, AnArmedModeBlinksTwentyOfThirtyFramesThenLightsWhenRunning) {
    to_demo();
    hold(DECK_KEY_R);
    int lit = 0;
    // Thirty calls cover one whole cycle of the counter, 0 and then 29 down to 1, so the number of
    // lit frames is exact wherever in the cycle the colour changes.
    for (int i = 0; i < 30; ++i) {
        // Wiping the screen first proves that the letter is drawn on each frame. In the dark part
        // it is still drawn, in colour 0, and the rig can read its code there too.
        clear_screen();
        frame();
        const Cell c = indicator();
        EXPECT_EQ(c.code, 'R');
        EXPECT_TRUE(c.colour == 7 || c.colour == 0) << c;
        lit += c.colour == 7;
        if (i == 0) {
            EXPECT_EQ(c.colour, 0) << "the counter starts at 0";
        }
        if (i == 1) {
            EXPECT_EQ(c.colour, 7) << "then runs down from 29";
        }
    }
    EXPECT_EQ(lit, 20);
    release_all();
    to_start();
    EXPECT_EQ(indicator().code, 'R');
    to_ready();
    EXPECT_EQ(indicator(), (Cell{'R', 5}));
    EXPECT_EQ(tape_deck.tape_running, 1);
}

TEST_F(Deck, APressDuringPlayShowsWhileHeldAndIsDroppedOnRelease) {
    to_demo();
    to_start();
    to_ready();
    to_play();
    hold(DECK_KEY_A);
    for (int i = 0; i < 3; ++i) {
        frame();
        EXPECT_EQ(indicator(), (Cell{'A', 1}));
        EXPECT_EQ(tape_deck.mode, DECK_PLAYBACK);
    }
    release_all();
    frame();
    // Nothing has cleared the screen since the "A" was drawn, so the deck itself has to erase the
    // cell when the key is let go.
    EXPECT_EQ(indicator(), (Cell{0, 0}));
    EXPECT_EQ(tape_deck.mode, DECK_IDLE);
    EXPECT_EQ(tape_deck.tape_running, 0);
    EXPECT_EQ(reads(3, UP) & 0x0f, UP);
    EXPECT_EQ(tape_deck.blink_counter, 0) << "only an armed mode blinks";
    clear_screen();
    // A marker pixel in the indicator's corner: the cell is erased once, on release, and later
    // idle frames must leave the game's own picture alone.
    screen->rows[0][216] = 0x55;
    frame();
    EXPECT_EQ(screen->rows[0][216], 0x55) << "an idle deck draws nothing";
}

// ------------------------------------------------------- recording, playing
TEST_F(Deck, ARecordedGameGivesOneTapePerLevelAndKeepsThePartialLast) {
    to_demo();
    hold(DECK_KEY_R);
    frame();
    release_all();
    to_start();
    to_ready();
    EXPECT_EQ(tape_deck.tape_running, 1);
    reads(4, LEFT);
    to_play();
    reads(3, LEFT);
    reads(5, UP);
    to_die();
    // Reads while dying are not recorded: no 0xF entry appears in the tape checked below.
    reads(2, NONE);
    EXPECT_FALSE(fs::exists("pacman.T01")) << "a death writes nothing";
    // READY after a death goes on with the same level and the same buffer, so the saved tape holds
    // the play before and after the death.
    tile(game_ram::PHASE_READY);
    frame();
    EXPECT_EQ(tape_deck.level, 1);
    reads(2, UP);
    to_play();
    reads(2, UP);
    to_win();
    EXPECT_EQ(read_file("pacman.T01"), tape_bytes("02", rig::DIP_NORMAL, {0xD003, 0xE004, 0xE002}))
        << "saved on entering WIN, before the WIN read";
    reads(1, NONE);
    frame();
    // The 13-byte header of a version 2 tape and three entries of two bytes. The read made during
    // WIN has added nothing.
    EXPECT_EQ(read_file("pacman.T01").size(), 13u + 6) << "saved once, on entering WIN";
    to_ready();
    EXPECT_EQ(tape_deck.level, 2);
    reads(3, LEFT);
    EXPECT_EQ(tape_transport.cursor, 0) << "a fresh buffer for the new level";
    to_play();
    reads(7, LEFT);
    to_die();
    tile(game_ram::PHASE_GAME_OVER);
    frame();
    EXPECT_EQ(tape_deck.game_state, GS_DEMO);
    EXPECT_EQ(tape_deck.mode, DECK_IDLE);
    EXPECT_EQ(tape_deck.tape_running, 0);
    EXPECT_EQ(read_file("pacman.T02"), tape_bytes("02", rig::DIP_NORMAL, {0xD007}))
        << "the last level's partial tape, saved on the stop";
    EXPECT_FALSE(fs::exists("pacman.T03"));
}

TEST_F(Deck, RPressedWhileRecordingStopsAndSaves) {
    to_demo();
    hold(DECK_KEY_R);
    frame();
    release_all();
    to_start();
    to_ready();
    // This read opens the LEFT entry with count 0; the 9 reads in play then bring it to 0xD009.
    reads(1, LEFT);
    to_play();
    reads(9, LEFT);
    hold(DECK_KEY_R);
    frame();
    EXPECT_EQ(tape_deck.mode, DECK_IDLE);
    EXPECT_EQ(read_file("pacman.T01"), tape_bytes("02", rig::DIP_NORMAL, {0xD009}));
    frame();
    EXPECT_EQ(tape_deck.mode, DECK_IDLE) << "R is latched: no new recording";
    EXPECT_EQ(reads(1, UP) & 0x0f, UP);
}

TEST_F(Deck, APressedWhileRecordingSavesThenShowsPlaybackUntilReleased) {
    to_demo();
    hold(DECK_KEY_R);
    frame();
    release_all();
    to_start();
    to_ready();
    reads(1, LEFT);
    to_play();
    reads(4, UP);
    hold(DECK_KEY_A);
    frame();
    EXPECT_EQ(tape_deck.mode, DECK_IDLE);
    // LEFT was opened in READY but never read in play, so it stays as 0xD000. The first of the 4
    // UP reads opens the second entry and the other three are counted: 0xE003.
    EXPECT_EQ(read_file("pacman.T01"), tape_bytes("02", rig::DIP_NORMAL, {0xD000, 0xE003}));
    clear_screen();
    // The frame before stopped and saved; this one takes up the A that is still held. As play is
    // already going on, the mode shows in colour 1 and runs no tape.
    frame();
    EXPECT_EQ(tape_deck.mode, DECK_PLAYBACK);
    EXPECT_EQ(indicator(), (Cell{'A', 1}));
    frame();
    EXPECT_EQ(indicator(), (Cell{'A', 1}));
    release_all();
    frame();
    EXPECT_EQ(tape_deck.mode, DECK_IDLE);
    EXPECT_EQ(indicator(), (Cell{0, 0}));
    EXPECT_EQ(tape_deck.tape_running, 0);
}

TEST_F(Deck, PlaybackLoadsEachLevelAndStopsAtAMissingTape) {
    write_file("pacman.T01", tape_bytes("02", rig::DIP_NORMAL, {0xD002, 0xE001}));
    to_demo();
    hold(DECK_KEY_A);
    frame();
    release_all();
    to_start();
    to_ready();
    EXPECT_EQ(tape_deck.tape_running, 1);
    EXPECT_EQ(indicator(), (Cell{'A', 5}));
    // Reads in READY give the first entry's direction but do not use it up: after three of them
    // LEFT still lasts for its 2 play reads.
    EXPECT_EQ(reads(3, NONE) & 0x0f, LEFT);
    frame();  // READY goes on: no reload
    to_play();
    EXPECT_EQ(reads(2, NONE) & 0x0f, LEFT);
    // 0xE001 covers two reads, the one that opens it and one counted, which mirrors how recording
    // counts. The four play reads so far match the tape's length and raise no stop request.
    EXPECT_EQ(reads(2, NONE) & 0x0f, UP);
    EXPECT_EQ(tape_deck.stop_requested, 0);
    to_win();
    reads(1, NONE);
    // A failed load at a level start returns the deck to idle, and the port wrapper then passes
    // the real joystick through again, as the UP reads below show.
    to_ready();  // no pacman.T02
    EXPECT_EQ(tape_deck.mode, DECK_IDLE);
    EXPECT_EQ(tape_deck.tape_running, 0);
    EXPECT_EQ(reads(2, UP) & 0x0f, UP);
}

TEST_F(Deck, ArmedDuringTheLevelsReadyItStartsAtOnce) {
    write_file("pacman.T01", tape_bytes("02", rig::DIP_NORMAL, {0xD002, 0xE001}));
    // R goes first on purpose of the check below: playback must still find the LEFT tape, so the
    // recording dropped by the next round's state reset must not have replaced pacman.T01.
    for (int key : {int(DECK_KEY_R), int(DECK_KEY_A)}) {
        SCOPED_TRACE(key);
        tape_deck_state_reset();
        release_all();
        to_demo();
        to_start();
        to_ready();
        frame();  // the level's READY goes on
        hold(key);
        // level_starting is still 1 while the level's first READY lasts, so a mode armed now need
        // not wait for the next level.
        frame();
        EXPECT_EQ(tape_deck.mode, key == DECK_KEY_R ? DECK_RECORD : DECK_PLAYBACK);
        EXPECT_EQ(tape_deck.tape_running, 1) << "in the very frame the key was pressed";
        if (key == DECK_KEY_A) {
            EXPECT_EQ(reads(1, NONE) & 0x0f, LEFT);
        }
        release_all();
        frame();
        EXPECT_EQ(tape_deck.tape_running, 1);
    }
}

// A key pressed and let go while the cleared level flashes arms its mode for
// the next level's READY.
TEST_F(Deck, AKeyPressedDuringTheLevelClearArmsTheNextLevel) {
    to_demo();
    to_start();
    to_ready();
    to_play();
    to_win();
    hold(DECK_KEY_R);
    frame();
    release_all();
    // The mode outlives the release here, unlike a press during play, which is dropped when the
    // key is let go.
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(tape_deck.mode, DECK_RECORD) << "armed, waiting for the next level";
    EXPECT_EQ(tape_deck.tape_running, 0);
    to_ready();
    EXPECT_EQ(tape_deck.level, 2);
    EXPECT_EQ(tape_deck.tape_running, 1);
    EXPECT_EQ(indicator(), (Cell{'R', 5}));
}

// R armed and then pressed again in the attract mode: nothing ran, so
// nothing is saved, then or at the game that follows.
TEST_F(Deck, RecordingArmedAndCancelledWritesNoFile) {
    to_demo();
    // The first round arms recording, the second cancels it. The frame after each release opens
    // the key latch, without which the second press would be ignored.
    for (int i = 0; i < 2; ++i) {
        hold(DECK_KEY_R);
        frame();
        release_all();
        frame();
    }
    EXPECT_EQ(tape_deck.mode, DECK_IDLE);
    to_start();
    to_ready();
    reads(2, LEFT);
    to_play();
    reads(3, LEFT);
    to_die();
    tile(game_ram::PHASE_GAME_OVER);
    frame();
    // A whole game is played before looking, so a save put off until a level start or the game
    // over would show up too. rfind with position 0 tests whether the name starts with "pacman.T".
    for (const auto& e : fs::directory_iterator("."))
        EXPECT_EQ(e.path().filename().string().rfind("pacman.T", 0), std::string::npos)
            << e.path() << ": no tape file of any level";
}

TEST_F(Deck, AnotherRunLearningInTheFolderKeepsLearningAndRecordingFromStarting) {
    // Another run holds the folder: a child process that took its lock.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // A real second process is needed, since the message must name a PID other than this one's.
    // The child inherits the test's private current folder, so "." is the same folder for both.
    const pid_t other = fork();
    if (other == 0) {
        FolderLockHolder h;
        const char ok = folder_lock_take(".", "learning", &h) ? 1 : 0;
        if (write(fds[1], &ok, 1) != 1) _exit(2);
        // The child keeps the lock by never returning from this loop; the parent kills it later.
        // _exit leaves without running the test program's exit handlers in the child.
        for (;;) pause();
    }
    char ok = 0;
    // Blocks until the child reports on the lock. Without this wait the keys below could be
    // pressed before the folder is taken.
    ASSERT_EQ(read(fds[0], &ok, 1), 1);
    close(fds[0]);
    close(fds[1]);
    ASSERT_EQ(ok, 1);
    const std::string told =
        "another Mazerec is learning in this folder (PID " + std::to_string(other) + ")\n";

    to_demo();
    for (int key : {DECK_KEY_L, DECK_KEY_B, DECK_KEY_R}) {
        testing::internal::CaptureStderr();
        hold(key);
        // Two frames with the key held: the refusal must print on the first and stay silent on the
        // second.
        frame();
        frame();
        release_all();
        frame();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), told) << "once per press";
        EXPECT_EQ(tape_deck.mode, DECK_IDLE);
        EXPECT_STREQ(tape_deck.notice, "busy") << "said in the window too";
    }
    // A mode set without its key is stopped at its start.
    tape_deck.mode = DECK_LEARN;
    // Setting the mode directly skips the check made at the key press, so the refusal seen here
    // comes from the second check, at the level start.
    testing::internal::CaptureStderr();
    to_start();
    to_ready();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), told);
    EXPECT_EQ(tape_deck.mode, DECK_IDLE);
    EXPECT_EQ(tape_deck.learner_running, 0);
    EXPECT_FALSE(fs::exists("pacman.E01"));

    // The other run ends (killed: the kernel lets go): this one may record,
    // and holds the folder only while its deck runs.
    kill(other, SIGKILL);
    // Waiting for the child makes sure it has ended, and its lock with it, before R is pressed.
    waitpid(other, nullptr, 0);
    to_play();
    to_win();
    hold(DECK_KEY_R);
    frame();
    release_all();
    to_ready();
    EXPECT_EQ(tape_deck.mode, DECK_RECORD);
    EXPECT_EQ(tape_deck.tape_running, 1);
    // The lock file's length is that of this process's PID in decimal plus 11 bytes: a five-digit
    // PID gives 16.
    EXPECT_EQ(rig::read_file(FOLDER_LOCK_NAME).size(), std::to_string(getpid()).size() + 11);
    hold(DECK_KEY_R);
    frame();
    EXPECT_EQ(tape_deck.mode, DECK_IDLE);
    // Stopping the deck gives the folder back at once, not when the program ends: no lock
    // descriptor stays open.
    EXPECT_EQ(folder_lock_state.fd, -1);
}

TEST_F(Deck, AVersionOneTapeTakesTheDeathFromTheSpritePicture) {
    // -1 leaves out the switch byte, which version 1 tapes do not have. No alert may come up
    // either: an unanswered wait would fail the test.
    write_file("pacman.T01", tape_bytes("01", -1, {0xD005}));
    to_demo();
    hold(DECK_KEY_A);
    frame();
    release_all();
    to_start();
    to_ready();
    ASSERT_EQ(tape_deck.legacy_tape, 1);
    to_play();
    // The picture code sits above the two flip bits, so it is shifted left by 2 and both flips are
    // set to show that they are ignored. Offset 10 is the player's sprite. One hook call is enough
    // here, while the dying byte needs two.
    ram[game_ram::SPRITE_CODES + 10] = game_ram::DYING_SPRITE_CODE << 2 | 3;  // flip bits do not count
    frame();
    EXPECT_EQ(tape_deck.game_state, GS_DIE) << "while the dying byte stays 0";
    EXPECT_EQ(ram[game_ram::PLAYER_DYING], 0);
}

// ---------------------------------------------------------- port wrappers
TEST_F(Deck, TheLearnModeInsertsACoinAndPressesStart) {
    to_demo();
    hold(DECK_KEY_L);
    frame();
    release_all();
    set_ports(0xff, 0xff, rig::DIP_NORMAL);
    // The coin bit, 0x20, is held low for exactly 15 reads of port 0 and then let go.
    for (int i = 0; i < 15; ++i) EXPECT_EQ(tape_port0_read(0), 0xff & ~0x20) << i;
    EXPECT_EQ(tape_port0_read(0), 0xff);
    EXPECT_EQ(tape_port1_read(0), 0xff) << "no start button before START";
    tape_deck.level = 3;
    to_start();
    EXPECT_EQ(tape_deck.level, 0);
    EXPECT_EQ(tape_port1_read(0), 0xff & ~0x20);
    EXPECT_EQ(tape_port0_read(0), 0xff);
    // The pulse is filled up again by the time START has been read, ready to insert the next coin,
    // but port 0 shows no coin during START itself.
    EXPECT_EQ(tape_deck.coin_pulse, 15);
    to_ready();
    EXPECT_EQ(tape_deck.learner_running, 1);
    EXPECT_EQ(indicator(), (Cell{'L', 5}));
    EXPECT_EQ(tape_port1_read(0), 0xff);
    to_play();
    hold(DECK_KEY_L);
    frame();
    EXPECT_EQ(tape_deck.learner_running, 0);
    EXPECT_EQ(tape_deck.mode, DECK_IDLE);
}

TEST_F(Deck, OnlyTheLearnModePressesStartButEveryModeCountsLevelsFromOne) {
    // The fields are set directly and no frame is run, so the results come from the port wrappers
    // alone. Setting the level back belongs to the port 1 read in START and happens in each mode;
    // pressing start (0xff without 0x20 is 0xdf) and the coin belong to DECK_LEARN.
    for (int mode : {DECK_IDLE, DECK_RECORD, DECK_PLAYBACK, DECK_LEARN_WINS, DECK_LEARN}) {
        tape_deck.mode = mode;
        tape_deck.game_state = GS_START;
        tape_deck.level = 5;
        EXPECT_EQ(tape_port1_read(0), mode == DECK_LEARN ? 0xdf : 0xff) << mode;
        EXPECT_EQ(tape_deck.level, 0) << mode;
        tape_deck.game_state = GS_PLAY;
        tape_deck.level = 5;
        EXPECT_EQ(tape_port1_read(0), 0xff) << mode;
        EXPECT_EQ(tape_deck.level, 5) << mode;
        tape_deck.game_state = GS_DEMO;
        tape_deck.coin_pulse = 15;
        EXPECT_EQ(tape_port0_read(0), mode == DECK_LEARN ? 0xdf : 0xff) << mode;
    }
}

// ---------------------------------------------------------- DIP switch guard
class DipGuard : public Deck {
protected:
    // A copy of the rig's board with a four-colour palette, which the alert's text screen needs.
    MachineSpec ui_board{};
    void SetUp() override {
        // Must come first: the rig's SetUp resets the machine and fills in `board`, which is
        // copied next.
        Deck::SetUp();
        ui_board = board;
        ui_board.palette_size = 4;
        machine.board = &ui_board;
        display_state.next_pen = 0;
        const int rgb[4][3] = {{0, 0, 0}, {0, 0, 255}, {255, 255, 255}, {255, 0, 0}};
        for (int i = 0; i < 4; ++i)
            machine.pen_of_color[i] = static_cast<uint8_t>(pen_alloc(rgb[i][0], rgb[i][1], rgb[i][2]));
        machine.screen = screen;
        machine.ui_font = ui_font_build();
        ASSERT_NE(machine.ui_font, nullptr);
    }
    void TearDown() override {
        // The font goes before the rig's TearDown, which clears the machine and with it the only
        // pointer to the font.
        gfx_release_set(machine.ui_font);
        machine.ui_font = nullptr;
        Deck::TearDown();
    }
    // The key pressed once the program waits with no key held.
    void answer_with(int key) {
        // The key is captured by value because the hook runs after this function has returned.
        // Nothing is pressed while another key is down, so a key still held cannot be mixed up
        // with the answer.
        fake::state.on_sleep = [key] {
            bool any = false;
            for (bool h : fake::state.held) any |= h;
            if (!any) fake::state.held[key] = true;
        };
    }
    // Gives a reference into `ports`, so a test can both check and change the switch. The flag
    // bits are masked off before the kind is compared. If the entry is missing, the exception
    // fails the test.
    InputPort& difficulty() {
        for (InputPort& p : ports)
            if ((p.kind & IPK_KIND_MASK) == IPK_DIP_NAME && p.label &&
                std::strcmp(p.label, "Difficulty") == 0)
                return p;
        throw 0;
    }
    // The screen's text from y 32 on, lines joined by single spaces.
    std::string shown_text() const {
        const ShownFrame f = frame_of(screen);
        std::string all;
        // Text lines are 9 pixels apart and 8 high; the loop ends at the last line that fits
        // whole.
        for (int y = 32; y + 8 <= f.height; y += 9) {
            const std::string line = f.line(0, y);
            if (!line.empty()) all += (all.empty() ? "" : " ") + line;
        }
        return all;
    }
};

const char alert_words[] =
    "Mazerec ALERT: The current DIP SWITCH settings do not match the settings used when data was "
    "recorded! Press ENTER to change current settings to match. THIS WILL RESET THE MACHINE (like "
    "F3). Press any other key to keep current settings.";

// Makes the comparison independent of where the alert wraps its lines. Runs of spaces become one
// and leading ones vanish: "  a  b " gives "a b ".
std::string single_spaced(std::string s) {
    std::string out;
    for (char c : s)
        if (c != ' ' || (!out.empty() && out.back() != ' ')) out += c;
    return out;
}

TEST_F(DipGuard, AMatchingDifficultyPassesWhateverTheOtherSwitches) {
    set_ports(0xff, 0xff, rig::DIP_NORMAL);
    // Only bit 0x40 is compared: it is set in both 0xc9 and 0x40, though the other switches
    // differ. Below, 0x89 and 0xbf agree because both have it clear.
    EXPECT_EQ(tape_dip_check(0x40), 1);
    set_ports(0xff, 0xff, rig::DIP_HARD);
    EXPECT_EQ(tape_dip_check(0xbf), 1);
    EXPECT_EQ(fake::state.blits + fake::state.sleeps, 0);
    EXPECT_EQ(cpu_state.reset_requested, 0);
}

TEST_F(DipGuard, EnterAdoptsTheRecordedDifficultyAndResets) {
    set_ports(0xff, 0xff, rig::DIP_NORMAL);
    ASSERT_EQ(difficulty().base_value, 0x40);
    const std::vector<InputPort> before = ports;
    answer_with(KEYCODE_ENTER);
    // 0x3f has bit 0x40 clear, which means Hard, and the other low switches set, so copying more
    // than the difficulty would show in the loop below. The result is 0 even though Enter was
    // pressed: the tape cannot start now, as the machine is about to be reset.
    EXPECT_EQ(tape_dip_check(0x3f), 0);
    EXPECT_EQ(single_spaced(shown_text()),
              std::string(alert_words) + " Difficulty: recorded Hard, current Normal.");
    // shown_text() starts at y 32, so the top line needs its own check.
    EXPECT_EQ(frame_of(screen).line(0, 0), "") << "the screen is cleared first";
    EXPECT_EQ(difficulty().base_value, 0x00);
    for (size_t i = 0; i < ports.size(); ++i)
        if (&ports[i] != &difficulty()) {
            EXPECT_EQ(ports[i].base_value, before[i].base_value) << i;
        }
    EXPECT_EQ(cpu_state.reset_requested, 1);
}

TEST_F(DipGuard, AnyOtherKeyKeepsTheSettings) {
    set_ports(0xff, 0xff, rig::DIP_HARD);
    // Brings the switch entry in line with the port byte, so that a wrongly adopted Normal would
    // show as 0x40.
    difficulty().base_value = 0x00;
    answer_with(DECK_KEY_R);
    EXPECT_EQ(tape_dip_check(rig::DIP_NORMAL), 0);
    EXPECT_EQ(single_spaced(shown_text()),
              std::string(alert_words) + " Difficulty: recorded Normal, current Hard.");
    EXPECT_EQ(difficulty().base_value, 0x00);
    EXPECT_EQ(cpu_state.reset_requested, 0);
}

TEST_F(DipGuard, ARefusedTapeLeavesTheDeckIdle) {
    write_file("pacman.T01", tape_bytes("02", rig::DIP_HARD, {0xD005}));
    to_demo();
    hold(DECK_KEY_A);
    frame();
    release_all();
    to_start();
    // L comes first because it leaves the switches as they are, so the second round meets the same
    // mismatch and can answer it with Enter.
    for (int key : {int(DECK_KEY_L), KEYCODE_ENTER}) {
        tape_deck.mode = DECK_PLAYBACK;
        // With the level back at 0, the coming READY counts as level 1 and looks for pacman.T01
        // again.
        tape_deck.level = 0;
        answer_with(key);
        to_ready();
        EXPECT_EQ(tape_deck.mode, DECK_IDLE) << key;
        EXPECT_EQ(tape_deck.tape_running, 0) << key;
        EXPECT_EQ(cpu_state.reset_requested, key == KEYCODE_ENTER) << key;
        release_all();
        fake::state.on_sleep = unanswered_wait;
        // A level begins when READY follows START; left in READY, the tracker would not try the
        // tape in the second round.
        tape_deck.game_state = GS_START;
    }
    EXPECT_EQ(difficulty().base_value, 0x00);
}

// ------------------------------------------------------------------ the log
TEST_F(Deck, TheLogGetsPrefixedLines) {
    FILE* log = std::tmpfile();
    log_file = log;
    tape_log("hello");
    tape_log("tape pacman.T01 missing");
    // Cleared before the file is closed, so that no later log line is written to a closed stream.
    log_file = nullptr;
    std::rewind(log);
    char buf[128] = {};
    const size_t n = std::fread(buf, 1, sizeof buf - 1, log);
    std::fclose(log);
    EXPECT_EQ(std::string(buf, n), "MAZEREC: hello\nMAZEREC: tape pacman.T01 missing\n");
}

}  // namespace
