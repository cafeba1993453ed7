// The in-process runner of the demo game (see demo_run.h).
#include "demo_run.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "cpu/cpu.h"
#include "cpu/memory.h"
#include "drivers/pacman/pacman.h"
#include "drivers/pacman/wavesound.h"
#include "base/descriptors.h"
#include "frontend/machine.h"
#include "frontend/run_loop.h"
#include "base/vidram.h"
#include "input/input_ports.h"
#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "support/state.h"
#include "tape/deck.h"
#include "support/process.h"

namespace fs = std::filesystem;

namespace demo {

fs::path rom_set_dir() { return fs::path(MAZEREC_BINARY_DIR) / "demo" / "pacman"; }

// Removes the first two non-comment lines that contain ENTER and keeps the rest: "0 ENTER", "0
// ENTER", "300 3 2" comes out as "300 3 2". A '#' line that mentions ENTER is kept and not
// counted, and so is a third ENTER, which belongs to the game.
std::string game_part(const std::string& script) {
    std::istringstream in(script);
    std::string line, out;
    int enters = 0;
    while (std::getline(in, line)) {
        if (enters < 2 && line.find("ENTER") != std::string::npos && line[0] != '#') {
            ++enters;
            continue;
        }
        out += line + "\n";
    }
    return out;
}

namespace {
int live_runs = 0;
}

// Each step that can fail returns early with ok_ still false. The flag for a step is set right
// after it succeeds, so the destructor undoes just the steps that were reached.
Run::Run(const std::string& key_script, const std::vector<std::string>& extra_args) {
    if (live_runs > 0) return;  // the machine is taken
    ++live_runs;
    // Set before anything can fail, so the destructor cleans up after a half-built Run. A Run
    // refused above leaves it false, and its destructor must not touch the machine another Run is
    // using.
    counted_ = true;
    tape_deck_state_reset();
    old_cwd_ = fs::current_path();
    char tmpl[] = "/tmp/mazerec-demo-XXXXXX";
    if (!::mkdtemp(tmpl)) return;
    dir_ = tmpl;
    std::error_code ec;
    if (!proc::copy_demo_roms(dir_ / "pacman")) return;
    {
        std::ofstream keys(dir_ / "keys.txt");
        keys << key_script;
    }
    // From here relative names such as keys.txt and pacman/pacman.hi land in the temporary folder.
    fs::current_path(dir_);
    // The checksum report waits for Return: give it the end of input.
    if (!std::freopen("/dev/null", "r", stdin)) return;

    std::vector<std::string> args = {"mazerec", "pacman", "-headless", "-nothrottle", "-keys", "keys.txt"};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    std::vector<char*> argv;
    // The pointers refer to the strings' own buffers, so args must not grow or change after this
    // loop. The closing null is not counted in argc.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(args.size());

    if (machine_build("pacman", argc, argv.data()) != 0) return;
    built_ = true;
    if (platform_init(argc, argv.data()) != 0) return;
    platform_ = true;
    run_loop_state_reset();
    if (screen_open() != 0) return;
    screen_ = true;
    const MachineSpec* m = machine.board;
    if (m->video_begin && m->video_begin() != 0) return;
    video_ = true;
    scores_loaded = false;
    std::snprintf(scores_path, sizeof scores_path, "pacman/pacman.hi");
    const PlatformBackend* b = platform_backend();
    if (b && b->frame_tick) b->frame_tick(0);
    cpu_machine_reset();
    ok_ = true;
}

// Undoes the constructor in reverse order. The old working directory comes back before the
// temporary folder is removed, and the error code keeps a failed removal from throwing out of the
// destructor.
Run::~Run() {
    if (!counted_) return;
    --live_runs;
    if (video_ && machine.board->video_end) machine.board->video_end();
    if (screen_) screen_close();
    if (platform_) platform_exit();
    if (built_) machine_release();
    support::reset_all_state();
    if (!old_cwd_.empty()) fs::current_path(old_cwd_);
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
}

// Counts one frame even when a reset makes the CPU run twice. A Run that is not ok returns false
// without counting, which also ends until() at once.
bool Run::frame() {
    if (!ok_) return false;
    ports_rebuild();
    if (cpu_run_one_frame()) {
        // a reset was asked for (F3, the DIP alert's Enter): as the program's
        // frame loop does, the machine starts again and the frame is run
        cpu_machine_reset();
        ports_rebuild();
        cpu_run_one_frame();
    }
    ++frames_;
    return frame_update() == 0;
}

// Each PORT_START moves on one port, counting from 0, so port 2 is the third. With owned_bits and
// mask both 0x0c, a base value of 0xc1 and value 0x0c give 0xcd.
void Run::set_dip(int mask, int value) {
    int port = -1;
    for (InputPort* p = machine.input_ports; p && (p->kind & 0xffff) != PORT_LIST_END; ++p) {
        if ((p->kind & 0xffff) == PORT_START) {
            ++port;
            continue;
        }
        if (port == 2 && (p->kind & 0xffff) == IPK_DIP_NAME && (p->owned_bits & mask))
            p->base_value = static_cast<uint8_t>((p->base_value & ~mask) | (value & mask & p->owned_bits));
    }
}

void Run::poke(int address, int value) { data_space[address & 0xffff] = static_cast<uint8_t>(value); }

// Goes from the highest byte down, two digits a byte: the bytes 0x50 0x12 0x00 0x00 make 0, 0, 12
// and then 12 * 100 + 50 = 1250.
long Run::bcd(int address, int bytes) const {
    long v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        const int b = peek(address + i);
        v = v * 100 + (b >> 4) * 10 + (b & 15);
    }
    return v;
}

int Run::peek(int address) const { return data_space[address & 0xffff]; }

// The three ranges are joined without gaps into 3088 bytes, so an index is not an address: 0x4c00
// sits at index 0x800 and 0x5060 at 0xc00.
std::vector<uint8_t> Run::ram() const {
    std::vector<uint8_t> out;
    out.reserve(0x800 + 0x400 + 0x10);
    for (int a = 0x4000; a < 0x4800; ++a) out.push_back(data_space[a]);
    for (int a = 0x4c00; a < 0x5000; ++a) out.push_back(data_space[a]);
    for (int a = 0x5060; a < 0x5070; ++a) out.push_back(data_space[a]);
    return out;
}

}  // namespace demo
