// Reads the program's own on-screen text back from a screen, by matching each
// 8x8 cell against the UI font's glyphs, so tests check what a screen shows
// pixel for pixel rather than what the code meant to draw. Also records the
// frames the program presents, so a test can read a screen that was shown
// while the program waited for a key.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Bitmap;

// A copy of a presented emulated screen.
struct ShownFrame {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    // `len` characters at (x, y); ' ' for an empty cell, '?' for a cell that
    // matches no glyph of machine.ui_font.
    std::string read(int x, int y, int len) const;
    // From (x, y) to the right edge, blanks at both ends removed.
    std::string line(int x, int y) const;
};

ShownFrame frame_of(const Bitmap* screen);

// While one of these lives, the active backend is the headless one wrapped
// so that every presented frame is copied into `frames`.
class FrameRecorder {
public:
    FrameRecorder();
    ~FrameRecorder();
    FrameRecorder(const FrameRecorder&) = delete;
    FrameRecorder& operator=(const FrameRecorder&) = delete;
    std::vector<ShownFrame> frames;
};
