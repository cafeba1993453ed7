// Bitmaps: orientation of the sizes, contiguous rows, clearing.
#include <gtest/gtest.h>

#include <cstring>

#include "base/bitmap.h"

// Checks allocation, blanking and release of bitmaps. Both tests change the global machine state,
// the view flags or the pen of colour 0, and set it back to 0 for the tests that follow.
TEST(Bitmap, SizesFollowTheOrientationAndRowsAreOneBlock) {
    struct Case {
        int flags, width, height;
    } cases[] = {{0, 224, 288}, {VIEW_TRANSPOSE, 288, 224}, {VIEW_MIRROR_X | VIEW_MIRROR_Y, 224, 288}};
    for (const Case& c : cases) {
        machine.view_flags = c.flags;
        Bitmap* b = bitmap_alloc(224, 288);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->width, c.width);
        EXPECT_EQ(b->height, c.height);
        // Rows follow each other without padding, which lets callers clear or compare all pixels
        // as one block.
        for (int r = 0; r < b->height; r++) ASSERT_EQ(b->rows[r], b->pixels + r * b->width);
        bitmap_release(b);
    }
    machine.view_flags = 0;
}

TEST(Bitmap, NewAndBlankedBitmapsHoldThePenOfColourZero) {
    machine.pen_of_color[0] = 0;
    Bitmap* b = bitmap_alloc(17, 5);
    for (int i = 0; i < 17 * 5; i++) ASSERT_EQ(b->pixels[i], 0);
    machine.pen_of_color[0] = 42;
    // Filled with a third value, so neither old contents nor pen 0 can pass for a blanked bitmap.
    std::memset(b->pixels, 9, 17 * 5);
    bitmap_blank(b);
    for (int i = 0; i < 17 * 5; i++) ASSERT_EQ(b->pixels[i], 42);
    machine.pen_of_color[0] = 0;
    bitmap_release(b);
    bitmap_release(nullptr);
    EXPECT_EQ(bitmap_alloc(-1, 5), nullptr);
}
