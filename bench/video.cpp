// What one frame of a video costs on our side: the presented picture turned
// into BGR0 through the palette, and the picture and the frame's sound fed
// over the two pipes, to an encoder that only reads them (so ffmpeg's own
// work is left out; the note on the video output gives whole runs).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/bitmap.h"
#include "base/descriptors.h"
#include "platform/platform.h"
#include "platform/video/video_out.h"

namespace fs = std::filesystem;

namespace {

// A folder with an encoder stand-in that drains both pipes.
struct Sink {
    fs::path dir;
    Sink() {
        char tmpl[] = "/tmp/mazerec-bench-video-XXXXXX";
        if (!mkdtemp(tmpl)) return;
        dir = tmpl;
        std::ofstream(dir / "drain") << "#!/bin/sh\ncat <&4 >/dev/null &\ncat <&3 >/dev/null\nwait\n";
        fs::permissions(dir / "drain", fs::perms::owner_all);
    }
    ~Sink() {
        if (!dir.empty()) fs::remove_all(dir);
    }
};

void take_picture(benchmark::State& state) {
    Sink sink;
    video_state_reset();
    video_options.path = (sink.dir / "bench.mkv").string();
    video_options.kind = VIDEO_MKV;
    video_options.program = (sink.dir / "drain").string();
    Bitmap* screen = bitmap_alloc(224, 288);
    for (int y = 0; y < 288; ++y)
        for (int x = 0; x < 224; ++x) screen->rows[y][x] = uint8_t(3 * ((x / 8 + y / 8) % 16));
    display_state.screen = screen;
    for (int i = 0; i < 256; ++i) display_state.palette[i][0] = uint8_t(i & 63);
    video_take_picture(screen, display_state.palette);
    if (!video_running()) state.SkipWithError("the stand-in encoder did not start");
    for (auto _ : state) video_take_picture(screen, display_state.palette);
    video_close();
    display_state.screen = nullptr;
    bitmap_release(screen);
}
BENCHMARK(take_picture);

void whole_frame(benchmark::State& state) {
    Sink sink;
    video_state_reset();
    video_options.path = (sink.dir / "bench.mkv").string();
    video_options.kind = VIDEO_MKV;
    video_options.program = (sink.dir / "drain").string();
    Bitmap* screen = bitmap_alloc(224, 288);
    display_state.screen = screen;
    video_take_picture(screen, display_state.palette);
    if (!video_running()) state.SkipWithError("the stand-in encoder did not start");
    for (auto _ : state) {
        video_take_picture(screen, display_state.palette);
        video_frame_end();
    }
    state.SetItemsProcessed(state.iterations());
    video_close();
    display_state.screen = nullptr;
    bitmap_release(screen);
}
BENCHMARK(whole_frame);

}  // namespace

BENCHMARK_MAIN();
