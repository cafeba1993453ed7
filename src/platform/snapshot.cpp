#include "platform/snapshot.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/descriptors.h"
#include "base/stop.h"
#include "platform/backend_calls.h"
#include "platform/keys.h"
#include "platform/platform.h"

SnapshotState snapshot_state = {};

void snapshot_reset() { snapshot_state = {}; }

namespace {

void put16(uint8_t* p, int v) {
    p[0] = static_cast<uint8_t>(v & 0xff);
    p[1] = static_cast<uint8_t>((v >> 8) & 0xff);
}

// One scan line, run-length encoded: runs of up to 63 equal bytes as a
// count byte (C0h + n) and the byte; a single byte below C0h as itself.
void encode_line(const uint8_t* line, int n, std::vector<uint8_t>& out) {
    int i = 0;
    while (i < n) {
        uint8_t v = line[i];
        int run = 1;
        while (i + run < n && run < 63 && line[i + run] == v) ++run;
        if (run > 1 || v >= 0xc0) out.push_back(static_cast<uint8_t>(0xc0 | run));
        out.push_back(v);
        i += run;
    }
}

}  // namespace

int pcx_write(const char* path, const Bitmap* bitmap, const uint8_t (*palette6)[3]) {
    if (!path || !bitmap || !bitmap->rows || bitmap->width <= 0 || bitmap->height <= 0 ||
        bitmap->width > 65535 || bitmap->height > 65535)
        return 1;
    const int w = bitmap->width, h = bitmap->height;
    const int bytes_per_line = (w + 1) & ~1;  // always even

    std::vector<uint8_t> data(128, 0);
    uint8_t* hd = data.data();
    hd[0] = 10;  // manufacturer
    hd[1] = 5;   // version: 256-colour palette at the end
    hd[2] = 1;   // run-length encoding
    hd[3] = 8;   // bits per pixel
    put16(hd + 4, 0);
    put16(hd + 6, 0);
    put16(hd + 8, w - 1);
    put16(hd + 10, h - 1);
    put16(hd + 12, 320);  // resolution in dots per inch, informational
    put16(hd + 14, 200);
    hd[65] = 1;  // planes
    put16(hd + 66, bytes_per_line);
    put16(hd + 68, 1);  // colour palette
    data.reserve(128 + size_t(h) * (bytes_per_line + bytes_per_line / 8 + 2) + 769);

    std::vector<uint8_t> line(size_t(bytes_per_line), 0);
    for (int y = 0; y < h; ++y) {
        std::memcpy(line.data(), bitmap->rows[y], size_t(w));
        encode_line(line.data(), bytes_per_line, data);
    }
    data.push_back(12);  // palette marker
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) {
            int v = palette6 ? (palette6[i][c] & 63) : 0;
            data.push_back(static_cast<uint8_t>((v * 4) | (v / 16)));
        }

    // Written whole: a temporary file beside the target, then renamed.
    return atomic_write_file(path, data.data(), data.size()) == 0 ? 0 : 1;
}

void snapshot_save() {
    char name[32];
    for (;;) {
        std::snprintf(name, sizeof name, "snap%04d.pcx", snapshot_state.counter);
        FILE* f = std::fopen(name, "rb");
        if (!f) break;
        std::fclose(f);
        ++snapshot_state.counter;
    }
    // A failed write is not reported; the counter still advances.
    // The backend's own writer when it has one (the window's is Allegro's).
    const PlatformBackend* b = platform_backend();
    if (display_state.screen) {
        int failed;
        if (b && b->write_pcx)
            failed = b->write_pcx(name, display_state.screen->rows, display_state.screen->width,
                                  display_state.screen->height, display_state.palette);
        else
            failed = pcx_write(name, display_state.screen, display_state.palette);
        if (log_file) std::fprintf(log_file, failed ? "snapshot %s not written\n" : "snapshot %s written\n", name);
        if (!failed) {
            std::snprintf(snapshot_state.last_name, sizeof snapshot_state.last_name, "%s", name);
            ++snapshot_state.written;
        }
    }
    ++snapshot_state.counter;
    // One press, one picture.
    while (key_down(KEYCODE_F12) && !stop_requested()) be::sleep_us(5000);
}
