// The demo game played headless through the real run loop: emulated frames
// per second of the scripted game that tools/run-demo.sh plays (input
// rebuild, the Z80's slice, drawing, the deck's hook and presentation).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>

#include "demo_runner.h"

namespace {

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
