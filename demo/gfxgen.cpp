// Builds the demo game's graphics ROMs and the assembler include file from the
// text art in demo/art, and splits the assembled program into its four ROMs.
//
//   demo_gfxgen gfx ARTDIR OUTDIR INCFILE   writes OUTDIR/pacman.5e (tiles),
//                                           OUTDIR/pacman.5f (sprites), INCFILE
//   demo_gfxgen split PROGRAM OUTDIR        writes OUTDIR/pacman.6e .6f .6h .6j
//
// The ROM layouts are the board's: a tile is 16 bytes, a sprite 64 bytes, two
// bit planes, with the bit positions of the tables below (bit 0 is the most
// significant bit of the first byte; plane 0 is the high bit of the pen).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Pixels = std::vector<uint8_t>;  // row-major pens 0-3

// Order of pictures as map keys: pixel by pixel (all tiles have one size).
struct PixelsLess {
    bool operator()(const Pixels& a, const Pixels& b) const {
        if (a.size() != b.size()) return a.size() < b.size();
        for (size_t i = 0; i < a.size(); i++)
            if (a[i] != b[i]) return a[i] < b[i];
        return false;
    }
};

const int TILE_COL_BITS[8] = {56, 48, 40, 32, 24, 16, 8, 0};
const int TILE_ROW_BITS[8] = {64, 65, 66, 67, 0, 1, 2, 3};
const int SPRITE_COL_BITS[16] = {312, 304, 296, 288, 280, 272, 264, 256, 56, 48, 40, 32, 24, 16, 8, 0};
const int SPRITE_ROW_BITS[16] = {64, 65, 66, 67, 128, 129, 130, 131, 192, 193, 194, 195, 0, 1, 2, 3};
const int PLANE_BITS[2] = {0, 4};

void encode(std::vector<uint8_t>& rom, int element, int stride_bits, int w, int h, const int* col_bits,
            const int* row_bits, const Pixels& pix) {
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int v = pix[y * w + x] & 3;
            for (int p = 0; p < 2; p++) {
                int bit = (v >> (1 - p)) & 1;
                long o = (long)element * stride_bits + PLANE_BITS[p] + row_bits[y] + col_bits[x];
                if (bit) rom[o / 8] |= (uint8_t)(0x80 >> (o % 8));
            }
        }
}

[[noreturn]] void fail(const std::string& msg) {
    std::fprintf(stderr, "demo_gfxgen: %s\n", msg.c_str());
    std::exit(1);
}

std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path);
    if (!in) fail("cannot read " + path);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == ';') continue;
        out.push_back(line);
    }
    return out;
}

int pen_of(char c) {
    switch (c) {
    case '1': return 1;
    case '2': return 2;
    case '3':
    case '#': return 3;
    default: return 0;
    }
}

int parse_int(const std::string& s) { return (int)std::strtol(s.c_str(), nullptr, 0); }

struct Named {
    std::string name;
    int code;
};

// ------------------------------------------------------------------ art
struct Art {
    Pixels tiles[256];
    bool tile_used[256] = {};
    Pixels sprites[64];
    bool sprite_used[64] = {};
    std::map<std::string, Pixels> sprite_by_name;
    std::vector<Named> names;  // equates for the include file
    std::map<char, std::vector<std::string>> glyphs;
};

void set_tile(Art& art, int code, const Pixels& p, const std::string& what) {
    if (code < 0 || code > 255) fail("tile code out of range: " + what);
    if (art.tile_used[code]) fail("tile code used twice: " + what);
    art.tiles[code] = p;
    art.tile_used[code] = true;
}

void set_sprite(Art& art, int code, const Pixels& p, const std::string& name) {
    if (code < 0 || code > 63) fail("sprite code out of range: " + name);
    if (art.sprite_used[code]) fail("sprite code used twice: " + name);
    art.sprites[code] = p;
    art.sprite_used[code] = true;
    art.sprite_by_name[name] = p;
    art.names.push_back({name, code});
}

Pixels read_block(const std::vector<std::string>& lines, size_t& i, int w, int h, const std::string& what) {
    Pixels p(w * h, 0);
    for (int y = 0; y < h; y++) {
        if (i >= lines.size()) fail("art ends inside " + what);
        const std::string& row = lines[i++];
        if ((int)row.size() != w) fail("row of wrong width in " + what + ": '" + row + "'");
        for (int x = 0; x < w; x++) p[y * w + x] = (uint8_t)pen_of(row[x]);
    }
    return p;
}

// A small 3x5 digit set for the points the game shows.
const char* MINI_DIGITS[10][5] = {{"###", "#.#", "#.#", "#.#", "###"}, {".#.", "##.", ".#.", ".#.", "###"},
                                  {"###", "..#", "###", "#..", "###"}, {"###", "..#", ".##", "..#", "###"},
                                  {"#.#", "#.#", "###", "..#", "..#"}, {"###", "#..", "###", "..#", "###"},
                                  {"###", "#..", "###", "#.#", "###"}, {"###", "..#", ".#.", ".#.", ".#."},
                                  {"###", "#.#", "###", "#.#", "###"}, {"###", "#.#", "###", "..#", "###"}};

// Draws the digits of text with the mini digits into p (w wide) at (x0, y0),
// one column between digits, in the given pen.
void draw_mini(Pixels& p, int w, int x0, int y0, const std::string& text, int pen) {
    int x = x0;
    for (char c : text) {
        const char** g = MINI_DIGITS[c - '0'];
        for (int y = 0; y < 5; y++)
            for (int dx = 0; dx < 3; dx++)
                if (g[y][dx] == '#') p[(y0 + y) * w + x + dx] = (uint8_t)pen;
        x += 4;
    }
}

// The player: a disc of radius 6.5 about the sprite's centre with a mouth of
// the given opening (degrees) facing dir (0 right, 1 up).
Pixels pac_disc(int dir, double mouth_deg) {
    Pixels p(256, 0);
    const double pi = 3.14159265358979323846;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            double dx = x + 0.5 - 8.0, dy = y + 0.5 - 8.0;
            if (dx * dx + dy * dy > 6.6 * 6.6) continue;
            double a = std::atan2(-dy, dx) * 180.0 / pi;  // 0 = right, 90 = up
            double facing = dir == 0 ? 0.0 : 90.0;
            double off = std::fabs(std::remainder(a - facing, 360.0));
            if (mouth_deg > 0 && off < mouth_deg / 2 && dx * dx + dy * dy > 1.0) continue;
            p[y * 16 + x] = 3;
        }
    return p;
}

void load_art(Art& art, const std::string& dir) {
    // font
    {
        auto lines = read_lines(dir + "/font.txt");
        for (size_t i = 0; i < lines.size();) {
            std::istringstream hs(lines[i++]);
            std::string kw, ch;
            hs >> kw >> ch;
            if (kw.empty()) continue;
            if (kw != "glyph" || ch.size() != 1) fail("font: bad header");
            std::vector<std::string> rows;
            for (int y = 0; y < 7; y++) {
                if (i >= lines.size() || lines[i].size() != 6) fail(std::string("font: bad glyph ") + ch);
                rows.push_back(lines[i++]);
            }
            art.glyphs[ch[0]] = rows;
            Pixels p(64, 0);
            for (int y = 0; y < 7; y++)
                for (int x = 0; x < 6; x++)
                    if (rows[y][x] == '#') p[y * 8 + x + 1] = 3;
            int c = (unsigned char)ch[0];
            set_tile(art, c, p, std::string("glyph ") + ch);
            if (c >= '0' && c <= '9') set_tile(art, c - '0', p, std::string("digit ") + ch);
        }
    }
    // other tiles
    {
        auto lines = read_lines(dir + "/tiles.txt");
        for (size_t i = 0; i < lines.size();) {
            std::istringstream hs(lines[i++]);
            std::string kw, name, code;
            hs >> kw >> name >> code;
            if (kw.empty()) continue;
            if (kw != "tile") fail("tiles: bad header " + kw);
            int c = parse_int(code);
            set_tile(art, c, read_block(lines, i, 8, 8, name), name);
            art.names.push_back({name, c});
        }
    }
    // sprites
    {
        art.sprites[0] = Pixels(256, 0);
        art.sprite_used[0] = true;
        const struct {
            const char* name;
            int code, dir;
            double mouth;
        } pacs[] = {{"SPR_PAC_SHUT", 1, 0, 0},
                    {"SPR_PAC_R1", 2, 0, 50},
                    {"SPR_PAC_R2", 3, 0, 100},
                    {"SPR_PAC_U1", 4, 1, 50},
                    {"SPR_PAC_U2", 5, 1, 100}};
        for (auto& pc : pacs) set_sprite(art, pc.code, pac_disc(pc.dir, pc.mouth), pc.name);
        // the player caught: the mouth opens upwards until nothing is left
        for (int k = 0; k < 11; k++) {
            char name[32];
            std::snprintf(name, sizeof name, "SPR_DIE_%d", k);
            set_sprite(art, 6 + k, pac_disc(1, 100 + k * 26), name);
        }
        auto lines = read_lines(dir + "/sprites.txt");
        for (size_t i = 0; i < lines.size();) {
            std::istringstream hs(lines[i++]);
            std::string kw, name, code, extra;
            hs >> kw >> name >> code >> extra;
            if (kw.empty()) continue;
            int c = parse_int(code);
            if (kw == "sprite") {
                set_sprite(art, c, read_block(lines, i, 16, 16, name), name);
            } else if (kw == "eyes") {
                auto it = art.sprite_by_name.find(extra);
                if (it == art.sprite_by_name.end()) fail("eyes of unknown sprite " + extra);
                Pixels p = it->second;
                for (auto& v : p)
                    if (v == 3) v = 0;
                set_sprite(art, c, p, name);
            } else if (kw == "points") {
                Pixels p(256, 0);
                int w = (int)extra.size() * 4 - 1;
                draw_mini(p, 16, (16 - w) / 2, 5, extra, 1);
                set_sprite(art, c, p, name);
            } else {
                fail("sprites: bad header " + kw);
            }
        }
    }
}

// Cuts a 16x16 sprite into its four tiles (top left, top right, bottom left, bottom right).
void sprite_to_tiles(Art& art, const Pixels& s, int first_code, const std::string& what) {
    for (int q = 0; q < 4; q++) {
        Pixels t(64, 0);
        int ox = (q & 1) * 8, oy = (q >> 1) * 8;
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++) t[y * 8 + x] = s[(oy + y) * 16 + ox + x];
        set_tile(art, first_code + q, t, what);
    }
}

// ------------------------------------------------------------------ maze
struct Maze {
    std::vector<std::string> rows;  // 32 rows of 28
    uint8_t tile[32][28];
    int food = 0;
};

void build_maze(Art& art, Maze& mz, const std::string& dir, int first_wall, int last_wall) {
    for (auto& l : read_lines(dir + "/maze.txt"))
        if (!l.empty()) mz.rows.push_back(l);
    if (mz.rows.size() != 32) fail("maze: need 32 rows");
    for (auto& r : mz.rows)
        if (r.size() != 28) fail("maze: need 28 columns: '" + r + "'");
    const int W = 224, H = 256;
    auto openish = [&](int px, int py) {
        if (px < 0 || py < 0 || px >= W || py >= H) return false;
        return mz.rows[py / 8][px / 8] != '#';
    };
    std::vector<double> dist(W * H, 99.0);
    for (int py = 0; py < H; py++)
        for (int px = 0; px < W; px++) {
            if (openish(px, py)) {
                dist[py * W + px] = 0;
                continue;
            }
            double best = 99.0;
            for (int dy = -4; dy <= 4; dy++)
                for (int dx = -4; dx <= 4; dx++)
                    if (openish(px + dx, py + dy))
                        best = std::min(best, std::sqrt(double(dx * dx + dy * dy)));
            dist[py * W + px] = best;
        }
    auto near = [&](int px, int py) {
        if (px < 0 || py < 0 || px >= W || py >= H) return false;
        return dist[py * W + px] < 2.9;
    };
    std::map<Pixels, int, PixelsLess> wall_codes;
    int next = first_wall;
    for (int r = 0; r < 32; r++)
        for (int c = 0; c < 28; c++) {
            char ch = mz.rows[r][c];
            uint8_t code = 0x40;
            if (ch == '.')
                code = 0x10, mz.food++;
            else if (ch == 'o')
                code = 0x12, mz.food++;
            else if (ch == '-')
                code = 0xce;
            else if (ch == '#') {
                Pixels t(64, 0);
                for (int y = 0; y < 8; y++)
                    for (int x = 0; x < 8; x++) {
                        int px = c * 8 + x, py = r * 8 + y;
                        if (near(px, py)) continue;
                        if (near(px + 1, py) || near(px - 1, py) || near(px, py + 1) || near(px, py - 1))
                            t[y * 8 + x] = 3;
                    }
                auto it = wall_codes.find(t);
                if (it == wall_codes.end()) {
                    if (next > last_wall) fail("maze: too many different wall tiles");
                    set_tile(art, next, t, "wall");
                    it = wall_codes.emplace(t, next++).first;
                }
                code = (uint8_t)it->second;
            } else if (ch != ' ' && ch != '=' && ch != '~') {
                fail(std::string("maze: unknown cell '") + ch + "'");
            }
            mz.tile[r][c] = code;
        }
    std::printf("demo_gfxgen: %d wall tiles, %d food cells\n", (int)wall_codes.size(), mz.food);
}

// ------------------------------------------------------------------ logo
struct Logo {
    int w_tiles = 0, h_tiles = 0;
    std::vector<uint8_t> codes;  // row-major
};

void build_logo(Art& art, Logo& logo, const std::string& word, const std::vector<int>& pool) {
    const int BIG = 4;
    int wbig = (int)word.size() * 7 - 1;
    int W = wbig * BIG, H = 32;
    logo.w_tiles = (W + 7) / 8;
    logo.h_tiles = H / 8;
    W = logo.w_tiles * 8;
    Pixels img(W * H, 0);
    std::vector<uint8_t> solid(W * H, 0);
    for (size_t k = 0; k < word.size(); k++) {
        auto it = art.glyphs.find(word[k]);
        if (it == art.glyphs.end()) fail("logo: no glyph");
        for (int y = 0; y < 7; y++)
            for (int x = 0; x < 6; x++)
                if (it->second[y][x] == '#')
                    for (int py = 0; py < BIG; py++)
                        for (int px = 0; px < BIG; px++)
                            solid[(1 + y * BIG + py) * W + (int)k * 7 * BIG + x * BIG + px] = 1;
    }
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            if (solid[y * W + x]) {
                // lit face with a lighter rim along the top edge of each stroke
                bool top = y == 0 || !solid[(y - 1) * W + x];
                img[y * W + x] = top ? 1 : 3;
            } else if (x > 0 && y > 0 && solid[(y - 1) * W + x - 1]) {
                img[y * W + x] = 2;  // shadow below and to the right
            } else if (y > 1 && solid[(y - 2) * W + x]) {
                img[y * W + x] = 2;
            }
        }
    std::map<Pixels, int, PixelsLess> seen;
    size_t next = 0;
    for (int ty = 0; ty < logo.h_tiles; ty++)
        for (int tx = 0; tx < logo.w_tiles; tx++) {
            Pixels t(64, 0);
            bool empty = true;
            for (int y = 0; y < 8; y++)
                for (int x = 0; x < 8; x++) {
                    t[y * 8 + x] = img[(ty * 8 + y) * W + tx * 8 + x];
                    if (t[y * 8 + x]) empty = false;
                }
            if (empty) {
                logo.codes.push_back(0x40);
                continue;
            }
            auto it = seen.find(t);
            if (it == seen.end()) {
                if (next >= pool.size()) fail("logo: too many different tiles");
                set_tile(art, pool[next], t, "logo");
                it = seen.emplace(t, pool[next++]).first;
            }
            logo.codes.push_back((uint8_t)it->second);
        }
    std::printf("demo_gfxgen: logo %dx%d tiles, %d different\n", logo.w_tiles, logo.h_tiles,
                (int)seen.size());
}

bool write_file(const std::string& path, const std::vector<uint8_t>& data) {
    std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    ok = (std::fclose(f) == 0) && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

void write_db(std::ostringstream& out, const uint8_t* data, size_t n) {
    for (size_t i = 0; i < n; i += 16) {
        out << "    db ";
        for (size_t j = i; j < n && j < i + 16; j++) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "%s0x%02x", j == i ? "" : ",", data[j]);
            out << buf;
        }
        out << "\n";
    }
}

int run_gfx(const std::string& artdir, const std::string& outdir, const std::string& incfile) {
    Art art;
    load_art(art, artdir);
    // fruit points: first digit tile, then the two shared "00" tiles
    const char* pts[4] = {"100", "300", "500", "700"};
    Pixels mid0, right0;
    for (int f = 0; f < 4; f++) {
        Pixels strip(24 * 8, 0);
        draw_mini(strip, 24, 3, 1, pts[f], 3);
        Pixels t[3];
        for (int k = 0; k < 3; k++) {
            t[k] = Pixels(64, 0);
            for (int y = 0; y < 8; y++)
                for (int x = 0; x < 8; x++) t[k][y * 8 + x] = strip[y * 24 + k * 8 + x];
        }
        set_tile(art, 0x80 + f, t[0], "points");
        if (f == 0) {
            mid0 = t[1], right0 = t[2];
            set_tile(art, 0x85, t[1], "points");
            set_tile(art, 0x86, t[2], "points");
        } else if (t[1] != mid0 || t[2] != right0) {
            fail("points: tiles differ");
        }
    }
    // lives and level fruit along the bottom, cut from the sprites
    sprite_to_tiles(art, art.sprite_by_name["SPR_PAC_R1"], 0x90, "life");
    const char* fruits[4] = {"SPR_CHERRY", "SPR_BERRY", "SPR_ORANGE", "SPR_APPLE"};
    for (int f = 0; f < 4; f++) sprite_to_tiles(art, art.sprite_by_name[fruits[f]], 0xa0 + 4 * f, "fruit");
    sprite_to_tiles(art, art.sprite_by_name["SPR_GHOST_R_A"], 0x94, "ghost portrait");
    Maze mz;
    build_maze(art, mz, artdir, 0xcf, 0xff);
    std::vector<int> pool;
    for (int c = 0x60; c <= 0x7f; c++) pool.push_back(c);
    for (int c = 0xb0; c <= 0xcd; c++) pool.push_back(c);
    for (int c = 0x98; c <= 0x9f; c++) pool.push_back(c);
    Logo logo;
    build_logo(art, logo, "MAZEREC", pool);

    std::vector<uint8_t> tiles(4096, 0), sprites(4096, 0);
    for (int c = 0; c < 256; c++)
        if (art.tile_used[c]) encode(tiles, c, 128, 8, 8, TILE_COL_BITS, TILE_ROW_BITS, art.tiles[c]);
    for (int c = 0; c < 64; c++)
        if (art.sprite_used[c])
            encode(sprites, c, 512, 16, 16, SPRITE_COL_BITS, SPRITE_ROW_BITS, art.sprites[c]);
    if (!write_file(outdir + "/pacman.5e", tiles) || !write_file(outdir + "/pacman.5f", sprites))
        fail("cannot write the graphics ROMs in " + outdir);

    std::ostringstream inc;
    inc << "; Made by demo_gfxgen from demo/art: do not edit.\n";
    for (auto& n : art.names) inc << n.name << ": equ " << n.code << "\n";
    inc << "MAZE_FOOD: equ " << mz.food << "\n";
    inc << "LOGO_W: equ " << logo.w_tiles << "\nLOGO_H: equ " << logo.h_tiles << "\n";
    // the maze in video RAM order: offset 0x040 + 32 * (29 - column) + row
    std::vector<uint8_t> vram;
    for (int off = 0x40; off < 0x3c0; off++) {
        int my = off >> 5, mx = off & 31;
        vram.push_back(mz.tile[mx][29 - my]);
    }
    inc << "maze_tiles:\n";
    write_db(inc, vram.data(), vram.size());
    inc << "logo_tiles:\n";
    write_db(inc, logo.codes.data(), logo.codes.size());
    // the notes of the tunes, MIDI 36 (C2) to 96 (C7): f = hertz * 16384 / 1500
    std::vector<uint8_t> notes;
    for (int m = 36; m <= 96; m++) {
        double hz = 440.0 * std::pow(2.0, (m - 69) / 12.0);
        int f = (int)std::lround(hz * 16384.0 / 1500.0);
        notes.push_back((uint8_t)(f & 0xff));
        notes.push_back((uint8_t)(f >> 8));
    }
    inc << "note_freqs:\n";
    write_db(inc, notes.data(), notes.size());
    std::string text = inc.str();
    if (!write_file(incfile, std::vector<uint8_t>(text.begin(), text.end()))) fail("cannot write " + incfile);
    return 0;
}

int run_split(const std::string& program, const std::string& outdir) {
    FILE* f = std::fopen(program.c_str(), "rb");
    if (!f) fail("cannot read " + program);
    std::vector<uint8_t> data(0x4000, 0xff);
    size_t n = std::fread(data.data(), 1, data.size() + 1, f);
    std::fclose(f);
    if (n > 0x4000) fail("program larger than 16 KB");
    // the board patches these two bytes when they hold either of its two
    // known pairs; our program must never look like that
    uint8_t a = data[0x180b], b = data[0x1ffd];
    if ((a == 0xbe && b == 0x00) || (a == 0x01 && b == 0xbd))
        fail("program bytes at 0x180b/0x1ffd look patchable");
    const char* names[4] = {"pacman.6e", "pacman.6f", "pacman.6h", "pacman.6j"};
    for (int k = 0; k < 4; k++)
        if (!write_file(outdir + "/" + names[k],
                        std::vector<uint8_t>(data.begin() + k * 0x1000, data.begin() + (k + 1) * 0x1000)))
            fail("cannot write " + std::string(names[k]));
    std::printf("demo_gfxgen: program %zu bytes\n", n);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "gfx") == 0) return run_gfx(argv[2], argv[3], argv[4]);
    if (argc == 4 && std::strcmp(argv[1], "split") == 0) return run_split(argv[2], argv[3]);
    std::fprintf(stderr, "usage: demo_gfxgen gfx ARTDIR OUTDIR INCFILE | split PROGRAM OUTDIR\n");
    return 2;
}
