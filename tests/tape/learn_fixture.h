// What the learner tests share: a private folder as the current directory
// (learner files are written there), the error log captured in memory, and a
// fake 64 KB game RAM as the CPU's data space with an empty maze (all walls),
// and a fake backend on which a wait for a key (the difficulty-switch alert
// of a table that should have been taken) fails the test at once.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/descriptors.h"
#include "base/log.h"
#include "base/stop.h"
#include "cpu/memory.h"
#include "input/input_ports.h"
#include "platform/backend.h"
#include "platform/fake_backend.h"
#include "tape/deck.h"
#include "tape/game_ram.h"
#include "tape/learn_path.h"
#include "tape/learner.h"

class LearnTest : public ::testing::Test {
protected:
    std::vector<uint8_t> ram = std::vector<uint8_t>(0x10000, 0);
    std::string folder, old_folder;
    FILE* log = nullptr;

    void SetUp() override {
        char here[4096];
        old_folder = getcwd(here, sizeof here) ? here : ".";
        char pattern[] = "/tmp/mazerec-learn-XXXXXX";
        folder = mkdtemp(pattern);
        EXPECT_EQ(chdir(folder.c_str()), 0);
        log = std::tmpfile();
        log_file = log;
        log_state = LogState{};  // a new file: nothing of an earlier test's log counts as a repeat
        data_space = ram.data();
        port_state_reset();
        fake::reset();
        platform_set_backend(&fake::backend);
        fake::state.on_sleep = [] {
            ADD_FAILURE() << "the learner waits for a key (the difficulty-switch alert?)";
            stop_request();
        };
        tape_deck_state_reset();
        learner_state_reset();
        walls();
        // The fruit is parked.
        ram[game_ram::SPRITE_POSITIONS + game_ram::FRUIT_SLOT_OFFSET] = game_ram::FRUIT_PARKED_X;
        ram[game_ram::SPRITE_POSITIONS + game_ram::FRUIT_SLOT_OFFSET + 1] = game_ram::FRUIT_PARKED_Y;
    }
    void TearDown() override {
        learner_state_reset();
        tape_deck_state_reset();
        data_space = nullptr;
        platform_set_backend(nullptr);
        stop_state_reset();
        log_file = nullptr;
        std::fclose(log);
        EXPECT_EQ(chdir(old_folder.c_str()), 0);
        std::system(("rm -rf '" + folder + "'").c_str());
    }

    std::string log_text() {
        std::fflush(log);
        std::rewind(log);
        std::string text;
        int c;
        while ((c = std::fgetc(log)) != EOF) text += static_cast<char>(c);
        std::fseek(log, 0, SEEK_END);
        return text;
    }
    static std::vector<uint8_t> file_bytes(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    static void write_bytes(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream out(name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // The maze: every cell a wall, then open cells and food where asked.
    void walls() {
        for (int x = 0; x < 28; x++)
            for (int y = 0; y < 32; y++) ram[game_ram::maze_cell(x, y)] = 0xd0;
    }
    void open(int x, int y, uint8_t tile = 0x40) { ram[game_ram::maze_cell(x, y)] = tile; }
    void score(int value) {
        for (int a = game_ram::SCORE_BOTTOM; a <= game_ram::SCORE_TOP; a++) {
            ram[a] = static_cast<uint8_t>(value % 10);
            value /= 10;
        }
    }
    // Puts the player on a tile (its position bytes as the deck reads them).
    void player_at(int column, int row) {
        tape_deck.player_x = (column - 1) * 8 + 4;
        tape_deck.player_y = (row + 1) * 8 + 4;
    }
};

// A path with the given moves, score and untried set.
inline LearnPath* make_path(const std::vector<int>& moves, int score = 0, int untried = 0) {
    LearnPath* p = path_new(static_cast<int>(moves.size()));
    for (int m : moves) path_append(p, m);
    p->score = score;
    p->untried = untried;
    return p;
}

inline std::vector<int> scores_of(const LearnTable* t) {
    std::vector<int> s;
    for (const LearnPathLink* l = t->head; l; l = l->next) s.push_back(l->link_path->score);
    return s;
}
