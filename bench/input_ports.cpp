// Cost of the per-frame port rebuild and of a port read, on the Pac-Man
// table with the platform's own devices (no keys held).
#include <benchmark/benchmark.h>

#include <vector>

#include "drivers/pacman/games.h"
#include "base/descriptors.h"
#include "input/input_ports.h"

namespace {

// The end marker is copied too, so the copy stops where the table does; cheat-only entries become
// inert in the copy alone.
std::vector<InputPort> pacman_working_copy() {
    std::vector<InputPort> copy;
    for (int i = 0;; ++i) {
        copy.push_back(pacman_input_ports[i]);
        if (copy.back().kind & IPF_CHEATONLY) copy.back().kind = IPF_INERT;
        // Tested on the source table, because the line above may have replaced the kind in the
        // copy.
        if (pacman_input_ports[i].kind == PORT_LIST_END) break;
    }
    return copy;
}

void BM_PortsRebuildPacMan(benchmark::State& state) {
    std::vector<InputPort> work = pacman_working_copy();
    // The global points into a local vector, which must not grow while in use; the pointer is
    // cleared before the vector goes away.
    machine.input_ports = work.data();
    ports_use_devices(nullptr);
    port_state_reset();
    for (auto _ : state) {
        ports_rebuild();
        benchmark::DoNotOptimize(port_state.port_bytes[2]);
    }
    machine.input_ports = nullptr;
}
BENCHMARK(BM_PortsRebuildPacMan);

void BM_PortReadPacMan(benchmark::State& state) {
    std::vector<InputPort> work = pacman_working_copy();
    machine.input_ports = work.data();
    ports_use_devices(nullptr);
    port_state_reset();
    // One rebuild ahead of the loop sets the port values, so only the reads are timed, cycling
    // through ports 0 to 3.
    ports_rebuild();
    int n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(port_read_value(n));
        n = (n + 1) & 3;
    }
    machine.input_ports = nullptr;
}
BENCHMARK(BM_PortReadPacMan);

}  // namespace

BENCHMARK_MAIN();
