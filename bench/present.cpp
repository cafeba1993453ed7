// What presenting one frame costs: the copy of the emulated screen (224x288)
// to the real screen in the tweaked mode and in the VESA modes with and
// without doubling and scan lines, the backend's blit left out.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/descriptors.h"
#include "platform/backend.h"
#include "platform/platform.h"

namespace {

volatile int sink;
void blit(uint8_t* const* rows, int, int h, int, int) { sink = rows[h - 1][0]; }
PlatformBackend make_backend() {
    PlatformBackend b{};
    b.name = "bench";
    b.display_open = [](int, int, bool) { return 0; };
    b.display_blit = blit;
    b.key_down = [](int) { return 0; };
    return b;
}
const PlatformBackend null_backend = make_backend();

void present(benchmark::State& state, std::vector<std::string> words) {
    words.insert(words.begin(), "mazerec");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    platform_set_backend(&null_backend);
    platform_parse_options(int(words.size()), argv.data());
    machine.view_flags = 0;
    Bitmap* s = display_open(224, 288, 0);
    if (!s) {
        state.SkipWithError("display_open failed");
        return;
    }
    for (int y = 0; y < s->height; ++y)
        for (int x = 0; x < s->width; ++x) s->rows[y][x] = uint8_t(x * 7 + y);
    for (auto _ : state) display_present();
    state.SetBytesProcessed(int64_t(state.iterations()) * s->width * display_state.lines_shown);
    display_close();
    platform_set_backend(nullptr);
}

void BM_PresentTweaked(benchmark::State& state) { present(state, {}); }
void BM_PresentVesaDoubled640(benchmark::State& state) { present(state, {"-640x480"}); }
void BM_PresentVesaDoubledNoScanlines800(benchmark::State& state) {
    present(state, {"-800x600", "-noscanlines"});
}
void BM_PresentVesaSingle640(benchmark::State& state) { present(state, {"-640x480", "-nodouble"}); }

BENCHMARK(BM_PresentTweaked);
BENCHMARK(BM_PresentVesaDoubled640);
BENCHMARK(BM_PresentVesaDoubledNoScanlines800);
BENCHMARK(BM_PresentVesaSingle640);

}  // namespace

BENCHMARK_MAIN();
