// Running other programs from tests, and a private Xvfb.
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace proc {

// Runs shell commands through popen and programs through fork and execv, and builds a private X
// server on both. A pid from spawn has to go to reap, which polls it with wait_for and kills what
// outstays the limit. Xvfb::start spawns the server, reads the display number from a pipe and
// polls with xwininfo until an answer comes; stop sends SIGTERM and reaps.
bool have(const char* tool) {
    std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

std::string run(const std::string& cmd) { return run_status(cmd).text; }

Output run_status(const std::string& cmd) {
    Output out{-1, {}};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.text.append(buf, n);
    const int rc = pclose(p);
    // pclose returns a wait status, not an exit code: on Linux exit 3 arrives as 0x0300, and
    // WEXITSTATUS makes it 3.
    out.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

std::string demo_rom_dir() { return std::string(MAZEREC_BINARY_DIR) + "/demo/pacman"; }

bool copy_demo_roms(const std::string& game_dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(game_dir, ec);
    for (const char* rom : {"pacman.6e", "pacman.6f", "pacman.6h", "pacman.6j", "pacman.5e", "pacman.5f"}) {
        fs::copy_file(fs::path(demo_rom_dir()) / rom, fs::path(game_dir) / rom,
                      fs::copy_options::overwrite_existing, ec);
        if (ec) return false;
    }
    return true;
}

std::string program() {
    const char* bin = std::getenv("MAZEREC_BIN");
    return bin && *bin ? bin : std::string(MAZEREC_BINARY_DIR) + "/mazerec";
}

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // One more test after the deadline counts a condition that came true during the last sleep; a
    // zero limit still tests once.
    return done();
}

pid_t spawn(const std::vector<std::string>& args, const std::string& dir, const std::string& out_path,
            const std::vector<std::string>& env, int fd3) {
    pid_t pid = fork();
    // The parent leaves here, with -1 if fork failed. The rest runs in the child, which ends in
    // execv or _exit and does not return into the test.
    if (pid != 0) return pid;
    if (fd3 >= 0 && fd3 != 3) {
        dup2(fd3, 3);
        close(fd3);
    }
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
    if (FILE* out = std::fopen(out_path.c_str(), "w")) {
        dup2(fileno(out), 1);
        dup2(fileno(out), 2);
    }
    const int devnull = ::open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, 0);
    // putenv keeps the pointer it is given, so each entry needs a copy that stays allocated until
    // execv.
    for (const std::string& e : env) putenv(strdup(e.c_str()));
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

int reap(pid_t pid, std::chrono::milliseconds limit) {
    int status = 0;
    if (!wait_for([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    // A process ended by SIGTERM (15) gives 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool Xvfb::start(const std::string& log_path) {
    // Xvfb takes the first free display number and tells us which on fd 3.
    // An X server resets itself when its last client leaves, and a client
    // that connects while it does so is turned away ("unable to open
    // display"); every xdotool call is a client of its own, and the program
    // under test may connect just after one, so the server never resets.
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_ = spawn({"/usr/bin/env", "Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten",
                  "tcp", "-noreset"},
                 "", log_path, {}, fds[1]);
    close(fds[1]);
    // The number comes once the server listens; a loaded machine may take a
    // while to get there, a server that never does is given up on.
    std::string number;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd p{fds[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char ch;
        if (read(fds[0], &ch, 1) != 1 || ch == '\n') break;
        number += ch;
    }
    close(fds[0]);
    if (pid_ <= 0 || number.empty()) return false;
    display_ = ":" + number;
    return wait_for([&] { return x("xwininfo -root 2>/dev/null").find("Window id") != std::string::npos; },
                    std::chrono::seconds(60));
}

void Xvfb::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        reap(pid_, std::chrono::seconds(5));
        pid_ = -1;
    }
}

}  // namespace proc
