// Running other programs from tests: tools, the program under test, and a
// private X server (Xvfb) that picks its own free display number.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace proc {

// Whether a command is on the PATH.
bool have(const char* tool);
// Standard output of a shell command; empty on failure.
std::string run(const std::string& cmd);
// Standard output of a shell command and its exit status (-1 when it did
// not exit normally).
struct Output {
    int status;
    std::string text;
};
Output run_status(const std::string& cmd);
// The program under test: $MAZEREC_BIN, else mazerec in the build folder.
std::string program();
// A file's bytes as a string (empty when it cannot be read).
std::string slurp(const std::string& path);
// The demo game's ROM set as the build made it (build/demo/pacman).
std::string demo_rom_dir();
// Copies only the six ROM files of the demo set into `game_dir` (made when
// missing), so that a player's pacman.cfg or pacman.hi beside them in the
// build never changes a test. False when one is missing or cannot be copied.
bool copy_demo_roms(const std::string& game_dir);
// Polls `done` every 50 ms until it holds or `limit` has passed.
bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit);
// Starts a program (args[0] is its path) in `dir` (unless empty) with its
// output in `out_path`, standard input from /dev/null and `env` added to the
// environment; `fd3`, when not -1, becomes its descriptor 3.
pid_t spawn(const std::vector<std::string>& args, const std::string& dir, const std::string& out_path,
            const std::vector<std::string>& env, int fd3 = -1);
// Waits up to `limit` for the process; its exit status (128 + signal when
// killed by one), or -1 when it was still running (it is then killed).
int reap(pid_t pid, std::chrono::milliseconds limit);

// A private X server for one test.
class Xvfb {
public:
    Xvfb() = default;
    ~Xvfb() { stop(); }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    // Starts the server (its log in `log_path`) and waits until it answers;
    // false when it does not.
    bool start(const std::string& log_path);
    void stop();
    // ":N"
    const std::string& display() const { return display_; }
    // A shell command run against this display, for 20 seconds at most.
    std::string x(const std::string& cmd) const { return run("DISPLAY=" + display_ + " timeout 20 " + cmd); }

private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace proc
