// The session the Python environment runs on: one emulated frame of the
// demo game in play, with its picture drawn and without (the board's watch
// in place of the refresh), and a whole save state taken and put back.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frontend/session.h"

namespace {

// The demo ROM set in the build folder, where the benchmark program lives.
std::string demo_set() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ((ec ? std::filesystem::path(".") : exe.parent_path()) / "demo" / "pacman").string();
}

bool start(benchmark::State& state) {
    std::string why;
    const std::string set = demo_set();
    if (!session_open("pacman", set, why)) {
        state.SkipWithError(why.c_str());
        return false;
    }
    session_power_on(true, 1);
    if (!session_start_game(why)) {
        state.SkipWithError(why.c_str());
        session_close();
        return false;
    }
    return true;
}

// Frames of play, the stick turning now and then; a game that ends starts
// again (outside the timing).
void frames(benchmark::State& state, bool pictures) {
    if (!start(state)) return;
    std::string why;
    long n = 0;
    for (auto _ : state) {
        session_hold_stick(1 + static_cast<int>((n++ / 16) % 4));
        session_set_pictures(pictures);
        session_frames(1);
        if (session_view().phase < 3) {
            state.PauseTiming();
            session_power_on(true, 1);
            session_start_game(why);
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
    session_close();
}

void BM_SessionFrameWithPicture(benchmark::State& state) { frames(state, true); }
void BM_SessionFrameWithoutPicture(benchmark::State& state) { frames(state, false); }

void BM_SessionCloneAndRestore(benchmark::State& state) {
    if (!start(state)) return;
    std::string why;
    std::vector<uint8_t> saved;
    session_capture(saved, why);
    for (auto _ : state) {
        session_capture(saved, why);
        session_restore(saved.data(), saved.size(), session_frame(), why);
    }
    state.counters["state_bytes"] = static_cast<double>(saved.size());
    session_close();
}

}  // namespace

BENCHMARK(BM_SessionFrameWithPicture);
BENCHMARK(BM_SessionFrameWithoutPicture);
BENCHMARK(BM_SessionCloneAndRestore);
BENCHMARK_MAIN();
