// Bitmap creation, clearing and release.
#include "base/bitmap.h"

#include <cstdlib>
#include <cstring>

Bitmap* bitmap_alloc(int width, int height) {
    if (machine.view_flags & VIEW_TRANSPOSE) {
        int t = width;
        width = height;
        height = t;
    }
    if (width < 0 || height < 0) return nullptr;
    // The row pointers live in the same block, right after the record.
    size_t record = sizeof(Bitmap) + sizeof(uint8_t*) * (static_cast<size_t>(height) + 1);
    Bitmap* b = static_cast<Bitmap*>(std::malloc(record));
    if (!b) return nullptr;
    size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height);
    b->width = width;
    b->height = height;
    b->pixels = static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1));
    if (!b->pixels) {
        std::free(b);
        return nullptr;
    }
    b->rows = reinterpret_cast<uint8_t**>(b + 1);
    for (int i = 0; i < height; i++) b->rows[i] = b->pixels + static_cast<size_t>(i) * width;
    b->rows[height] = nullptr;
    bitmap_blank(b);
    return b;
}

void bitmap_release(Bitmap* bitmap) {
    if (!bitmap) return;
    std::free(bitmap->pixels);
    std::free(bitmap);
}

void bitmap_blank(Bitmap* bitmap) {
    if (!bitmap) return;
    // Rows are contiguous, so one fill covers them all.
    std::memset(bitmap->pixels, machine.pen_of_color[0],
                static_cast<size_t>(bitmap->width) * static_cast<size_t>(bitmap->height));
}
