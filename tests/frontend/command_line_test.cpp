// The program's command line, run as a separate process: help, the four
// listings for every game, the slash form, exact game names, the log file
// and the start-up failure when the ROMs are not there.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/machine.h"
#include "frontend/rom_load.h"
#include "frontend_helpers.h"
#include "support/process.h"

using namespace fe_test;

namespace {

using proc::program;

using proc::slurp;

// status is the exit code, 0 to 255, or -1 when there was none to read. The two streams are kept
// apart because the tests check which one a message goes to.
struct Result {
    int status;
    std::string out, err;
};

// Runs the program in the current directory with standard input empty.
Result run(const std::string& args) {
    // Standard input is /dev/null, so a "Press return" prompt meets end of file instead of hanging
    // the test. The arguments go to the shell unquoted and are split at spaces. "-?" is also a
    // file pattern there, which stays as written only while the current directory has no
    // two-character name starting with a dash.
    const std::string cmd = "'" + program() + "' " + args + " </dev/null >run.out 2>run.err";
    int raw = std::system(cmd.c_str());
    // std::system returns a wait status, not the exit code, so a program that ends with 1 does not
    // give raw == 1. It has to be unpacked before a test can compare it.
    Result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp("run.out"), slurp("run.err")};
    return r;
}

// Eight lower-case digits with leading zeros, so 0x1a becomes "0000001a", the form of the sums in
// the checksum report.
std::string hex8(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%08x", v);
    return b;
}

// Takes the text from the linked-in function, so the expected output follows its wording. The
// capture covers this test process only; what the program prints goes to run.out.
std::string notice() {
    testing::internal::CaptureStdout();
    print_legal_notice();
    return testing::internal::GetCapturedStdout();
}

// Expected only ahead of the help text. A start that fails over its ROMs prints the notice without
// it.
const char* const BANNER =
    "MAZEREC - a tape recorder for Pac-Man arcade games\n"
    "Written by the Mazerec developers\n\n";

// Builds the whole expected listing. Names are padded to 12 columns and sizes to 5, so "pacman.6e"
// and 4096 end up five spaces apart.
std::string rom_list(const char* game, const std::vector<std::pair<const char*, int>>& files) {
    std::string s = std::string(
                        "This is the list of the ROMs required.\n"
                        "All the ROMs must reside in a subdirectory called \"") +
                    game + "\".\nName             Size\n";
    for (const auto& [name, size] : files) {
        char line[64];
        std::snprintf(line, sizeof line, "%-12s %5d bytes\n", name, size);
        s += line;
    }
    return s;
}

// The files stand in the order the program must list them, since the listing is compared as one
// string. That is why pr7.cpu comes before pr6.cpu for piranha.
struct GameRoms {
    const char* game;
    std::vector<std::pair<const char*, int>> files;
};
// Built on the first call and shared afterwards, so the returned reference stays valid. "pacman"
// has to remain the first entry: the missing-ROM test takes its list from index 0.
const std::vector<GameRoms>& all_roms() {
    static const std::vector<GameRoms> roms = {
        {"pacman",
         {{"pacman.6e", 4096},
          {"pacman.6f", 4096},
          {"pacman.6h", 4096},
          {"pacman.6j", 4096},
          {"pacman.5e", 4096},
          {"pacman.5f", 4096}}},
        {"pacplus",
         {{"pacplus.6e", 4096},
          {"pacplus.6f", 4096},
          {"pacplus.6h", 4096},
          {"pacplus.6j", 4096},
          {"pacplus.5e", 4096},
          {"pacplus.5f", 4096}}},
        {"pacmod",
         {{"pacmanh.6e", 4096},
          {"pacmanh.6f", 4096},
          {"pacmanh.6h", 4096},
          {"pacmanh.6j", 4096},
          {"pacmanh.5e", 4096},
          {"pacmanh.5f", 4096}}},
        {"namcopac",
         {{"namcopac.6e", 4096},
          {"namcopac.6f", 4096},
          {"namcopac.6h", 4096},
          {"namcopac.6j", 4096},
          {"namcopac.5e", 4096},
          {"namcopac.5f", 4096}}},
        {"pacmanjp",
         {{"prg1", 2048},
          {"prg2", 2048},
          {"prg3", 2048},
          {"prg4", 2048},
          {"prg5", 2048},
          {"prg6", 2048},
          {"prg7", 2048},
          {"prg8", 2048},
          {"chg1", 2048},
          {"chg2", 2048},
          {"chg3", 2048},
          {"chg4", 2048}}},
        {"hangly",
         {{"hangly.6e", 4096},
          {"hangly.6f", 4096},
          {"hangly.6h", 4096},
          {"hangly.6j", 4096},
          {"hangly.5e", 4096},
          {"hangly.5f", 4096}}},
        {"puckman",
         {{"puckman.6e", 4096},
          {"puckman.6f", 4096},
          {"puckman.6h", 4096},
          {"puckman.6j", 4096},
          {"puckman.5e", 4096},
          {"puckman.5f", 4096}}},
        {"piranha",
         {{"pr1.cpu", 4096},
          {"pr2.cpu", 4096},
          {"pr3.cpu", 4096},
          {"pr4.cpu", 4096},
          {"pr5.cpu", 2048},
          {"pr7.cpu", 2048},
          {"pr6.cpu", 2048},
          {"pr8.cpu", 2048}}},
    };
    return roms;
}

// gtest makes a new fixture object for each test, and with it a new ScratchDir. The tests never
// name the member; they use paths relative to the current directory.
struct CommandLine : ::testing::Test {
    ScratchDir dir;
};

}  // namespace

TEST_F(CommandLine, HelpForNoArgumentsAndTheHelpOptions) {
    const std::string head = BANNER + notice() + "Usage:  MAZEREC gamename [options]\n";
    const std::string help = run("-help").out;
    ASSERT_EQ(help.rfind(head, 0), 0u) << help;
    for (const char* args : {"", "-help", "-h", "-?", "--help", "pacman -list -help", "/help", "nosuch /h"}) {
        Result r = run(args);
        EXPECT_EQ(r.status, 0) << args;
        EXPECT_EQ(r.out, help) << args;
        EXPECT_EQ(r.err, "") << args;
    }
    // Then every option, one line each, in the groups of the user guide.
    std::vector<std::string> lines;
    std::istringstream in(help.substr(head.size()));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    auto line_of = [&](const std::string& start) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind(start, 0) == 0) return static_cast<int>(i);
        return -1;
    };
    const int info = line_of("Information"), running = line_of("Running:"), display = line_of("Display:"),
              sound = line_of("Sound and controls:");
    ASSERT_TRUE(info >= 0 && info < running && running < display && display < sound) << help;
    for (const char* o :
         {"  -headless ", "  -seed N ", "  -learnlog FILE ", "  -frames N ", "  -keys FILE "}) {
        const int at = line_of(o);
        EXPECT_TRUE(at > running && at < display) << o;
    }
    EXPECT_GT(line_of("  -vesa2b "), display);
    EXPECT_GT(line_of("  -soundcard N "), sound);
    EXPECT_GT(line_of("  -listroms "), info);
    for (const std::string& l : lines) EXPECT_LE(l.size(), 80u) << l;
}

TEST_F(CommandLine, ListsTheGames) {
    // Names are right-aligned in columns of ten, seven to a line, so the eighth game falls on a
    // second line.
    const std::string list =
        "\nMAZEREC currently supports the following games:\n\n"
        "    pacman   pacplus    pacmod  namcopac  pacmanjp    hangly   puckman\n"
        "   piranha\n"
        "\nTotal games supported:    8\n";
    const std::string full =
        "NAMES:    DESCRIPTIONS:\n"
        "pacman    \"Pac Man (Midway)\"\n"
        "pacplus   \"Pac Man with Pac Man Plus graphics\"\n"
        "pacmod    \"Pac Man (modified)\"\n"
        "namcopac  \"Pac Man (Namco)\"\n"
        "pacmanjp  \"Pac Man (Namco, alternate)\"\n"
        "hangly    \"Hangly Man\"\n"
        "puckman   \"Puck Man\"\n"
        "piranha   \"Piranha\"\n";
    // out is a reference to list or full above, so both strings must outlive the table. In the
    // rows that name two listings, the later one is printed.
    struct Case {
        const char* args;
        const std::string& out;
    } cases[] = {
        {"-list", list},
        {"pacman /list", list},
        {"nosuch -list", list},  // the listing does not look the game up
        {"-listfull", full},
        {"-listroms -listfull", full},
        {"-listfull -vesa -list", list},
    };
    for (const Case& c : cases) {
        Result r = run(c.args);
        EXPECT_EQ(r.status, 0) << c.args;
        EXPECT_EQ(r.out, c.out) << c.args;
    }
}

TEST_F(CommandLine, ListsTheRomsOfEveryGame) {
    for (const GameRoms& g : all_roms()) {
        // No ROM files are needed for this: the listing succeeds with none of the game folders
        // created.
        Result r = run(std::string(g.game) + " -listroms");
        EXPECT_EQ(r.status, 0) << g.game;
        EXPECT_EQ(r.out, rom_list(g.game, g.files)) << g.game;
    }
    // The pacman list, spelt out.
    const std::string pacman =
        "This is the list of the ROMs required.\n"
        "All the ROMs must reside in a subdirectory called \"pacman\".\n"
        "Name             Size\n"
        "pacman.6e     4096 bytes\n"
        "pacman.6f     4096 bytes\n"
        "pacman.6h     4096 bytes\n"
        "pacman.6j     4096 bytes\n"
        "pacman.5e     4096 bytes\n"
        "pacman.5f     4096 bytes\n";
    // The text above is written out by hand because rom_list could share a layout mistake with the
    // program. Without a game name the listing falls back to pacman, and -listroms after -list
    // wins.
    for (const char* args : {"-listroms", "/listroms", "-list -listroms", "pacman -listroms"}) {
        Result r = run(args);
        EXPECT_EQ(r.status, 0) << args;
        EXPECT_EQ(r.out, pacman) << args;
    }
}

// Having no samples is not an error: nothing is printed and the status is 0. An unknown game with
// the same option is refused, as the next test shows.
TEST_F(CommandLine, ListsNoSamples) {
    for (const char* args : {"-listsamples", "piranha -listsamples", "hangly /listsamples"}) {
        Result r = run(args);
        EXPECT_EQ(r.status, 0) << args;
        EXPECT_EQ(r.out, "") << args;
    }
}

TEST_F(CommandLine, GameNamesAreExactAndCaseSensitive) {
    // A listing stops after the "not supported" line, while a normal start adds the initialization
    // failure. "Pac" shows that the beginning of a name is not enough. These messages go to
    // standard output, so standard error must stay empty.
    struct Case {
        const char* args;
        std::string out;
    } cases[] = {
        {"PACMAN -listroms", "game \"PACMAN\" not supported\n"},
        {"Pac -listsamples", "game \"Pac\" not supported\n"},
        {"PACMAN", "game \"PACMAN\" not supported\nUnable to initialize machine emulation\n"},
        {"Piranha -frameskip 2", "game \"Piranha\" not supported\nUnable to initialize machine emulation\n"},
    };
    for (const Case& c : cases) {
        Result r = run(c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_EQ(r.out, c.out) << c.args;
        EXPECT_EQ(r.err, "") << c.args;
    }
}

TEST_F(CommandLine, MissingRomsEndTheStartWithTheList) {
    const std::string list = rom_list("pacman", all_roms()[0].files);
    // An option of another part alone still starts "pacman".
    for (const char* args : {"pacman", "-vesa"}) {
        Result r = run(args);
        EXPECT_EQ(r.status, 1) << args;
        // ...and where it looked, with the way to the demo game.
        EXPECT_EQ(r.err, "Unable to open ROM directory pacman\n(looked for the folder " +
                             std::filesystem::current_path().string() +
                             "/pacman; ./setup.sh run plays the demo game in build/demo-run)\n")
            << args;
        // No folder: nothing to wait for before the list.
        EXPECT_EQ(r.out, "\n" + notice() + list + "Unable to initialize machine emulation\n") << args;
    }
    // The directory is there but the last file is not.
    make_dir("pacman");
    for (const char* f : {"pacman.6e", "pacman.6f", "pacman.6h", "pacman.6j", "PACMAN.5E"})
        write_file(std::string("pacman/") + f, counting(4096, 1));
    Result r = run("pacman");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Unable to open ROM pacman/pacman.5f: No such file or directory\n");
    // The files read so far were reported as they were checked.
    const std::string found = hex8(rom_checksum(counting(4096, 1).data(), 4096));
    EXPECT_EQ(r.out,
              "The checksum of some ROMs does not match that of the ones ZOLT was tested with.\n"
              "WARNING: the game might not run correctly.\n"
              "Name         Expected  Found\n"
              "pacman.6e    8200be38 " +
                  found +
                  "\n"
                  "pacman.6f    d800bc8a " +
                  found +
                  "\n"
                  "pacman.6h    d800986c " +
                  found +
                  "\n"
                  "pacman.6j    bca63c60 " +
                  found +
                  "\n"
                  "pacman.5e    45346da8 " +
                  found +
                  "\n"
                  "\n" +
                  notice() + "Press return to continue\n" + list +
                  "Unable to initialize machine emulation\n");
}

TEST_F(CommandLine, LogFileIsCreatedEmpty) {
    // Old content shows that the log is emptied when opened, not appended to. The run fails on the
    // game name, so the log must have been opened even for a start that gets no further.
    write_file("error.log", counting(100, 0));
    Result r = run("nosuch -log");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(slurp("error.log"), "");
    // Removed so that the next run would have to create the file anew for the last check to find
    // it.
    std::remove("error.log");
    r = run("-list -log");  // listings end before the log is opened
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(access("error.log", F_OK), 0);
}

TEST_F(CommandLine, UnknownOptionsAreNamedAndIgnored) {
    struct Case {
        const char* args;
        const char* err;
    } cases[] = {
        {"-headles -list", "unknown option -headles ignored\n"},
        {"pacman extra /nosuch -list", "unknown option extra ignored\nunknown option /nosuch ignored\n"},
        // Every option any part reads, values included, draws nothing.
        {"pacman -keys -odd.keys -frameskip 2 -skiplines 3 -soundcard 0 -vgafreq 1 -frames 9 "
         "-wav /tmp/x.wav -seed 7 -learnlog l.txt -headless -nothrottle -vesa -640x480 -vg -list",
         ""},
        {"/list /frames", ""},  // a value missing at the end
    };
    for (const Case& c : cases) {
        Result r = run(c.args);
        EXPECT_EQ(r.status, 0) << c.args;
        EXPECT_EQ(r.err, c.err) << c.args;
    }
    // The game still starts (here it stops at the missing ROM folder).
    Result r = run("-headles");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("unknown option -headles ignored\nUnable to open ROM directory pacman\n", 0), 0u)
        << r.err;
}

TEST_F(CommandLine, KeyScriptIsCheckedBeforeTheRomsAreRead) {
    // A bad line is reported before the ROM report and its "Press return"
    // (here the ROM folder is not even there).
    write_file("keys.txt", {'0', ' ', 'E', 'N', 'T', 'E', 'R', '\n', 'x', ' ', '1', '\n'});
    Result r = run("pacman -headless -keys keys.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "keys.txt:2: bad frame number \"x\"\n");
    EXPECT_EQ(r.out, "Unable to initialize system\n");
    r = run("pacman -headless -keys missing.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Unable to read key script missing.txt: No such file or directory\n");
    EXPECT_EQ(r.out, "Unable to initialize system\n");
}

namespace {

// The program's output on a pseudo-terminal that is also its standard input
// (nothing is ever typed), and its exit status; -1 when it was still running
// after `limit` (it is then killed).
Result run_on_terminal(const std::vector<std::string>& args, std::chrono::milliseconds limit) {
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) return {-1, "", "forkpty failed"};
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{master, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buf[512];
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;  // the program has gone (EIO)
        out.append(buf, static_cast<size_t>(n));
    }
    const int status = proc::reap(pid, std::chrono::milliseconds(2000));
    close(master);
    return {status, out, ""};
}

}  // namespace

TEST_F(CommandLine, AHeadlessRunNeverWaitsOnATerminal) {
    // Our demo set's checksums differ from the table's: the report ends with
    // "Press return to continue", which a headless run prints and goes past.
    ASSERT_TRUE(proc::copy_demo_roms("pacman"));
    const Result r = run_on_terminal({program(), "pacman", "-headless", "-nothrottle", "-frames", "120"},
                                     std::chrono::seconds(20));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Press return to continue"), std::string::npos) << r.out;
}

TEST_F(CommandLine, ValuesAndPathsThatCannotWorkStopTheStartBeforeTheRomReport) {
    ASSERT_TRUE(proc::copy_demo_roms("pacman"));
    make_dir("adir");
    struct Case {
        const char* args;
        const char* err;
    } cases[] = {
        {"pacman -headless -wav /nonexistent/x.wav", "-wav /nonexistent/x.wav: No such file or directory\n"},
        {"pacman -headless -wav adir", "-wav adir: Is a directory\n"},
        {"pacman -headless -learnlog /nonexistent/l.csv",
         "-learnlog /nonexistent/l.csv: No such file or directory\n"},
        {"pacman -headless -frames 0", "-frames needs a whole number from 1 to 1000000000000, not \"0\"\n"},
        {"pacman -headless -seed x", "-seed needs a whole number from 0 to 4294967295, not \"x\"\n"},
        {"pacman -headless -soundcard 9",
         "-soundcard 9: there is no such audio device (the devices are 0 to 2)\n"},
    };
    for (const Case& c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_EQ(r.err, c.err) << c.args;
        EXPECT_EQ(r.out, "") << c.args << ": nothing read, nothing asked";
    }
    // A FIFO or a device is written into: those are fine.
    EXPECT_EQ(run("pacman -headless -frames 2 -wav /dev/null").status, 0);
}
