// Snapshots: our PCX writer and the numbered snapshot files of the screen.
#include "platform/snapshot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/descriptors.h"
#include "base/save_report.h"
#include "base/stop.h"
#include "platform/backend_calls.h"
#include "platform/keys.h"
#include "platform/platform.h"

SnapshotState snapshot_state;

void snapshot_state_reset() { snapshot_state = SnapshotState{}; }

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

int pcx_encode(std::vector<uint8_t>* out, uint8_t* const* rows, int w, int h, const uint8_t (*palette6)[3]) {
    if (!out || !rows || w <= 0 || h <= 0 || w > 65535 || h > 65535) return 1;
    const int bytes_per_line = (w + 1) & ~1;  // always even
    auto widen = [&](int i, int c) {
        const int v = palette6 ? (palette6[i][c] & 63) : 0;
        return static_cast<uint8_t>((v * 4) | (v / 16));
    };

    std::vector<uint8_t>& data = *out;
    data.assign(128, 0);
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
    for (int i = 0; i < 16; ++i)  // the 16-colour palette: the first 16 entries
        for (int c = 0; c < 3; ++c) hd[16 + 3 * i + c] = widen(i, c);
    hd[65] = 1;  // planes
    put16(hd + 66, bytes_per_line);
    put16(hd + 68, 1);  // colour palette
    put16(hd + 70, w);  // screen size
    put16(hd + 72, h);
    data.reserve(128 + size_t(h) * (bytes_per_line + bytes_per_line / 8 + 2) + 769);

    std::vector<uint8_t> line(size_t(bytes_per_line), 0);
    for (int y = 0; y < h; ++y) {
        std::memcpy(line.data(), rows[y], size_t(w));
        encode_line(line.data(), bytes_per_line, data);
    }
    data.push_back(12);  // palette marker
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) data.push_back(widen(i, c));
    return 0;
}

int pcx_write(const char* path, const Bitmap* bitmap, const uint8_t (*palette6)[3]) {
    if (!path || !bitmap) return 1;
    std::vector<uint8_t> data;
    if (pcx_encode(&data, bitmap->rows, bitmap->width, bitmap->height, palette6) != 0) return 1;
    // Written whole: a temporary file beside the target, then renamed.
    return atomic_write_file(path, data.data(), data.size()) == 0 ? 0 : 1;
}

std::string snapshot_name(int number) {
    char name[32];
    std::snprintf(name, sizeof name, "snap%04d.pcx", number);
    return name;
}

void snapshot_save() {
    // The backend's own encoder when it has one (the window's is Allegro's);
    // either way the picture is written whole under the first free name,
    // claimed so that no existing file (unreadable, or just written by a
    // second instance) is ever replaced. A failed write is said on the
    // console and in the log; the counter still advances.
    const PlatformBackend* b = platform_backend();
    if (display_state.screen) {
        const Bitmap* screen = display_state.screen;
        std::vector<uint8_t> data;
        const int encoded =
            b && b->encode_pcx
                ? b->encode_pcx(&data, screen->rows, screen->width, screen->height, display_state.palette)
                : pcx_encode(&data, screen->rows, screen->width, screen->height, display_state.palette);
        std::string written;
        const int failed = encoded != 0 || atomic_write_new_file(snapshot_name, &snapshot_state.counter,
                                                                 data.data(), data.size(), &written) != 0;
        // The name goes to the log, and the run loop shows it for a moment.
        if (failed) {
            if (encoded == 0)
                save_report_failure("snapshot", snapshot_name(snapshot_state.counter).c_str(), errno);
            if (log_file)
                std::fprintf(log_file, "snapshot %s not written\n",
                             snapshot_name(snapshot_state.counter).c_str());
        } else {
            if (log_file) std::fprintf(log_file, "snapshot %s written\n", written.c_str());
            std::snprintf(snapshot_state.last_name, sizeof snapshot_state.last_name, "%s", written.c_str());
            ++snapshot_state.written;
        }
    }
    ++snapshot_state.counter;
    // One press, one picture.
    while (key_down(KEYCODE_F12) && !stop_requested()) be::sleep_us(5000);
}
