// Drawing speed: a whole tile layer of 8x8 tiles, 16x16 sprites with
// transparency, and the full-screen copy of the tile layer, as one
// Pac-Man frame uses them.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "base/bitmap.h"
#include "base/gfx.h"

namespace {

// Two bits per pixel, packed in row order with the two planes side by side; all offsets are in
// bits. At size 8 a row takes 16 bits and an element 128, or 16 bytes, so 256 tiles fill 4096
// bytes. At size 16 an element takes 64 bytes, so 64 sprites fill the other 4096 of the ROM.
GfxLayoutSpec layout(int size, int count) {
    GfxLayoutSpec l{};
    l.width = size;
    l.height = size;
    l.elem_count = count;
    l.bit_planes = 2;
    l.plane_bits[0] = 0;
    l.plane_bits[1] = 1;
    for (int i = 0; i < size; i++) {
        l.column_bits[i] = 2 * i;
        l.row_bits[i] = 2 * size * i;
    }
    l.element_stride = 2 * size * size;
    return l;
}

struct Scene {
    std::vector<uint8_t> rom;
    GfxSet* tiles;
    GfxSet* sprites;
    Bitmap* screen;
    Bitmap* layer;
    uint8_t lookup[128];
    explicit Scene(int flags) {
        // Set before anything is unpacked or allocated, so that the whole scene is built under the
        // orientation being timed.
        machine.view_flags = flags;
        // The fixed seed gives the same pixels and colors on every run, so timings stay
        // comparable.
        std::mt19937 rng(5);
        rom.resize(8192);
        for (auto& b : rom) b = static_cast<uint8_t>(rng());
        const GfxLayoutSpec tl = layout(8, 256), sl = layout(16, 64);
        tiles = gfx_unpack_set(rom.data(), &tl);
        sprites = gfx_unpack_set(rom.data() + 4096, &sl);
        // Entries 0, 4, 8 and so on are 0, so the first pen of each four-pen color maps to color
        // 0; the others are random from 0 to 15 and may be 0 too.
        for (int i = 0; i < 128; i++) lookup[i] = static_cast<uint8_t>(i % 4 ? rng() % 16 : 0);
        // Both sets keep a pointer into this member, so a Scene must not be copied or moved.
        tiles->color_lookup = sprites->color_lookup = lookup;
        tiles->color_count = sprites->color_count = 32;
        screen = bitmap_alloc(224, 288);
        layer = bitmap_alloc(224, 288);
    }
    ~Scene() {
        gfx_release_set(tiles);
        gfx_release_set(sprites);
        bitmap_release(screen);
        bitmap_release(layer);
        machine.view_flags = 0;
    }
};

const ClipRect shown{0, 223, 0, 287};
const ClipRect sprite_clip{0, 223, 16, 271};

void BM_TileLayer(benchmark::State& state) {
    Scene s(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (int ty = 0; ty < 36; ty++)
            for (int tx = 0; tx < 28; tx++)
                element_draw(s.layer, s.tiles, (ty * 28 + tx) & 255, (tx + ty) & 31, 0, 0, tx * 8, ty * 8,
                             &shown, DRAW_OPAQUE, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 28 * 36);
}
BENCHMARK(BM_TileLayer)->Arg(0)->Arg(VIEW_TRANSPOSE | VIEW_MIRROR_X);

void BM_Sprites(benchmark::State& state) {
    Scene s(0);
    const int mode = static_cast<int>(state.range(0));
    int frame = 0;
    for (auto _ : state) {
        // x stays within -8 to 231 and y within 0 to 279, so the clip cuts some sprites: at frame
        // 0, sprite 0 starts at x = -8 with its left half outside.
        for (int n = 0; n < 8; n++)
            element_draw(s.screen, s.sprites, (n * 5 + frame) & 63, n, n & 1, n >> 1 & 1,
                         (n * 29 + frame) % 240 - 8, (n * 37 + frame) % 280, &sprite_clip, mode, 0);
        frame++;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_Sprites)->Arg(DRAW_SKIP_COLOR)->Arg(DRAW_SKIP_PEN)->Arg(DRAW_OPAQUE);

void BM_CopyScreen(benchmark::State& state) {
    Scene s(0);
    for (auto _ : state) {
        bitmap_copy_into(s.screen, s.layer, 0, 0, 0, 0, &shown, DRAW_OPAQUE, 0);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 224 * 288);
}
BENCHMARK(BM_CopyScreen);

}  // namespace

BENCHMARK_MAIN();
