// A test ROM set in the "pacman" layout, made by the tests themselves: a small
// hand-assembled Z80 program plus our own tiles and sprites encoded in the
// board's graphics layout. The files are written under the names and with the
// checksums the game's ROM table expects (pacman unless another game of the
// family is asked for), so the set loads without a checksum complaint.
//
// What the program does:
//   - fills video RAM with tile code = offset & 0xff, half through the window
//     at 0x4000 and half through the one at 0xc000, and colour RAM with
//     colour code = ((offset & 0xff) ^ (4 + (offset >> 8))) & 0x1f through
//     0x4400 and 0xc400 (writing 0xc7f5 too, which is beyond the second
//     window and must not reach colour RAM);
//   - writes `flip` to 0x5003, eight sprites into 0x4ff0 / 0x5060, and sets
//     the work RAM bytes that move the sprite fix slots to 10 and 6;
//   - sets IM 2 with I = 0x30, writes the vector 0x40 to port 0 and enables
//     the interrupt at 0x5000; a decoy handler sits behind vector 0xff;
//   - the interrupt handler counts interrupts at 0x4c00, shows the count as
//     the tile at video offset 0x0e0 (written through 0xc0e0) and as sprite
//     0's x position, and copies IN0, IN1 and DSW1 into video offsets 0x041,
//     0x042 and 0x043.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Bitmap;

namespace testrom {

struct Options {
    int flip = 0;               // byte written to 0x5003 at start
    bool speedup_bytes = true;  // 0xbe / 0x00 at 0x180b / 0x1ffd (the patchable pair)
};

// Work RAM addresses the program uses.
constexpr int COUNTER_ADDR = 0x4c00;  // interrupts taken
constexpr int DECOY_ADDR = 0x4c01;    // 0xee when the wrong vector was taken
constexpr int COUNTER_CELL = 0x0e0;   // video offset showing the count
constexpr int IN0_CELL = 0x041, IN1_CELL = 0x042, DSW1_CELL = 0x043;
constexpr int BEYOND_WINDOW_ADDR = 0xc7f5;      // written with 0x1e
constexpr int FIX_SLOT_A = 10, FIX_SLOT_B = 6;  // what the program's work RAM selects

struct Images {
    std::vector<uint8_t> program;   // region 0, 65536 bytes
    std::vector<uint8_t> graphics;  // region 1, 8192 bytes: tiles at 0, sprites at 0x1000
};

// The two regions as the set's files hold them, with each file's checksum
// matched to the ROM table of `game` (any game of the family: the files are
// cut from the regions as its table says).
Images build(const Options& options = {}, const char* game = "pacman");

// Writes the files of the game's ROM table into `dir` (created when missing),
// e.g. TMP/pacman. False for an unknown game or when a file cannot be written.
bool write_set(const std::string& dir, const Options& options = {}, const char* game = "pacman");

// Pixel value 0-3 of an element, decoded from the images by the layout rules
// (independently of the emulator's decoder). x, y as the element is drawn
// unflipped.
int tile_pixel(const Images& images, int code, int x, int y);
int sprite_pixel(const Images& images, int code, int x, int y);

// The board RAM the program leaves after `interrupts` interrupts, with the
// given port values read by the last one.
struct BoardRam {
    uint8_t video[1024];
    uint8_t color[1024];
    uint8_t sprite_attr[16];
    uint8_t sprite_pos[16];
};
BoardRam expected_ram(int interrupts, uint8_t in0 = 0xff, uint8_t in1 = 0xff, uint8_t dsw1 = 0xc9);

// The screen (224 x 288 pens, row after row) that the board's rules give for
// this RAM: tile placement, flip, sprite origins and fix slots, the wrap copy,
// sprite clip and transparency. `lookup` holds the 128 palette indices of the
// colour lookup, `pen_of_color` the pen of each of the 16 palette colours.
constexpr int SCREEN_W = 224, SCREEN_H = 288;
std::vector<uint8_t> reference_frame(const Images& images, const BoardRam& ram, int flip, int fix_slot_a,
                                     int fix_slot_b, const uint8_t* lookup, const uint8_t* pen_of_color);

// Undoes what a test did to run a set by hand after machine_build: the
// board's video, the decoded sets, the screen Bitmap, the machine, and the
// board's state records that its maps pointed into.
void release_board(Bitmap* screen);

}  // namespace testrom
