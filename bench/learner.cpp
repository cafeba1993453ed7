// What the learning player costs. BM_PlainGame and BM_LearnerGames run the
// demo game headless through the real run loop (frames per second): a
// scripted human game, and the learner playing game after game by itself.
// BM_LearnerStep times the learner's own per-frame work (penalty tracker,
// per-frame step with its junction decisions, the port-0 feed) on a copy of
// the demo game's RAM with the player walking the real maze, one tile every
// four frames (twice the game's speed), so it can be set against the time of
// a whole frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "demo_runner.h"
#include "cpu/memory.h"
#include "tape/deck.h"
#include "tape/game_ram.h"
#include "tape/learn_path.h"
#include "tape/learner.h"

namespace {

constexpr int FRAMES = 20000;

void reset_tape() {
    learner_program_end();
    learner_state_reset();
    tape_deck_state_reset();
}

void run_game(benchmark::State& state, const char* script) {
    for (auto _ : state) {
        reset_tape();
        demo::Run run(script, {"-soundcard", "0", "-seed", "1"});
        if (!run.ok()) {
            state.SkipWithError("the demo set is not built");
            return;
        }
        tape_options.fixed_seed = true;
        tape_options.seed = 1;
        for (int f = 0; f < FRAMES; ++f) run.frame();
        reset_tape();
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * FRAMES, benchmark::Counter::kIsRate);
    state.counters["ns_per_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * FRAMES,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A human's game: coins, start and the stick round the maze, over and over.
std::string human_script() {
    std::string s;
    for (int game = 0; game < 8; ++game) {
        const int t = 300 + game * 2500;
        s += std::to_string(t) + " 3 2\n" + std::to_string(t + 20) + " 1 2\n";
        const char* sticks[] = {"LEFT", "UP", "RIGHT", "DOWN"};
        for (int i = 0; i < 40; ++i)
            s += std::to_string(t + 200 + i * 55) + " " + sticks[(i * 7 + game) % 4] + " 50\n";
    }
    return s;
}

void BM_PlainGame(benchmark::State& state) {
    const std::string script = human_script();
    run_game(state, script.c_str());
}
BENCHMARK(BM_PlainGame)->Unit(benchmark::kMillisecond);

void BM_LearnerGames(benchmark::State& state) { run_game(state, "200 L 2\n"); }
BENCHMARK(BM_LearnerGames)->Unit(benchmark::kMillisecond);

// The player walks the maze: on every tile change it goes where the
// learner's joystick points when that is open, else straight on, else any
// open way but back.
struct Walker {
    std::vector<uint8_t>& ram;
    int x = 14, y = 24, dx = -1, dy = 0, frame = 0;
    bool open(int cx, int cy) const {
        if (cx < 0 || cx > 27 || cy < 0 || cy > 31) return false;
        return ram[game_ram::maze_cell(cx, cy)] <= game_ram::MAZE_OPEN_MAX;
    }
    void step(int joystick) {
        if (++frame % 4) return;
        const int want = ~joystick & 15;
        const int dirs[4][3] = {{DIR_UP, 0, -1}, {DIR_LEFT, -1, 0}, {DIR_RIGHT, 1, 0}, {DIR_DOWN, 0, 1}};
        bool moved = false;
        for (const auto& d : dirs)
            if ((want & d[0]) && open(x + d[1], y + d[2])) {
                dx = d[1], dy = d[2], moved = true;
                break;
            }
        if (!moved && !open(x + dx, y + dy)) {
            for (const auto& d : dirs)
                if (!(d[1] == -dx && d[2] == -dy) && open(x + d[1], y + d[2])) {
                    dx = d[1], dy = d[2];
                    break;
                }
        }
        if (open(x + dx, y + dy)) {
            x += dx;
            y += dy;
            ram[game_ram::maze_cell(x, y)] = 0x40;  // eaten
        }
        tape_deck.player_x = (x - 1) * 8 + 4;
        tape_deck.player_y = (y + 1) * 8 + 4;
    }
};

void BM_LearnerStep(benchmark::State& state) {
    reset_tape();
    std::vector<uint8_t> ram(0x10000);
    {
        demo::Run run("300 3 2\n320 1 2\n", {"-soundcard", "0"});
        if (!run.ok()) {
            state.SkipWithError("the demo set is not built");
            return;
        }
        for (int f = 0; f < 700; ++f) run.frame();  // the maze is up, full of food
        std::memcpy(ram.data(), data_space, ram.size());
        reset_tape();
    }
    uint8_t* saved_space = data_space;
    data_space = ram.data();
    const std::vector<uint8_t> start = ram;
    long frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ram = start;
        data_space = ram.data();
        learner_state_reset();
        tape_deck_state_reset();
        tape_deck.mode = DECK_LEARN;
        tape_deck.learner_running = 1;
        tape_deck.level = 1;
        tape_deck.level_starting = 1;
        tape_deck.previous_state = GS_START;
        tape_deck.game_state = GS_READY;
        learner_begin("bench");
        learner_frame();
        tape_deck.level_starting = 0;
        Walker walker{ram};
        state.ResumeTiming();
        for (int f = 0; f < 4000; ++f) {
            tape_deck.previous_state = tape_deck.game_state;
            tape_deck.game_state = GS_PLAY;
            learner_penalties();
            learner_frame();
            const int fed = learner_feed(0xff) & 15;
            walker.step(fed);
        }
        frames += 4000;
        state.counters["routes"] = learner.table ? learner.table->count : 0;
        state.counters["moves"] = learner.scratch ? path_length(learner.scratch) : 0;
        state.PauseTiming();
        learner_state_reset();  // no files: the tables are dropped
        state.ResumeTiming();
    }
    data_space = saved_space;
    tape_deck_state_reset();
    state.counters["ns_per_frame"] = benchmark::Counter(
        static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LearnerStep)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
