// Graphics decoding (ROM bit planes into one byte per pixel) and drawing of
// single elements into Bitmaps, with clipping, flips, colour lookup, the four
// transparency modes and the orientation in force (machine.view_flags).
#pragma once
#include <cstdint>

#include "base/descriptors.h"

// Drawing modes; any other value draws nothing.
constexpr int DRAW_OPAQUE = 0;      // every pixel
constexpr int DRAW_SKIP_PEN = 1;    // skip pixels whose raw value is the transparent value
constexpr int DRAW_SKIP_COLOR = 2;  // skip pixels whose pen is pen_of_color[transparent]
constexpr int DRAW_ONTO_COLOR = 3;  // draw only where the destination is pen_of_color[transparent]

// Decodes a whole set from `source` (the set's first byte). The caller sets
// color_lookup and color_count. Null when memory runs out or the layout is
// out of range.
GfxSet* gfx_unpack_set(const uint8_t* source, const GfxLayoutSpec* layout);

// Decodes element `number` of `set` from `source` into its rows.
void gfx_unpack_element(GfxSet* set, int number, const uint8_t* source, const GfxLayoutSpec* layout);

// Frees the pixel Bitmap and the set; null does nothing.
void gfx_release_set(GfxSet* set);

// Draws element `code` (modulo elem_count) in colour code `color` (modulo
// color_count) with its top left corner at (x, y). Coordinates and the clip
// rectangle are in the game's coordinates; `dest` is in screen coordinates.
// A null clip clips to the Bitmap only; a null set draws nothing.
void element_draw(Bitmap* dest, const GfxSet* set, int code, int color, int flip_x, int flip_y, int x, int y,
                  const ClipRect* clip, int mode, int transparent);

// Draws the whole of `source` as one element, pens unchanged.
void bitmap_copy_into(Bitmap* dest, Bitmap* source, int flip_x, int flip_y, int x, int y,
                      const ClipRect* clip, int mode, int transparent);
