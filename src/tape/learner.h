// The learning player: plays by itself in the deck's learn modes, treats a
// level as a tree of decisions at maze junctions, keeps its routes in
// per-level tables ("<game>.Enn" exploration, "<game>.Bnn" winning routes)
// and chooses for itself where no stored route leads.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

struct LearnPath;
struct LearnTable;

// Called by the deck (see deck.h):
void learner_begin(const char* name);  // at the deck's start of the learner
int learner_level_start(int level, int wins);
void learner_frame();         // every drawn frame while it runs
int learner_feed(int value);  // port 0 in READY and PLAY while it runs
void learner_penalties();     // every hook call, in every mode
void learner_shutdown();      // when the deck stops it
// The phase letter's state: 1 while replaying a stored path ("P"), else 0 ("E").
int learner_replaying();

// At the end of the program: a learner still running is shut down, so its
// tables are stored, and the deck goes idle.
void learner_program_end();

// Process-wide reset of the learner's state (releases its tables).
void learner_state_reset();

// The steps of play (the deck reaches them through learner_frame).
int learner_next_move(int mask);
void learner_commit(int direction);
void learner_life_end(int won);
void learner_store_branch();
int learner_score();
// The direction chooser: one direction of mask (0 when mask is empty).
int learner_choose(int mask);

struct Learner {
    LearnPath* followed_path = nullptr;  // replayed (a stored path or the opening) or grown (scratch)
    LearnTable* table = nullptr;         // of table_level and table_wins
    int table_level = 0;                 // 0 = none
    int table_wins = 0;                  // 0 exploration ("E"), 1 winning routes ("B")
    LearnPath* scratch = nullptr;        // the growing path, capacity 500
    int phase = 0;                       // 0 replay, 1 end of the stored path, 2 exploring
    char base_name[32] = {};
    int joystick = 15;  // active low
    int fed = 15;       // active low, as given at the last port-0 read
    int offered = 0;    // directions a human may choose now
    int decision_pending = 0;
    int last_tile_x = 14, last_tile_y = 24;
    int ahead_x = 14, ahead_y = 24;
    int penalty = 0;           // points deducted in the current life
    int life_start_score = 0;  // screen_score at the READY of the current life
    int life = 0;              // lives begun in the current level, 1 for the first
    int ghost_count = -1;      // -1 = not tracking
    int ghosts_short = 0;      // this energizer period cannot reach four ghosts and was charged
    int fruit_eaten = 0;
    int fruit_showing = 0;
    int begun = 0;  // the deck has just begun the learner
};
extern Learner learner;

// The routes of the table in use, found by their moves, so that a branch
// point already stored is not stored again: every life after the first
// begins with the same opening route and would otherwise store the same
// junctions game after game, and copies of a route that led to a death
// would outlive it. The index holds the table's own paths (a hash of their
// moves, then the moves themselves compared), not copies of their moves.
// Rebuilt from the table whenever the learner takes up another table.
struct LearnerRouteHash {
    using is_transparent = void;
    size_t operator()(std::string_view moves) const;
    size_t operator()(const LearnPath* path) const;
};
struct LearnerRouteEqual {
    using is_transparent = void;
    bool operator()(const LearnPath* a, const LearnPath* b) const;
    bool operator()(std::string_view a, const LearnPath* b) const;
    bool operator()(const LearnPath* a, std::string_view b) const { return (*this)(b, a); }
};
struct LearnerRoutes {
    const LearnTable* table = nullptr;
    std::unordered_multiset<const LearnPath*, LearnerRouteHash, LearnerRouteEqual> paths;
};
extern LearnerRoutes learner_routes;

// The fixed route of every life after the first of a level: Right, Right,
// Up x4, Left x12.
extern LearnPath opening_path;

// Options of a learner run, from the command line ("-seed N" is kept in
// the deck's tape_options, as the deck seeds the generator).
struct LearnerOptions {
    std::string log_path;  // "-learnlog FILE": one CSV row per game
};
extern LearnerOptions learner_options;

// What a run has done so far, for the line per game.
struct LearnerReport {
    int games = 0;           // games ended while the learner ran (on from the CSV's last row)
    int levels_cleared = 0;  // in the current game
    int game_score = 0;      // best score seen in the current game
    int best_score = 0;      // over the run (on from the CSV's last row)
    std::string csv;         // the CSV file's contents
};
extern LearnerReport learner_report;

// "-learnlog FILE" at start-up: 0 when the file can be written and is new,
// empty or a CSV of the same header (its rows are kept, and the games and the
// best score go on from its last row); otherwise one line on standard error
// with the reason, and 1.
int learner_log_prepare();

// The line per game (without newline) and the CSV header and row.
std::string learner_game_line();
constexpr const char* LEARN_CSV_HEADER = "game,levels_cleared,score,best_score,level,routes\n";
