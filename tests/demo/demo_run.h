// Runs the demo game's ROM set (as the build made it) in this process: the
// machine, the headless backend with a key script, and the run loop's frame
// update, one emulated frame at a time, so a test can read the game's RAM
// between frames.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace demo {

// The folder the build writes the set into.
std::filesystem::path rom_set_dir();

// A key script of the demo game (the text of demo/demo-keys.txt) without
// the two presses that pass the start screens, which the in-process run does
// not show.
std::string game_part(const std::string& script);

// Game RAM the tests read (Z80 addresses).
constexpr int READY_CELL = 0x4252;
constexpr int STARTING = 0x4dd6;
constexpr int DYING = 0x4da5;
constexpr int ENERGIZED = 0x4da6;
constexpr int FLASH_CELL = 0x47a0;
constexpr int GHOSTS_EATEN = 0x4dd0;
constexpr int FRUIT_POINTS_CELL = 0x41f2;
constexpr int HISCORE = 0x4e88;
inline int ghost_out(int g) { return 0x4d9f + g; }
inline int ghost_edible(int g) { return 0x4da6 + g; }
inline int ghost_home(int g) { return 0x4dab + g; }

// The program's own variables (white-box set-ups and checks).
constexpr int VAR_MODE = 0x4c07;
constexpr int VAR_CREDITS = 0x4c06;
constexpr int VAR_LEVEL = 0x4c0a;
constexpr int VAR_LIVES = 0x4c0b;
constexpr int VAR_SCORE = 0x4c0c;       // 4 bytes BCD, lowest first
constexpr int VAR_FOOD_LEFT = 0x4c11;   // 2 bytes
constexpr int VAR_FOOD_EATEN = 0x4c13;  // 2 bytes
constexpr int VAR_OVERRUNS = 0x4c2e;    // frames whose work ran into the next
constexpr int PLAYER = 0x4c80;          // x, y, direction, ...
inline int ghost_actor(int g) { return 0x4c90 + 16 * (g - 1); }
constexpr int ACTOR_STATE = 5;
constexpr int MODE_PLAY = 4;

// Maze cell of column x, row y.
constexpr int maze_cell(int x, int y) { return 0x4000 + 0x3a0 + y - 32 * x; }

class Run {
public:
    // Copies the set into a fresh folder, writes the key script there and
    // builds the machine headless. ok() tells whether it all worked; it does
    // not while another Run lives (there is one machine per process).
    Run(const std::string& key_script, const std::vector<std::string>& extra_args = {});
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    bool ok() const { return ok_; }
    // Sets the DIP switch bits `mask` of port 2 (DSW1) to `value`.
    void set_dip(int mask, int value);
    // Writes a byte of the game's RAM (white-box set-ups).
    void poke(int address, int value);
    // One emulated frame; false once the run loop asks to stop.
    bool frame();
    // Frames until pred(*this) holds, at most `limit`; true when it held.
    template <typename Pred>
    bool until(Pred pred, long limit) {
        for (long i = 0; i < limit; ++i) {
            if (pred(*this)) return true;
            if (!frame()) return false;
        }
        return pred(*this);
    }
    long frames() const { return frames_; }
    int peek(int address) const;
    // A packed BCD number of `bytes` bytes at `address`, lowest digits first.
    long bcd(int address, int bytes) const;
    // The whole game RAM: video, colour and work RAM, sprites.
    std::vector<uint8_t> ram() const;
    const std::filesystem::path& folder() const { return dir_; }

private:
    bool ok_ = false;
    bool counted_ = false;
    bool built_ = false, platform_ = false, screen_ = false, video_ = false;
    long frames_ = 0;
    std::filesystem::path old_cwd_, dir_;
};

}  // namespace demo
