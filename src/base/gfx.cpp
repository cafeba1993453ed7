// Graphics decoding and element drawing.
//
// Decoded pixels are stored already turned to the orientation in force, so
// drawing only moves the position and the clip rectangle. The drawing routine
// settles orientation, clipping and the source position once per call, then
// runs one specialised row loop per mode, flip and colour lookup case.
#include "base/gfx.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "base/bitmap.h"

// The eight-pixel steps keep the first pixel in the lowest byte.
static_assert(std::endian::native == std::endian::little, "drawing assumes a little-endian host");

// ---------------------------------------------------------------- decoding

static bool layout_ok(const GfxLayoutSpec* l) {
    return l && l->width > 0 && l->width <= 64 && l->height > 0 && l->height <= 64 && l->bit_planes >= 0 &&
           l->bit_planes <= 8 && l->elem_count >= 0;
}

GfxSet* gfx_unpack_set(const uint8_t* source, const GfxLayoutSpec* layout) {
    if (!source || !layout_ok(layout)) return nullptr;
    GfxSet* set = static_cast<GfxSet*>(std::calloc(1, sizeof(GfxSet)));
    if (!set) return nullptr;
    bool transpose = machine.view_flags & VIEW_TRANSPOSE;
    set->width = transpose ? layout->height : layout->width;
    set->height = transpose ? layout->width : layout->height;
    set->elem_count = layout->elem_count;
    set->colors_per_code = 1 << layout->bit_planes;
    set->color_lookup = nullptr;
    set->color_count = 0;
    // bitmap_alloc exchanges the sizes again while transposing, so ask for the
    // element strip along the axis that ends up vertical.
    long long strip =
        static_cast<long long>(layout->elem_count) * (transpose ? layout->width : layout->height);
    if (strip > 0x7fffffff) {
        std::free(set);
        return nullptr;
    }
    set->pixels = transpose ? bitmap_alloc(static_cast<int>(strip), layout->height)
                            : bitmap_alloc(layout->width, static_cast<int>(strip));
    if (!set->pixels) {
        std::free(set);
        return nullptr;
    }
    for (int n = 0; n < set->elem_count; n++) gfx_unpack_element(set, n, source, layout);
    return set;
}

void gfx_unpack_element(GfxSet* set, int number, const uint8_t* source, const GfxLayoutSpec* layout) {
    if (!set || !set->pixels || !source || !layout_ok(layout)) return;
    if (number < 0 || number >= set->elem_count) return;
    const int flags = machine.view_flags;
    const int w = set->width, h = set->height;
    const long long base = static_cast<long long>(number) * layout->element_stride;
    for (int y = 0; y < h; y++) {
        uint8_t* row = set->pixels->rows[number * h + y];
        for (int x = 0; x < w; x++) {
            int xs = (flags & VIEW_MIRROR_X) ? w - 1 - x : x;
            int ys = (flags & VIEW_MIRROR_Y) ? h - 1 - y : y;
            if (flags & VIEW_TRANSPOSE) {
                int t = xs;
                xs = ys;
                ys = t;
            }
            const long long at = base + layout->row_bits[ys] + layout->column_bits[xs];
            int value = 0;
            for (int p = 0; p < layout->bit_planes; p++) {
                const long long o = at + layout->plane_bits[p];
                value = (value << 1) | ((source[o >> 3] >> (7 - (o & 7))) & 1);
            }
            row[x] = static_cast<uint8_t>(value);
        }
    }
}

void gfx_release_set(GfxSet* set) {
    if (!set) return;
    bitmap_release(set->pixels);
    std::free(set);
}

// ---------------------------------------------------------------- drawing

namespace {

// Everything a row loop needs, settled once per call.
struct DrawJob {
    const Bitmap* src;  // element pixels
    int src_row0;       // source row for the first destination row
    int src_row_step;   // +1, or -1 with flip y
    int src_col0;       // source column for the first destination column
    Bitmap* dest;
    int row0, row1;         // destination rows, inclusive
    int col0;               // first destination column
    int count;              // columns per row
    const uint8_t* lookup;  // pen per raw value, or null
    int transparent;        // raw value (DRAW_SKIP_PEN) or pen (the other two)
};

// A group of four raw pixels that are all `t` is skipped in DRAW_SKIP_PEN.
inline bool four_equal(const uint8_t* p, uint32_t pattern) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v == pattern;
}

// `take` ? a : b without a branch: transparency in real graphics comes in
// runs, but in noisy pictures a branch per pixel would mispredict half the time.
inline uint8_t blend(bool take, uint8_t a, uint8_t b) {
    const uint8_t mask = static_cast<uint8_t>(-static_cast<int>(take));
    return static_cast<uint8_t>((a & mask) | (b & ~mask));
}

template <int MODE, bool FLIP, bool LOOKUP>
void draw_rows(const DrawJob& j) {
    const int n = j.count;
    const uint8_t* lut = j.lookup;
    const uint8_t t = static_cast<uint8_t>(j.transparent);
    const uint32_t pattern = 0x01010101u * t;
    uint8_t* const* src_rows = j.src->rows;
    uint8_t* const* dest_rows = j.dest->rows;
    const int src_col0 = j.src_col0, col0 = j.col0, step = j.src_row_step, last = j.row1;
    int sr = j.src_row0;
    for (int r = j.row0; r <= last; r++, sr += step) {
        const uint8_t* s = src_rows[sr] + src_col0;
        uint8_t* d = dest_rows[r] + col0;
        auto pen = [=](uint8_t v) -> uint8_t {
            if constexpr (LOOKUP)
                return lut[v];
            else
                return v;
        };
        auto at = [s](int i) -> uint8_t {
            if constexpr (FLIP)
                return s[-i];
            else
                return s[i];
        };
        int i = 0;
        if constexpr (MODE == DRAW_OPAQUE) {
            if constexpr (!FLIP && !LOOKUP) {
                std::memcpy(d, s, static_cast<size_t>(n));
                continue;
            }
            // Eight pixels per step: one load, eight lookups, one store.
            for (; i + 8 <= n; i += 8) {
                uint64_t v;
                if constexpr (FLIP) {
                    std::memcpy(&v, s - i - 7, 8);
                    v = __builtin_bswap64(v);
                } else {
                    std::memcpy(&v, s + i, 8);
                }
                if constexpr (LOOKUP) {
                    v = static_cast<uint64_t>(lut[v & 0xff]) |
                        static_cast<uint64_t>(lut[v >> 8 & 0xff]) << 8 |
                        static_cast<uint64_t>(lut[v >> 16 & 0xff]) << 16 |
                        static_cast<uint64_t>(lut[v >> 24 & 0xff]) << 24 |
                        static_cast<uint64_t>(lut[v >> 32 & 0xff]) << 32 |
                        static_cast<uint64_t>(lut[v >> 40 & 0xff]) << 40 |
                        static_cast<uint64_t>(lut[v >> 48 & 0xff]) << 48 |
                        static_cast<uint64_t>(lut[v >> 56]) << 56;
                }
                std::memcpy(d + i, &v, 8);
            }
            for (; i < n; i++) d[i] = pen(at(i));
        } else if constexpr (MODE == DRAW_SKIP_PEN) {
            if (j.transparent < 0 || j.transparent > 255) {
                // No raw value can match: every pixel is drawn.
                for (; i < n; i++) d[i] = pen(at(i));
                continue;
            }
            for (; i + 4 <= n; i += 4) {
                const uint8_t* group = FLIP ? s - i - 3 : s + i;
                if (four_equal(group, pattern)) continue;
                for (int k = 0; k < 4; k++) {
                    const uint8_t v = at(i + k);
                    d[i + k] = blend(v != t, pen(v), d[i + k]);
                }
            }
            for (; i < n; i++) {
                const uint8_t v = at(i);
                d[i] = blend(v != t, pen(v), d[i]);
            }
        } else if constexpr (MODE == DRAW_SKIP_COLOR) {
            for (; i < n; i++) {
                const uint8_t p = pen(at(i));
                d[i] = blend(p != t, p, d[i]);
            }
        } else {  // DRAW_ONTO_COLOR
            for (; i < n; i++) {
                d[i] = blend(d[i] == t, pen(at(i)), d[i]);
            }
        }
    }
}

using RowLoop = void (*)(const DrawJob&);

template <int MODE>
constexpr RowLoop loops_of_mode[4] = {draw_rows<MODE, false, false>, draw_rows<MODE, false, true>,
                                      draw_rows<MODE, true, false>, draw_rows<MODE, true, true>};

// [mode][flip x * 2 + lookup]
constexpr const RowLoop* row_loops[4] = {loops_of_mode<DRAW_OPAQUE>, loops_of_mode<DRAW_SKIP_PEN>,
                                         loops_of_mode<DRAW_SKIP_COLOR>, loops_of_mode<DRAW_ONTO_COLOR>};

inline long long max3(long long a, long long b, long long c) {
    return a > b ? (a > c ? a : c) : (b > c ? b : c);
}
inline long long min3(long long a, long long b, long long c) {
    return a < b ? (a < c ? a : c) : (b < c ? b : c);
}

}  // namespace

void element_draw(Bitmap* dest, const GfxSet* set, int code, int color, int flip_x, int flip_y, int x_in,
                  int y_in, const ClipRect* clip, int mode, int transparent) {
    if (!dest || !set || !set->pixels) return;
    if (mode < DRAW_OPAQUE || mode > DRAW_ONTO_COLOR) return;
    if (set->elem_count <= 0 || set->width <= 0 || set->height <= 0) return;
    const int W = dest->width, H = dest->height;
    const int w = set->width, h = set->height;
    const int flags = machine.view_flags;
    long long x = x_in, y = y_in;

    // Move position, flips and clip rectangle from game to screen coordinates.
    struct Clip {
        long long left, right, top, bottom;
    } c{0, W - 1, 0, H - 1};
    if (clip) c = Clip{clip->left, clip->right, clip->top, clip->bottom};
    if (flags & VIEW_TRANSPOSE) {
        long long tp = x;
        x = y;
        y = tp;
        int t = flip_x;
        flip_x = flip_y;
        flip_y = t;
        if (clip) c = Clip{c.top, c.bottom, c.left, c.right};
    }
    if (flags & VIEW_MIRROR_X) {
        x = W - w - x;
        if (clip) c = Clip{W - 1 - c.right, W - 1 - c.left, c.top, c.bottom};
    }
    if (flags & VIEW_MIRROR_Y) {
        y = H - h - y;
        if (clip) c = Clip{c.left, c.right, H - 1 - c.bottom, H - 1 - c.top};
    }

    // Clip to the Bitmap and the rectangle (64-bit, so far-off positions
    // cannot overflow).
    const long long col0 = max3(x, 0, c.left);
    const long long col1 = min3(static_cast<long long>(x) + w - 1, W - 1, c.right);
    const long long row0 = max3(y, 0, c.top);
    const long long row1 = min3(static_cast<long long>(y) + h - 1, H - 1, c.bottom);
    if (col0 > col1 || row0 > row1) return;

    int number = code;
    if (static_cast<unsigned>(code) >= static_cast<unsigned>(set->elem_count)) {
        number = code % set->elem_count;
        if (number < 0) number += set->elem_count;
    }

    DrawJob j;
    j.src = set->pixels;
    j.dest = dest;
    j.row0 = static_cast<int>(row0);
    j.row1 = static_cast<int>(row1);
    j.col0 = static_cast<int>(col0);
    j.count = static_cast<int>(col1 - col0 + 1);
    const int first_dy = static_cast<int>(row0 - y);
    if (flip_y) {
        j.src_row0 = number * h + h - 1 - first_dy;
        j.src_row_step = -1;
    } else {
        j.src_row0 = number * h + first_dy;
        j.src_row_step = 1;
    }
    const int first_dx = static_cast<int>(col0 - x);
    j.src_col0 = flip_x ? w - 1 - first_dx : first_dx;

    j.lookup = nullptr;
    if (set->color_lookup) {
        const int codes = set->color_count > 0 ? set->color_count : 1;
        int cc = color;
        if (static_cast<unsigned>(color) >= static_cast<unsigned>(codes)) {
            cc = color % codes;
            if (cc < 0) cc += codes;
        }
        j.lookup = set->color_lookup + cc * set->colors_per_code;
    }
    j.transparent = mode == DRAW_SKIP_PEN ? transparent : machine.pen_of_color[transparent & 0xff];

    row_loops[mode][(flip_x ? 2 : 0) + (j.lookup ? 1 : 0)](j);
}

void bitmap_copy_into(Bitmap* dest, Bitmap* source, int flip_x, int flip_y, int x, int y,
                      const ClipRect* clip, int mode, int transparent) {
    if (!source) return;
    // The source is one element, already in screen coordinates, pens unchanged.
    GfxSet copy{};
    copy.width = source->width;
    copy.height = source->height;
    copy.pixels = source;
    copy.elem_count = 1;
    copy.colors_per_code = 1;
    copy.color_lookup = nullptr;
    copy.color_count = 1;
    element_draw(dest, &copy, 0, 0, flip_x, flip_y, x, y, clip, mode, transparent);
}
