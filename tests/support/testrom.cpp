// The test ROM set: its program, graphics and files, and the screen the
// board's rules give for its RAM (see testrom.h).
#include "support/testrom.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <map>

#include "drivers/pacman/games.h"
#include "drivers/pacman/pacman.h"
#include "drivers/pacman/wavesound.h"
#include "tape/deck.h"
#include "tape/learner.h"
#include "base/bitmap.h"
#include "base/gfx.h"
#include "frontend/machine.h"
#include "base/vidram.h"

namespace testrom {
namespace {

// Builds a small Z80 program and patterned graphics as a ROM set, and works out separately what
// the board should show for it. build assembles the program, draws the art and then balances each
// file's checksum; write_set puts the same images on disk. expected_ram gives the RAM the program
// leaves after a number of interrupts, and reference_frame paints such RAM pixel by pixel. A
// change to the fill loops or the interrupt handler in assemble needs the same change in
// video_code, color_code or expected_ram.
constexpr int PROGRAM_SIZE = 65536;
constexpr int GRAPHICS_SIZE = 8192;
constexpr int HANDLER_ADDR = 0x0200;
constexpr int DECOY_HANDLER_ADDR = 0x0280;
constexpr int TABLES_ADDR = 0x0300;
// In interrupt mode 2 the Z80 reads the handler's address from I << 8 | vector, here 0x3040. The
// decoy's address sits at 0x30ff, where a bus byte of 0xff would lead.
constexpr int VECTOR_I = 0x30, VECTOR = 0x40;

// A tiny assembler: bytes at a current address, labels with fix-ups.
class Asm {
public:
    // Writes straight into the caller's memory, which must already be large enough, as nothing
    // here grows it.
    explicit Asm(std::vector<uint8_t>& mem) : mem_(mem) {}
    void org(int a) { pc_ = a; }
    int pc() const { return pc_; }
    void b(std::initializer_list<int> bytes) {
        for (int v : bytes) mem_[static_cast<size_t>(pc_++)] = static_cast<uint8_t>(v);
    }
    void w(int v) { b({v & 0xff, (v >> 8) & 0xff}); }
    void label(const std::string& name) { labels_[name] = pc_; }
    // clang-format off
    void ref16(const std::string& name) { abs_.push_back({pc_, name}); w(0); }
    // A reference notes its own address and leaves a zero byte, so code can jump to labels defined
    // later. resolve has to run after the last label.
    void rel8(const std::string& name) { rel_.push_back({pc_, name}); b({0}); }
    // clang-format on
    void resolve() {
        for (auto& [at, name] : abs_) {
            // at() throws for a label that was never defined, where [] would quietly give address
            // 0.
            int v = labels_.at(name);
            mem_[static_cast<size_t>(at)] = static_cast<uint8_t>(v);
            mem_[static_cast<size_t>(at + 1)] = static_cast<uint8_t>(v >> 8);
        }
        // A relative jump counts from the byte after its operand. For a jump to itself the label
        // is at - 1, which gives -2, stored as 0xfe.
        for (auto& [at, name] : rel_)
            mem_[static_cast<size_t>(at)] = static_cast<uint8_t>(labels_.at(name) - (at + 1));
    }

    // The instructions the program uses.
    // clang-format off
    void ld_a(int n) { b({0x3e, n}); }
    void ld_mem_a(int a) { b({0x32}); w(a); }
    void ld_a_mem(int a) { b({0x3a}); w(a); }
    void ld_hl(int n) { b({0x21}); w(n); }
    void ld_hl(const std::string& l) { b({0x21}); ref16(l); }
    void ld_de(int n) { b({0x11}); w(n); }
    void ld_bc(int n) { b({0x01}); w(n); }
    void ld_sp(int n) { b({0x31}); w(n); }
    void call(const std::string& l) { b({0xcd}); ref16(l); }
    void jr(const std::string& l) { b({0x18}); rel8(l); }
    void jr_nz(const std::string& l) { b({0x20}); rel8(l); }
    // clang-format on

private:
    std::vector<uint8_t>& mem_;
    int pc_ = 0;
    std::map<std::string, int> labels_;
    std::vector<std::pair<int, std::string>> abs_, rel_;
};

struct SpriteInit {
    // x and y are the raw position bytes, and reference_frame draws at 239 - x, 272 - y. The entry
    // with x 244 and y 50 lands at -5, 222, cut by the left edge. A code must stay below 64 to fit
    // the attribute byte beside the flips.
    int code, flip_x, flip_y, color, x, y;
};
// Sprite 0's x position is the interrupt count; the others stay put. They
// cover both flips, overlaps (1 over 2), the left and right edges, the
// bottom of the clip with the wrap copy at the top (5), the colour code
// modulo (7) and colour codes whose lookup holds palette colour 0.
constexpr SpriteInit SPRITES[8] = {
    {1, 0, 0, 1, 0, 100},   {2, 1, 0, 9, 100, 120}, {3, 0, 1, 16, 110, 128}, {4, 1, 1, 21, 60, 200},
    {5, 0, 0, 25, 244, 50}, {6, 0, 0, 30, 24, 10},  {7, 1, 0, 31, 150, 20},  {8, 0, 0, 0x21, 200, 255},
};

uint8_t video_code(int o) { return static_cast<uint8_t>(o & 0xff); }
// Same value as the fill loop's l ^ h, since 0x44 and 0xc4 both end in 4 in their low five bits.
// Offset 0x2f5 gives (0xf5 ^ 6) & 0x1f = 0x13.
uint8_t color_code(int o) { return static_cast<uint8_t>(((o & 0xff) ^ (4 + (o >> 8))) & 0x1f); }

void assemble(std::vector<uint8_t>& mem, const Options& options) {
    Asm a(mem);
    a.org(0x0000);
    a.b({0xf3});  // di
    // The first push goes to 0x4fef, just below the sprite attributes at 0x4ff0.
    a.ld_sp(0x4ff0);
    a.b({0xaf});         // xor a
    a.ld_mem_a(0x5000);  // interrupt off
    a.ld_mem_a(0x5001);  // sound off
    a.ld_a(options.flip);
    a.ld_mem_a(0x5003);
    // Video RAM through both windows, colour RAM through both windows.
    a.ld_hl(0x4000);
    a.ld_bc(0x0200);
    a.call("fill_video");
    a.ld_hl(0xc200);
    a.ld_bc(0x0200);
    a.call("fill_video");
    a.ld_hl(0x4400);
    a.ld_bc(0x0200);
    a.call("fill_color");
    a.ld_hl(0xc600);
    // Stops at 0xc7ef; the last sixteen cells are filled through the lower window below.
    a.ld_bc(0x01f0);
    a.call("fill_color");
    a.ld_hl(0x47f0);
    a.ld_bc(0x0010);
    a.call("fill_color");
    // expected_ram has no entry for this byte, so it counts on the write not showing up in video
    // or colour RAM.
    a.ld_a(0x1e);
    a.ld_mem_a(BEYOND_WINDOW_ADDR);
    // Sprites.
    a.ld_hl("sprite_attr");
    a.ld_de(0x4ff0);
    a.ld_bc(16);
    a.b({0xed, 0xb0});  // ldir
    a.ld_hl("sprite_pos");
    a.ld_de(0x5060);
    a.ld_bc(16);
    a.b({0xed, 0xb0});
    // Work RAM that selects the fix slots 10 and 6.
    a.ld_a(1);
    a.ld_mem_a(0x4da6);
    a.ld_mem_a(0x4dd1);
    // A slot is a byte offset into sprite RAM with two bytes a sprite, so halving gives the sprite
    // number: offset 6 is sprite 3.
    a.ld_a(FIX_SLOT_B / 2);
    a.ld_mem_a(0x4da4);
    // IM 2, vector through port 0, interrupt on.
    a.ld_a(VECTOR_I);
    a.b({0xed, 0x47});  // ld i,a
    a.b({0xed, 0x5e});  // im 2
    a.ld_a(VECTOR);
    a.b({0xd3, 0x00});  // out (0),a
    a.ld_a(1);
    // Comes after I, the mode and the port are set; an interrupt before that would jump through
    // the wrong address.
    a.ld_mem_a(0x5000);
    a.b({0xfb});  // ei
    a.label("main");
    // From here on only the handler changes RAM, so the screen depends on the interrupt count and
    // the ports alone.
    a.jr("main");

    a.label("fill_video");                // (hl) = l for bc bytes
    // dec bc sets no flags, so b | c is tested instead. A count of 0 would run 65536 times.
    a.b({0x75, 0x23, 0x0b, 0x78, 0xb1});  // ld (hl),l; inc hl; dec bc; ld a,b; or c
    a.jr_nz("fill_video");
    a.b({0xc9});
    a.label("fill_color");  // (hl) = (l ^ h) & 0x1f for bc bytes
    // ld a,l; xor h; and 0x1f; ld (hl),a; inc hl; dec bc; ld a,b; or c. The mask makes both
    // windows agree: 0x46 and 0xc6 both leave 6.
    a.b({0x7d, 0xac, 0xe6, 0x1f, 0x77, 0x23, 0x0b, 0x78, 0xb1});
    a.jr_nz("fill_color");
    a.b({0xc9});

    a.org(HANDLER_ADDR);
    a.label("handler");
    a.b({0xf5, 0xe5});  // push af; push hl
    // The program does not clear the counter itself, and expected_ram counts from zero, so this
    // byte must be zero at the start.
    a.ld_hl(COUNTER_ADDR);
    a.b({0x34, 0x7e});  // inc (hl); ld a,(hl)
    // Written through the upper window while the port cells below use the lower one, so each
    // interrupt exercises both.
    a.ld_mem_a(0xc000 + COUNTER_CELL);
    a.ld_mem_a(0x5060);  // sprite 0 x
    // Reading 0x5000 gives the first input port, though writing it switches the interrupt.
    a.ld_a_mem(0x5000);
    a.ld_mem_a(0x4000 + IN0_CELL);
    a.ld_a_mem(0x5040);
    a.ld_mem_a(0x4000 + IN1_CELL);
    a.ld_a_mem(0x5080);
    a.ld_mem_a(0x4000 + DSW1_CELL);
    // ei takes effect after the following instruction, so reti completes before the next interrupt
    // can nest.
    a.b({0xe1, 0xf1, 0xfb, 0xed, 0x4d});  // pop hl; pop af; ei; reti

    a.org(DECOY_HANDLER_ADDR);
    a.label("decoy");
    a.b({0xf5});
    // Leaves a mark at DECOY_ADDR that shows the wrong vector was taken.
    a.ld_a(0xee);
    a.ld_mem_a(DECOY_ADDR);
    a.b({0xf1, 0xfb, 0xed, 0x4d});

    a.org(TABLES_ADDR);
    a.label("sprite_attr");
    for (const SpriteInit& s : SPRITES) a.b({s.code << 2 | s.flip_x << 1 | s.flip_y, s.color});
    a.label("sprite_pos");
    for (const SpriteInit& s : SPRITES) a.b({s.x, s.y});

    a.org(VECTOR_I << 8 | VECTOR);
    a.ref16("handler");
    a.org(VECTOR_I << 8 | 0xff);
    a.ref16("decoy");
    a.resolve();

    // Set before build balances the checksums, so these bytes are counted in. Both addresses lie
    // clear of the code, tables and vectors.
    if (options.speedup_bytes) {
        mem[0x180b] = 0xbe;
        mem[0x1ffd] = 0x00;
    }
}

// A fixed scramble with no state, so the art is the same in each run and neighbouring pixels still
// differ irregularly.
uint32_t mix(uint32_t v) {
    v ^= v >> 16;
    v *= 0x7feb352d;
    v ^= v >> 15;
    v *= 0x846ca68b;
    v ^= v >> 16;
    return v;
}

// Bit offsets of the board's two layouts (tiles at 0, sprites at 0x1000).
constexpr int TILE_COLS[8] = {56, 48, 40, 32, 24, 16, 8, 0};
// x steps by whole bytes and y by bits within one, so elements are stored turned. Tile pixel (0,
// 0) is at 64 + 56 = 120, the top bit of byte 15, with its second plane at 124.
constexpr int TILE_ROWS[8] = {64, 65, 66, 67, 0, 1, 2, 3};
constexpr int SPRITE_COLS[16] = {312, 304, 296, 288, 280, 272, 264, 256, 56, 48, 40, 32, 24, 16, 8, 0};
constexpr int SPRITE_ROWS[16] = {64, 65, 66, 67, 128, 129, 130, 131, 192, 193, 194, 195, 0, 1, 2, 3};
constexpr int PLANES[2] = {0, 4};

// Bit offsets count from the most significant bit: offset 0 is 0x80 of the first byte.
int bit_at(const uint8_t* src, int o) { return (src[o / 8] >> (7 - o % 8)) & 1; }
void set_bit(uint8_t* src, int o, int v) {
    uint8_t m = static_cast<uint8_t>(0x80 >> (o % 8));
    src[o / 8] = static_cast<uint8_t>(v ? (src[o / 8] | m) : (src[o / 8] & ~m));
}

int element_pixel(const uint8_t* set, int stride, const int* cols, const int* rows, int n, int x, int y) {
    int v = 0;
    // The first plane supplies the high bit, so bits 1 and 0 make 2; draw_art splits its values
    // the same way. The stride is in bits.
    for (int p = 0; p < 2; ++p) v = v << 1 | bit_at(set, n * stride + PLANES[p] + rows[y] + cols[x]);
    return v;
}

void draw_art(std::vector<uint8_t>& gfx) {
    // Our own art: every element a different pattern that no flip maps onto
    // itself, with a solid marker in its top left corner.
    for (int n = 0; n < 256; ++n)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                int v = (x < 2 && y < 2)
                            ? 3
                            : static_cast<int>(mix(static_cast<uint32_t>(n * 64 + y * 8 + x + 1)) & 3);
                for (int p = 0; p < 2; ++p)
                    set_bit(gfx.data(), n * 128 + PLANES[p] + TILE_ROWS[y] + TILE_COLS[x],
                            (v >> (1 - p)) & 1);
            }
    for (int n = 0; n < 64; ++n)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // Tile inputs to mix end at 16384, so starting at 0x10000 keeps the sprite
                // patterns from repeating them.
                int v =
                    (x < 3 && y < 3)
                        ? 3
                        : static_cast<int>(mix(static_cast<uint32_t>(0x10000 + n * 256 + y * 16 + x)) & 3);
                for (int p = 0; p < 2; ++p)
                    set_bit(gfx.data() + 0x1000, n * 512 + PLANES[p] + SPRITE_ROWS[y] + SPRITE_COLS[x],
                            (v >> (1 - p)) & 1);
            }
}

// Makes a file's checksum (sum and exclusive or of its big-endian words)
// equal `target` by choosing three words at `at`.
void match_checksum(uint8_t* file, int length, int at, uint32_t target) {
    auto word = [&](int i) { return static_cast<uint32_t>(file[i] << 8 | file[i + 1]); };
    auto put = [&](int i, uint32_t v) {
        file[i] = static_cast<uint8_t>(v >> 8);
        file[i + 1] = static_cast<uint8_t>(v);
    };
    uint32_t sum = 0, x = 0;
    for (int i = 0; i < length; i += 2) {
        // Leaves out the six bytes to be chosen. `at` must be even, or the words put there would
        // not line up with the words summed.
        if (i >= at && i < at + 6) continue;
        sum += word(i);
        x ^= word(i);
    }
    // The target's high half is the sum and its low half the exclusive or; what the other words
    // leave is what the three must supply.
    uint32_t want_sum = ((target >> 16) - sum) & 0xffff, want_x = (target & 0xffff) ^ x;
    // Tries each third word c and solves for the other two. With 10 and 4 wanted and c = 0, d is 6
    // and both is 3, so the words are 7 and 3: their sum is 10, their exclusive or 4.
    for (uint32_t c = 0; c < 0x10000; ++c) {
        uint32_t s = (want_sum - c) & 0xffff, xx = want_x ^ c;
        uint32_t d = (s - xx) & 0xffff;  // a + b = (a ^ b) + 2 (a & b)
        // The lowest bits of a sum and an exclusive or of the same words agree. A target that
        // breaks this is odd here for each c, and the file stays unchanged.
        if (d & 1) continue;
        // Doubling drops the top bit in 16 bits, so a & b may have it set or not.
        for (uint32_t both : {d >> 1, (d >> 1) | 0x8000}) {
            // A bit set in both words cannot also differ between them.
            if (both & xx) continue;
            uint32_t a = both | xx, b2 = both;
            if (((a + b2) & 0xffff) == s && (a ^ b2) == xx) {
                put(at, a);
                put(at + 2, b2);
                put(at + 4, c);
                return;
            }
        }
    }
}

const GameEntry* find_game(const char* name) {
    for (const GameEntry* const* g = supported_games; *g; ++g)
        if (std::strcmp((*g)->short_name, name) == 0) return *g;
    return nullptr;
}

// Visits the ROM_LOAD entries of a game's ROM table: region index, file
// name, offset and length in the region, expected checksum.
template <typename F>
void for_each_file(const GameEntry* game, F f) {
    int region = -1;
    for (const RomModule* m = game->rom_list; m->file_pattern || m->offset || m->length; ++m) {
        // A region header has neither pattern nor length, so its offset must be nonzero: an
        // all-zero entry ends the loop. Counting from -1 makes the first region 0.
        if (!m->file_pattern && m->length == 0) {
            ++region;
            continue;
        }
        if (m->file_pattern && m->file_pattern != ROM_PATTERN_RELOAD) {
            char name[64];
            std::snprintf(name, sizeof name, m->file_pattern, game->short_name);
            f(region, std::string(name), m->offset, m->length, m->expected_sum);
        }
    }
}

}  // namespace

Images build(const Options& options, const char* game_name) {
    Images im;
    const GameEntry* game = find_game(game_name);
    im.program.assign(PROGRAM_SIZE, 0);
    im.graphics.assign(GRAPHICS_SIZE, 0);
    assemble(im.program, options);
    draw_art(im.graphics);
    // An unknown game still gets a program and art, but no balanced checksums.
    if (!game) return im;
    // Three words in the middle of each file make its checksum the expected
    // one; no code or table of the program lies there.
    for_each_file(game, [&](int region, const std::string&, int offset, int length, uint32_t sum) {
        std::vector<uint8_t>& r = region == 0 ? im.program : im.graphics;
        // Files without a known checksum, under eight bytes or reaching past the image are left
        // alone. For 4096 bytes the words go to 2048 through 2053 of the file.
        if (sum != ROM_NO_CHECKSUM && length >= 8 && offset + length <= static_cast<int>(r.size()))
            match_checksum(r.data() + offset, length, (length / 2) & ~1, sum);
    });
    return im;
}

bool write_set(const std::string& dir, const Options& options, const char* game_name) {
    const GameEntry* game = find_game(game_name);
    if (!game) return false;
    ::mkdir(dir.c_str(), 0755);
    Images im = build(options, game_name);
    bool ok = true;
    for_each_file(game, [&](int region, const std::string& name, int offset, int length, uint32_t) {
        const std::vector<uint8_t>& r = region == 0 ? im.program : im.graphics;
        std::FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
        if (!f || offset + length > static_cast<int>(r.size()) ||
            std::fwrite(r.data() + offset, 1, static_cast<size_t>(length), f) != static_cast<size_t>(length))
            ok = false;
        // Buffered bytes may be written only at fclose, so its failure counts too.
        if (f && std::fclose(f) != 0) ok = false;
    });
    return ok;
}

int tile_pixel(const Images& images, int code, int x, int y) {
    return element_pixel(images.graphics.data(), 128, TILE_COLS, TILE_ROWS, code & 0xff, x, y);
}

int sprite_pixel(const Images& images, int code, int x, int y) {
    return element_pixel(images.graphics.data() + 0x1000, 512, SPRITE_COLS, SPRITE_ROWS, code & 63, x, y);
}

BoardRam expected_ram(int interrupts, uint8_t in0, uint8_t in1, uint8_t dsw1) {
    BoardRam r{};
    for (int o = 0; o < 1024; ++o) {
        r.video[o] = video_code(o);
        r.color[o] = color_code(o);
    }
    for (int i = 0; i < 8; ++i) {
        const SpriteInit& s = SPRITES[i];
        r.sprite_attr[2 * i] = static_cast<uint8_t>(s.code << 2 | s.flip_x << 1 | s.flip_y);
        r.sprite_attr[2 * i + 1] = static_cast<uint8_t>(s.color);
        r.sprite_pos[2 * i] = static_cast<uint8_t>(s.x);
        r.sprite_pos[2 * i + 1] = static_cast<uint8_t>(s.y);
    }
    // Before the first interrupt the four cells still hold the fill pattern and sprite 0 its
    // starting x.
    if (interrupts > 0) {
        // Wraps as the program's byte counter does: 300 interrupts show as 44.
        r.video[COUNTER_CELL] = static_cast<uint8_t>(interrupts);
        r.sprite_pos[0] = static_cast<uint8_t>(interrupts);
        r.video[IN0_CELL] = in0;
        r.video[IN1_CELL] = in1;
        r.video[DSW1_CELL] = dsw1;
    }
    return r;
}

std::vector<uint8_t> reference_frame(const Images& images, const BoardRam& ram, int flip, int fix_slot_a,
                                     int fix_slot_b, const uint8_t* lookup, const uint8_t* pen_of_color) {
    std::vector<uint8_t> screen(static_cast<size_t>(SCREEN_W * SCREEN_H), pen_of_color[0]);
    // Each colour code has four lookup entries: code 0x21 wraps to 1, so value 2 reads entry 6.
    auto pen = [&](int color, int v) { return pen_of_color[lookup[(color % 32) * 4 + v] & 15]; };

    for (int o = 0; o < 1024; ++o) {
        // The middle of RAM runs down the screen's columns from the right: offset 64 is cell (27,
        // 2), 65 the one below. The first two rows of RAM become the bottom lines, the last two
        // the top lines.
        int mx = o % 32, my = o / 32, sx, sy;
        if (my < 2) {
            sx = 29 - mx, sy = my + 34;
        } else if (my >= 30) {
            sx = 29 - mx, sy = my - 30;
        } else {
            sx = 29 - my, sy = mx + 2;
        }
        if (flip) sx = 27 - sx, sy = 35 - sy;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                int px = 8 * sx + x, py = 8 * sy + y;
                // Two cells at each end of those four lines fall outside the screen, for instance
                // offset 0 at column 29.
                if (px < 0 || px >= SCREEN_W || py < 0 || py >= SCREEN_H) continue;
                int v = flip ? tile_pixel(images, ram.video[o], 7 - x, 7 - y)
                             : tile_pixel(images, ram.video[o], x, y);
                screen[static_cast<size_t>(py * SCREEN_W + px)] = pen(ram.color[o], v);
            }
    }

    // Painted from the last sprite to the first, so the lower number ends on top. `flip` turns
    // only the tiles.
    for (int o = 14; o >= 0; o -= 2) {
        int origin = (o == fix_slot_a || o == fix_slot_b) ? 238 : 239;
        int a = ram.sprite_attr[o], code = a >> 2, fx = (a >> 1) & 1, fy = a & 1;
        int color = ram.sprite_attr[o + 1];
        int x0 = origin - ram.sprite_pos[o], y0 = 272 - ram.sprite_pos[o + 1];
        for (int copy = 0; copy < 2; ++copy) {
            int yc = y0 - 256 * copy;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) {
                    int px = x0 + x, py = yc + y;
                    if (px < 0 || px > 223 || py < 16 || py > 271) continue;
                    int v = sprite_pixel(images, code, fx ? 15 - x : x, fy ? 15 - y : y);
                    uint8_t p = pen(color, v);
                    // Transparency goes by the resulting pen, not the pixel value, so a nonzero
                    // value whose lookup gives colour 0 also lets the tiles through.
                    if (p != pen_of_color[0]) screen[static_cast<size_t>(py * SCREEN_W + px)] = p;
                }
        }
    }
    return screen;
}

void release_board(Bitmap* screen) {
    pacman_board.video_end();
    for (GfxSet*& s : machine.sets) {
        gfx_release_set(s);
        // Cleared at once, so that machine_release and the resets below do not meet a pointer to a
        // released set.
        s = nullptr;
    }
    bitmap_release(screen);
    machine_release();
    vidram_state_reset();
    pacboard_state_reset();
    wavesound_state_reset();
    tape_deck_state_reset();
    learner_state_reset();
}

}  // namespace testrom
