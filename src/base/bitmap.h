// Bitmaps: one byte per pixel (a pen), rows one after the other in one block.
#pragma once
#include "base/descriptors.h"

// A new Bitmap of width x height in the game's coordinates: while the
// orientation in force has VIEW_TRANSPOSE the two sizes are exchanged. The
// Bitmap is cleared to the pen of palette colour 0. Null when memory runs out
// or a size is negative.
Bitmap* bitmap_alloc(int width, int height);

// Frees the pixels and the record; null does nothing.
void bitmap_release(Bitmap* bitmap);

// Fills every pixel with the pen of palette colour 0 (machine.pen_of_color[0]).
void bitmap_blank(Bitmap* bitmap);
