// The demo game played headless through the real run loop: emulated frames
// per second of the scripted game that tools/run-demo.sh plays (input
// rebuild, the Z80's slice, drawing, the deck's hook and presentation).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "demo_runner.h"

namespace {

// The stick part of the scripted game (the start-screen presses dropped).
std::string game_script() {
    std::ifstream in(std::filesystem::path(__FILE__).parent_path().parent_path() / "demo" / "demo-keys.txt");
    std::string line, out;
    int enters = 0;
    while (std::getline(in, line)) {
        if (line.rfind("#", 0) == 0 || line.find("F12") != std::string::npos) continue;
        if (enters < 2 && line.find("ENTER") != std::string::npos) {
            ++enters;
            continue;
        }
        out += line + "\n";
    }
    return out;
}

void BM_DemoScriptedGame(benchmark::State& state) {
    const std::string script = game_script();
    const int frames = 3600;
    for (auto _ : state) {
        demo::Run run(script, {"-soundcard", "0"});
        if (!run.ok()) {
            state.SkipWithError("the demo set is not built");
            return;
        }
        for (int f = 0; f < frames; ++f) run.frame();
    }
    state.SetItemsProcessed(state.iterations() * frames);
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * frames, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DemoScriptedGame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
