// A run of a game driven from outside the program (see session.h).
#include "frontend/session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "base/descriptors.h"
#include "cpu/cpu.h"
#include "cpu/memory.h"
#include "cpu/z80.h"
#include "frontend/machine.h"
#include "frontend/records.h"
#include "frontend/run_loop.h"
#include "platform/headless/headless.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "state/state.h"
#include "tape/deck.h"

namespace fs = std::filesystem;

namespace {

// Scan codes of the keys 3 (coin) and 1 (start), as the game's controls
// have them.
constexpr int KEY_COIN = 4;
// These are the codes the standard controls table gives "1 Player Start" and "Coin A", and a press
// reaches the game only while its ports keep those defaults.
constexpr int KEY_START = 2;

// Indexed by the SESSION_STICK_ values, so the order must stay none, up, left, right, down. Entry
// 0 is no key, and code that walks the array has to skip it.
constexpr int stick_keys[] = {0, KEYCODE_UP, KEYCODE_LEFT, KEYCODE_RIGHT, KEYCODE_DOWN};

// The one session of the process. built, platform and playing record how far session_open got, so
// that take_down undoes just the steps that were reached. open becomes true last, once the whole
// chain has worked.
struct Session {
    bool open = false;
    bool built = false, platform = false, playing = false;
    bool powered_once = false;  // a power-on was asked for since the build
    int stick = SESSION_STICK_NONE;
    // Counted from the last power-on. session_start_game times its key presses by it.
    long frame = 0;
    fs::path folder;  // the private working folder
    std::string game;
    // Filled at the first power-on and put back at each later one, so that a new game does not
    // start from what the last one left in memory.
    std::vector<uint8_t> power_on_state;
};
Session session;

// While it lives, standard input reads nothing (the ROM report's "Press
// return" goes on at once), what the program prints goes to `report`, and
// the working folder is the current one.
class Redirect {
public:
    // The streams are flushed first, or text still buffered from the caller would end up in the
    // report. The old descriptors are duplicated before anything is replaced, so that the
    // destructor can put them back.
    Redirect(const fs::path& folder, const fs::path& report) {
        std::fflush(stdout);
        std::fflush(stderr);
        cwd_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        in_ = ::dup(0);
        out_ = ::dup(1);
        err_ = ::dup(2);
        const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (null >= 0) {
            ::dup2(null, 0);
            ::close(null);
        }
        // Standard output and standard error share this one open file and therefore one write
        // position, so neither overwrites the other's lines. Mode 0600 keeps the report to its
        // owner.
        const int rep = ::open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (rep >= 0) {
            ::dup2(rep, 1);
            ::dup2(rep, 2);
            ::close(rep);
        }
        // An end-of-file mark left on stdin from before would otherwise outlast the change of
        // descriptor.
        std::clearerr(stdin);
        // The result is kept for moved(): session_open builds nothing when the folder could not be
        // entered.
        moved_ = ::chdir(folder.c_str()) == 0;
    }
    // The flush comes before the descriptors go back, so that the last lines reach the report and
    // not the caller's terminal. session_open reads the report only after this has run.
    ~Redirect() {
        std::fflush(stdout);
        std::fflush(stderr);
        // The way back goes through the descriptor taken at the start, so no path has to be looked
        // up again.
        if (moved_ && cwd_ >= 0 && ::fchdir(cwd_) != 0) {
        }
        restore(in_, 0);
        restore(out_, 1);
        restore(err_, 2);
        if (cwd_ >= 0) ::close(cwd_);
        // Reading from /dev/null leaves the end-of-file mark on stdin; without this the caller's
        // next read would fail at once.
        std::clearerr(stdin);
    }
    // A copy would restore and close the same saved descriptors a second time.
    Redirect(const Redirect&) = delete;
    Redirect& operator=(const Redirect&) = delete;
    bool moved() const { return moved_; }

private:
    // A negative `saved` means the duplicate could not be made, and `fd` then stays as it is.
    // Otherwise dup2 closes the redirected file on `fd` as it puts the old one back.
    static void restore(int saved, int fd) {
        if (saved < 0) return;
        ::dup2(saved, fd);
        ::close(saved);
    }
    int cwd_ = -1, in_ = -1, out_ = -1, err_ = -1;
    bool moved_ = false;
};

// The whole file without its trailing newlines and spaces. A file that cannot be opened gives an
// empty string.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// Closes in the reverse order of session_open, and also serves a start that failed halfway.
// play_end gets false, so no high score or settings are written. The folder's links are removed,
// not the ROM files they point to. The fresh Session comes last because the flags and the folder
// path are needed until then.
void take_down() {
    Session& s = session;
    if (s.playing) play_end(false);
    if (s.platform) platform_exit();
    if (s.built) machine_release();
    reset_all_records();
    std::error_code ec;
    if (!s.folder.empty()) fs::remove_all(s.folder, ec);
    s = Session{};
}

void hold_key(int code, bool down) { headless_hold(code, down); }

}  // namespace

bool session_is_open() { return session.open; }

// A folder that cannot be read sets `ec` and yields no entries, so the result is 0.
int session_sweep(const char* folder) {
    int removed = 0;
    std::error_code ec;
    const size_t mark = std::strlen(SESSION_FOLDER_MARK);
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
        // "mazerec-session-PID-XXXXXX"
        const std::string name = e.path().filename().string();
        if (name.compare(0, mark, SESSION_FOLDER_MARK) != 0) continue;
        size_t q = mark;
        while (q < name.size() && name[q] >= '0' && name[q] <= '9') ++q;
        // One to nine digits keep the number within a pid_t, and the rest must be a dash and six
        // characters. For "mazerec-session-4711-Ab12Cd" the mark is 16 long, q stops at 20, and 20
        // + 7 is the name's length of 27.
        if (q == mark || q - mark > 9 || q + 7 != name.size() || name[q] != '-') continue;
        const long pid = std::strtol(name.c_str() + mark, nullptr, 10);
        // kill with pid 0 would mean the whole process group, and the folder of the running
        // process is in use.
        if (pid <= 0 || pid == ::getpid()) continue;
        // Signal 0 sends nothing and only asks whether the process exists. ESRCH alone proves it
        // gone; a refusal for lack of permission means that it is there.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;  // alive (or not ours to tell)
        // Only a real folder of ours; remove_all takes the links in it, not
        // what they point to.
        struct stat st {};
        // lstat does not follow links, so a symbolic link with a fitting name fails the directory
        // test and stays.
        if (::lstat(e.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
        std::error_code remove_error;
        if (fs::remove_all(e.path(), remove_error) > 0 && !remove_error) ++removed;
    }
    return removed;
}

// The early checks return before anything has been made. From the working folder on, the stages
// print their reasons into the report, whose text becomes `why`, and take_down clears what was
// opened.
bool session_open(const std::string& game, const std::string& rom_dir, std::string& why) {
    Session& s = session;
    if (s.open) {
        why = "a machine is running in this process already (one per process)";
        return false;
    }
    std::error_code ec;
    // The name becomes one path component below the working folder, so a slash, "." or ".." would
    // lead out of it.
    if (game.empty() || game.find('/') != std::string::npos || game == "." || game == "..") {
        why = "no such game: \"" + game + "\"";
        return false;
    }
    if (!fs::is_directory(rom_dir, ec)) {
        why = "no ROM folder " + rom_dir;
        return false;
    }
    // Folders left by sessions of processes that were killed go first.
    session_sweep(SESSION_TMP);
    std::string tmpl =
        std::string(SESSION_TMP) + "/" + SESSION_FOLDER_MARK + std::to_string(::getpid()) + "-XXXXXX";
    // mkdtemp replaces the six X's in the string itself, so afterwards `tmpl` holds the real path.
    // The process id in front of them is what session_sweep goes by.
    if (!::mkdtemp(tmpl.data())) {
        why = std::string("cannot make a working folder in ") + SESSION_TMP;
        return false;
    }
    s.folder = tmpl;
    s.game = game;
    const fs::path set = s.folder / game;
    fs::create_directory(set, ec);
    // The ROM files, linked (they are only read, at the build), but not the
    // user's settings and high score of the game.
    const fs::path from = fs::absolute(rom_dir, ec);
    for (const fs::directory_entry& e : fs::directory_iterator(from, ec)) {
        const std::string name = e.path().filename().string();
        // is_regular_file follows links, so a ROM file that is itself a link is taken too.
        if (!e.is_regular_file(ec) || name == game + ".cfg" || name == game + ".hi") continue;
        std::error_code link_error;
        fs::create_symlink(e.path(), set / name, link_error);
        if (link_error) fs::copy_file(e.path(), set / name, ec);
    }

    const fs::path report = s.folder / "report.txt";
    bool ok = false;
    {
        // Lives only in this block: its destructor must have flushed the report and left the
        // folder before read_text and take_down run below.
        Redirect r(s.folder, report);
        std::vector<std::string> args = {"mazerec", game, "-headless", "-nothrottle"};
        // The pointers lead into the strings of `args`, which must not change or go away while
        // argv is in use. The closing null is not counted in argc, as with main's arguments.
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int argc = static_cast<int>(args.size());
        if (!r.moved()) {
            std::printf("cannot work in %s\n", s.folder.c_str());
        } else if (headless_parse_options(argc, argv.data()) != 0) {
            std::printf("Unable to initialize system\n");
        } else if (machine_build(game.c_str(), argc, argv.data()) != 0) {
            std::printf("Unable to initialize machine emulation\n");
        } else {
            // Set before platform_init is tried, so that take_down releases the machine if that
            // fails.
            s.built = true;
            if (platform_init(argc, argv.data()) != 0) {
                std::printf("Unable to initialize system\n");
            } else {
                s.platform = true;
                // The ROM links are in this folder too; handed to play_begin it becomes the place
                // of the settings and high-score files, away from the user's own.
                const std::string files = set.string();
                const int begun = play_begin(game.c_str(), files.c_str());
                s.playing = begun == 0;
                ok = s.playing;
                if (!ok) std::printf("Unable to start emulation\n");
            }
        }
    }
    if (!ok) {
        why = "cannot start " + game + " from " + rom_dir + ":\n" + read_text(report);
        take_down();
        return false;
    }
    s.open = true;
    return true;
}

void session_close() {
    if (!session.open) return;
    take_down();
}

// Keys are let go first, so that nothing held in the last game reaches the new one.
void session_power_on(bool seeded, uint64_t seed) {
    Session& s = session;
    if (!s.open) return;
    session_hold_stick(SESSION_STICK_NONE);
    hold_key(KEY_COIN, false);
    hold_key(KEY_START, false);
    if (!s.powered_once) {
        // The machine as the build left it, for the power-ons to come.
        state_capture(s.power_on_state);
    } else {
        std::string why;
        state_restore(s.power_on_state.data(), s.power_on_state.size(), why);
    }
    // The first unseeded power-on skips the reset, as the build has just done one. With a seed it
    // is needed even then, and the seed has to be in place before it.
    if (s.powered_once || seeded) {
        if (seeded) z80_core_state.reset_seed = seed;
        cpu_machine_reset();
    }
    // The deck follows the new game from the start.
    tape_deck_state_reset();
    if (seeded) {
        tape_options.fixed_seed = true;
        // Folds both halves of the seed into 32 bits: 0x0000000100000002 gives 2 ^ 1 = 3, and a
        // seed below 2^32 stays unchanged.
        tape_options.seed = static_cast<uint32_t>(seed ^ (seed >> 32));
    }
    s.powered_once = true;
    s.frame = 0;
}

// Meant to follow a power-on directly: the presses compare the session's frame count for equality,
// so a run already past frame 300 gets no coin. If the game is already in play it returns at once.
bool session_start_game(std::string& why, bool until_ready) {
    Session& s = session;
    if (!s.open) {
        why = "no machine";
        return false;
    }
    struct Press {
        long at;
        int code;
    };
    const Press presses[] = {{SESSION_COIN_FRAME, KEY_COIN}, {SESSION_START_FRAME, KEY_START}};
    // 320 + 20000, so the start is given up at frame 20320.
    const long limit = SESSION_START_FRAME + SESSION_START_BUDGET;
    while (tape_deck.game_state != GS_PLAY && !(until_ready && tape_deck.game_state == GS_READY)) {
        if (s.frame >= limit) {
            why = std::string("the game did not reach ") + (until_ready ? "\"READY!\"" : "play") +
                  " within " + std::to_string(limit) + " frames (the deck saw " +
                  tape_state_name(tape_deck.game_state) + ")";
            return false;
        }
        // Runs before the frame it applies to: the coin is down for frames 300 and 301 and
        // released at 302, the start button for 320 and 321. Frames must go one at a time here, or
        // a press could be stepped over.
        for (const Press& p : presses) {
            if (s.frame == p.at) hold_key(p.code, true);
            if (s.frame == p.at + SESSION_PRESS_FRAMES) hold_key(p.code, false);
        }
        if (!session_frames(1)) {
            why = "the run ended";
            return false;
        }
    }
    // The loop may end between a press and its release.
    hold_key(KEY_COIN, false);
    hold_key(KEY_START, false);
    return true;
}

// A value out of range counts as none. The old direction is released before the new one is
// pressed, so this function holds at most one key down.
void session_hold_stick(int direction) {
    Session& s = session;
    if (direction < SESSION_STICK_NONE || direction > SESSION_STICK_DOWN) direction = SESSION_STICK_NONE;
    if (direction == s.stick) return;
    if (s.stick != SESSION_STICK_NONE) hold_key(stick_keys[s.stick], false);
    if (direction != SESSION_STICK_NONE) hold_key(stick_keys[direction], true);
    s.stick = direction;
}

bool session_frames(long frames) {
    if (!session.playing) return false;
    const int result = play_frames(frames);
    session.frame += frames;
    return result == 0;
}

void session_set_pictures(bool on) { run_state.pictures = on; }

// Does nothing without a session, a board with a paint function or a screen. It paints into the
// bitmap that session_screen returns.
void session_paint() {
    const MachineSpec* m = machine.board;
    if (session.open && m && m->video_paint && machine.screen) m->video_paint(machine.screen);
}

long session_frame() { return session.frame; }

// The bitmap belongs to the machine; the caller must not free it or use it after session_close.
const Bitmap* session_screen() { return session.open ? machine.screen : nullptr; }

void session_pen_rgb(int pen, uint8_t rgb[3]) {
    int r = 0, g = 0, b = 0;
    pen_read_rgb(pen, &r, &g, &b);
    rgb[0] = static_cast<uint8_t>(r);
    rgb[1] = static_cast<uint8_t>(g);
    rgb[2] = static_cast<uint8_t>(b);
}

const uint8_t* session_memory() { return session.open ? data_space : nullptr; }

// A copy of the moment: the values do not follow later frames.
SessionView session_view() {
    return SessionView{tape_deck.game_state, tape_deck.level, screen_score(), screen_lives()};
}

bool session_has_states() { return true; }

// The frame count is kept by the session, so a caller that wants to go back stores session_frame()
// beside the state and hands it to session_restore.
bool session_capture(std::vector<uint8_t>& out, std::string& why) {
    if (!session.open) {
        why = "no machine";
        return false;
    }
    state_capture(out);
    return true;
}

// A refused state returns before the stick or the frame count is touched.
bool session_restore(const uint8_t* data, size_t size, long frame, std::string& why) {
    if (!session.open) {
        why = "no machine";
        return false;
    }
    if (!state_restore(data, size, why)) return false;
    // The stick is held again by the next frame's action.
    session.stick = SESSION_STICK_NONE;
    // The keys are released together with the mark above. With the mark alone, session_hold_stick
    // would take a key still down for released and not let it go.
    for (int code : stick_keys)
        if (code) hold_key(code, false);
    session.frame = frame;
    return true;
}
