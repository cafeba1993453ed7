// Reading text off the emulated screen and recording frames.
#include "support/screen_text.h"

#include "base/descriptors.h"
#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "ui/text.h"

namespace {

// Does the cell at (x, y) show glyph c? Ink is any pen other than the UI
// background pen; the glyph's ink is its face and shadow, or only its face
// where the shadow colour is the background (the notice colour).
bool cell_matches(const ShownFrame& f, const GfxSet* font, int x, int y, int c) {
    const uint8_t bg = ui_colour_table[0];
    bool with_shadow = true, face_only = true;
    for (int r = 0; r < 8; r++) {
        // Glyph rows lie one under another: with a height of 8, 'A' (65) starts at row 520.
        const uint8_t* glyph = font->pixels->rows[c * font->height + r];
        const uint8_t* row = f.pixels.data() + static_cast<size_t>(y + r) * f.width + x;
        for (int i = 0; i < 8; i++) {
            const bool ink = row[i] != bg;
            if (ink != (glyph[i] != 0)) with_shadow = false;
            // A glyph value of 1 counts as ink in the first reading but as background in this one.
            if (ink != (glyph[i] == 2 || glyph[i] == 3)) face_only = false;
        }
    }
    return with_shadow || face_only;
}

std::string trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    size_t i = s.find_first_not_of(' ');
    return i == std::string::npos ? "" : s.substr(i);
}

// The blit hook is a plain function with no object argument, so it finds the recorder here. There
// is one slot, so only one recorder can be in use at a time.
FrameRecorder* active_recorder = nullptr;
PlatformBackend wrapped;

void recording_blit(uint8_t* const* rows, int width, int height, int x, int y) {
    if (active_recorder) {
        ShownFrame f;
        f.width = width;
        f.height = height;
        f.pixels.resize(static_cast<size_t>(width) * height);
        for (int r = 0; r < height; r++)
            std::copy(rows[r], rows[r] + width, f.pixels.begin() + static_cast<long>(r) * width);
        active_recorder->frames.push_back(std::move(f));
    }
    // This calls the headless backend directly; going through `wrapped` would call this function
    // again without end.
    headless_backend.display_blit(rows, width, height, x, y);
}

}  // namespace

std::string ShownFrame::read(int x, int y, int len) const {
    std::string out;
    const GfxSet* font = machine.ui_font;
    if (!font) return out;
    for (int k = 0; k < len; k++, x += font->width) {
        // Stops at the first cell not wholly on the screen, so the result can be shorter than
        // `len`. On a 224 pixel wide screen, x = 220 reads nothing.
        if (x < 0 || y < 0 || x + 8 > width || y + 8 > height) break;
        char found = '?';
        if (cell_matches(*this, font, x, y, ' ')) {
            found = ' ';
        } else {
            // The lowest matching code wins where two glyphs look the same.
            for (int c = 33; c < 127; c++) {
                if (cell_matches(*this, font, x, y, c)) {
                    found = static_cast<char>(c);
                    break;
                }
            }
        }
        out += found;
    }
    return out;
}

// From x = 16 on a 224 pixel wide screen this reads 26 cells.
std::string ShownFrame::line(int x, int y) const { return trim(read(x, y, (width - x) / 8)); }

ShownFrame frame_of(const Bitmap* screen) {
    ShownFrame f;
    f.width = screen->width;
    f.height = screen->height;
    // One straight copy, which relies on the bitmap's rows following each other without padding.
    f.pixels.assign(screen->pixels, screen->pixels + static_cast<size_t>(f.width) * f.height);
    return f;
}

FrameRecorder::FrameRecorder() {
    // The copy is taken anew for each recorder, and only its blit is replaced, so all other calls
    // go straight to the headless functions.
    wrapped = headless_backend;
    wrapped.display_blit = recording_blit;
    active_recorder = this;
    platform_set_backend(&wrapped);
}

FrameRecorder::~FrameRecorder() {
    active_recorder = nullptr;
    // Leaves the headless backend active, whichever one was set before the recorder.
    platform_set_backend(&headless_backend);
}
