// The learning player. The deck begins it at a level start, runs its
// per-frame step on every drawn frame, lets it set the joystick bits of
// port 0 in READY and PLAY, and shuts it down when it stops.
//
// A level is a tree of decisions at maze junctions. The first life of a
// level replays the best stored route and, where it ends, tries a direction
// not tried there yet; from then on the learner explores and stores a route
// at every junction it passes that had other choices. Later lives start
// with the fixed opening route. The decision for a junction is taken one
// tile before it and committed when the player's tile changes again, with
// the direction the game really received (a human may override it).
#include "tape/learner.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "base/atomic_file.h"
#include "base/file_handle.h"
#include "base/number.h"
#include "base/path_check.h"
#include "base/save_report.h"
#include "cpu/memory.h"
#include "input/input_ports.h"
#include "platform/platform.h"
#include "tape/deck.h"
#include "tape/game_ram.h"
#include "tape/learn_path.h"

Learner learner;
LearnerRoutes learner_routes;
LearnerOptions learner_options;
LearnerReport learner_report;

namespace {

// The opening route's moves; only its cursor ever changes.
constexpr int OPENING_MOVES = 18;
uint8_t opening_moves[OPENING_MOVES + 1] = {
    DIR_RIGHT, DIR_RIGHT, DIR_UP,   DIR_UP,   DIR_UP,   DIR_UP,   DIR_LEFT, DIR_LEFT, DIR_LEFT, DIR_LEFT,
    DIR_LEFT,  DIR_LEFT,  DIR_LEFT, DIR_LEFT, DIR_LEFT, DIR_LEFT, DIR_LEFT, DIR_LEFT, 0,
};

void opening_reset() { opening_path = LearnPath{opening_moves, 0, 0, 0, OPENING_MOVES + 1}; }

int ram(int address) { return data_space[address & 0xffff]; }

bool cell_open(int x, int y) { return ram(game_ram::maze_cell(x, y)) <= game_ram::MAZE_OPEN_MAX; }

int bit_count(int mask) { return __builtin_popcount(static_cast<unsigned>(mask & 15)); }

bool has_move_at_cursor(const LearnPath* path) {
    return path->cursor < path->capacity && path->moves[path->cursor] != 0;
}

// A path of the table, not the opening route nor the growing one.
bool is_stored_path(const LearnPath* path) {
    return path && path != &opening_path && path != learner.scratch;
}

void table_file_name(char* out, size_t size) {
    std::snprintf(out, size, learner.table_wins ? "%s.B%02d" : "%s.E%02d", learner.base_name,
                  learner.table_level);
}

std::string_view route_key(const LearnPath* path) {
    return std::string_view(reinterpret_cast<const char*>(path->moves),
                            static_cast<size_t>(path_length(path)));
}

// The table in use is released: its index goes with it.
void forget_routes() {
    learner_routes.table = nullptr;
    learner_routes.paths.clear();
}

// The index of the table in use, rebuilt when the learner has taken up
// another table (or the counts no longer agree).
LearnerRoutes& known_routes() {
    LearnerRoutes& r = learner_routes;
    const LearnTable* t = learner.table;
    if (r.table == t && (!t || r.paths.size() == static_cast<size_t>(t->count))) return r;
    forget_routes();
    r.table = t;
    if (!t) return r;
    r.paths.reserve(static_cast<size_t>(t->count));
    for (const LearnPathLink* k = t->head; k; k = k->next) r.paths.insert(k->link_path);
    return r;
}

void learner_table_store() {
    if (learner.table_level == 0) tape_log("WRITE-0");
    char name[64];
    table_file_name(name, sizeof name);
    table_save(learner.table, name);
    table_free(learner.table);
    learner.table = nullptr;
    forget_routes();
    // Nothing may go on following a path that was released with its table.
    if (is_stored_path(learner.followed_path)) learner.followed_path = &opening_path;
}

// At every game over the table in use is written as it stands and kept in
// memory: a run that is killed loses at most the game it was playing.
void learner_checkpoint() {
    if (!learner.table || learner.table_level == 0) return;
    char name[64];
    table_file_name(name, sizeof name);
    table_save(learner.table, name);
}

int learner_table_fetch() {
    char name[64];
    table_file_name(name, sizeof name);
    learner.table = table_load(name);
    return learner.table != nullptr;
}

void learner_table_create() {
    learner.table = table_new();
    if (learner.table) table_add_dip(learner.table, port_read_value(2));
}

// A path taken off the table and released.
void drop_stored_path(LearnPath* path) {
    if (!is_stored_path(path) || !learner.table) return;
    LearnerRoutes& r = known_routes();
    for (auto [it, end] = r.paths.equal_range(path); it != end; ++it)
        if (*it == path) {
            r.paths.erase(it);
            break;
        }
    table_remove(learner.table, path);
    path_free(path);
    if (learner.followed_path == path) learner.followed_path = &opening_path;
}

// The CSV, whole; a failure is said once per file and reason (on standard
// error and in the log) and the rows stay in memory for the next game's
// write. The name is the user's: a device or a FIFO is written into.
void write_csv() {
    LearnerReport& r = learner_report;
    const char* path = learner_options.log_path.c_str();
    if (atomic_write_file(path, r.csv.data(), r.csv.size()) != 0)
        save_report_failure("learner log", path, errno ? errno : EIO);
}

// The largest number a row of the CSV may hold: the game count goes on from
// it and must stay a number the next run takes again.
constexpr long long CSV_NUMBER_MAX = 999999999;

// Whether `line` is a row of the CSV: six whole numbers; its game number and
// best score.
bool csv_row(const std::string& line, long long* game, long long* best) {
    long long v[6];
    size_t at = 0;
    for (int i = 0; i < 6; ++i) {
        const size_t end = i < 5 ? line.find(',', at) : line.size();
        if (end == std::string::npos) return false;
        const std::string field = line.substr(at, end - at);
        if (parse_decimal(field.c_str(), 0, CSV_NUMBER_MAX, &v[i]) != 0) return false;
        at = end + 1;
    }
    *game = v[0];
    *best = v[3];
    return true;
}

void report_game_end() {
    LearnerReport& r = learner_report;
    r.games++;
    const int score = screen_score();
    if (score > r.game_score) r.game_score = score;
    if (r.game_score > r.best_score) r.best_score = r.game_score;
    // The same line in a window as headless: the progress of a run that is
    // left to itself.
    std::printf("%s\n", learner_game_line().c_str());
    std::fflush(stdout);
    if (!learner_options.log_path.empty()) {
        if (r.csv.empty()) r.csv = LEARN_CSV_HEADER;
        char row[128];
        std::snprintf(row, sizeof row, "%d,%d,%d,%d,%d,%d\n", r.games, r.levels_cleared, r.game_score,
                      r.best_score, tape_deck.level, learner.table ? learner.table->count : 0);
        r.csv += row;
        write_csv();
    }
    r.levels_cleared = 0;
    r.game_score = 0;
}

// An energizer period begins. A ghost whose eyes are still going home from
// an earlier period cannot be eaten in this one: it comes back as it was.
// The period will end with fewer than four ghosts, and its 5000 are charged
// now, so that the routes stored on the way through it rank with those
// behind it, not above them (they would be replayed game after game into a
// period that cannot be won). A period is charged once either way. Eyes
// are only taken for an earlier period's while nothing has been eaten in
// this one (a period first seen later may have made them itself).
void period_begins(int eaten) {
    Learner& l = learner;
    l.ghost_count = eaten;
    l.ghosts_short = 0;
    for (int g = 1; g <= 4 && eaten == 0; g++)
        if (ram(game_ram::GHOST_EYES + g) != 0) l.ghosts_short = 1;
    if (l.ghosts_short) {
        tape_log("PENALTY-GHOSTS.");
        l.penalty += 5000;
    }
}

}  // namespace

// Not noexcept, so the set keeps each path's hash beside it: a look-up
// compares moves only where the hashes agree, and a rehash reads no moves.
size_t LearnerRouteHash::operator()(std::string_view moves) const {
    return std::hash<std::string_view>{}(moves);
}
size_t LearnerRouteHash::operator()(const LearnPath* path) const { return (*this)(route_key(path)); }
bool LearnerRouteEqual::operator()(const LearnPath* a, const LearnPath* b) const {
    return route_key(a) == route_key(b);
}
bool LearnerRouteEqual::operator()(std::string_view a, const LearnPath* b) const { return a == route_key(b); }

int learner_log_prepare() {
    LearnerReport& r = learner_report;
    const std::string& path = learner_options.log_path;
    if (path.empty()) return 0;
    const std::string shown = shown_text(path, 200);
    auto refuse = [&](const std::string& why) {
        std::fprintf(stderr, "-learnlog %s: %s\n", shown.c_str(), why.c_str());
        return 1;
    };
    const std::string problem = write_problem(path.c_str());
    if (!problem.empty()) return refuse(problem);

    // An earlier run's CSV goes on: its rows are kept and the games are
    // numbered on from its last row. Only a regular file is read (a FIFO or
    // a device is written into as it is).
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return 0;
    const FileHandle f = file_open_regular(path.c_str());
    if (!f) return refuse(save_reason(errno));
    std::string text;
    char buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f.get())) > 0) text.append(buf, got);
    if (std::ferror(f.get())) return refuse("cannot be read");

    const std::string header = LEARN_CSV_HEADER;
    const std::string not_ours = std::string("not a learner log (its first line is not \"") +
                                 header.substr(0, header.size() - 1) + "\")";
    if (text.compare(0, header.size(), header) != 0) return refuse(not_ours);
    if (text.back() != '\n') return refuse("not a learner log (its last line is cut short)");
    long long game = 0, best = 0;
    int line_number = 1;
    for (size_t at = header.size(); at < text.size();) {
        const size_t end = text.find('\n', at);
        ++line_number;
        long long g = 0, b = 0;
        if (!csv_row(text.substr(at, end - at), &g, &b))
            return refuse("not a learner log (line " + std::to_string(line_number) + " is not a row of it)");
        game = g;
        best = b;
        at = end + 1;
    }
    r.csv = text;
    r.games = static_cast<int>(game);
    r.best_score = static_cast<int>(best);
    return 0;
}

LearnPath opening_path = {opening_moves, 0, 0, 0, OPENING_MOVES + 1};

std::string learner_game_line() {
    const LearnerReport& r = learner_report;
    char line[160];
    std::snprintf(line, sizeof line, "learner: game %d levels cleared %d score %d best %d level %d routes %d",
                  r.games, r.levels_cleared, r.game_score, r.best_score, tape_deck.level,
                  learner.table ? learner.table->count : 0);
    return line;
}

void learner_state_reset() {
    table_free(learner.table);
    path_free(learner.scratch);
    learner = Learner{};
    forget_routes();
    learner.followed_path = &opening_path;
    opening_reset();
    learner_options = LearnerOptions{};
    learner_report = LearnerReport{};
}

void learner_begin(const char* name) {
    std::snprintf(learner.base_name, sizeof learner.base_name, "%s", name ? name : "");
    if (!learner.scratch) learner.scratch = path_new(-1);
    if (!learner.followed_path) learner.followed_path = &opening_path;
    learner.begun = 1;
}

// Points gained and penalties incurred in the life that walked the route: a
// stored route is replayed from the start of a life (the first of a level),
// where what earlier lives of the level gained is not there to be had.
int learner_score() { return screen_score() - learner.life_start_score + 40000 - learner.penalty; }

int learner_level_start(int level, int wins) {
    Learner& l = learner;
    if (level != l.table_level || wins != l.table_wins || !l.table) {
        if (l.table) learner_table_store();
        l.table_level = level;
        l.table_wins = wins;
        if (learner_table_fetch()) {
            if (l.table->dip_count > 0 && !tape_dip_check(l.table->dip_bytes[0])) {
                // Refused: the file stays as it is.
                char name[64], text[160];
                table_file_name(name, sizeof name);
                std::snprintf(text, sizeof text, "%s was made with another Difficulty setting", name);
                tape_deck_refused(wins ? 'B' : 'L', name, text, "DIP");
                table_free(l.table);
                l.table = nullptr;
                forget_routes();
                l.table_level = 0;
                return 0;
            }
        } else if (wins) {
            char name[64];
            table_file_name(name, sizeof name);
            char text[160];
            std::snprintf(text, sizeof text, "no winning route for level %d yet (no %s)", level, name);
            tape_deck_refused('B', name, text, "no");
            return 0;
        } else {
            learner_table_create();
        }
        if (!l.table) return 0;
    }
    if (!l.table->head) {
        // Every route of the table has been used up. Winning routes cannot
        // be made up; exploration begins again from the start of the level.
        // A fresh table takes its place, with the same DIP switch bytes.
        if (wins) return 0;
        LearnTable* fresh = table_new();
        if (!fresh) return 0;
        for (int i = 0; i < l.table->dip_count; i++) table_add_dip(fresh, l.table->dip_bytes[i]);
        table_free(l.table);
        l.table = fresh;
        forget_routes();
    }
    l.table->cursor_link = l.table->head;
    l.followed_path = l.table->head->link_path;
    l.followed_path->cursor = 0;
    l.phase = 0;
    return 1;
}

int learner_next_move(int mask) {
    Learner& l = learner;
    LearnPath* path = l.followed_path;
    switch (l.phase) {
    case 0: {
        if (has_move_at_cursor(path)) {
            l.offered = 0;
            return path->moves[path->cursor++];
        }
        const int m = path->untried ? path->untried : mask;
        l.offered = m;
        l.phase = 1;
        return bit_count(m) > 1 ? learner_choose(m) : m;
    }
    case 2:
        path->untried = mask;
        l.offered = mask;
        return bit_count(mask) > 1 ? learner_choose(mask) : mask;
    default: l.offered = mask; return 0;
    }
}

void learner_commit(int direction) {
    Learner& l = learner;
    if (l.phase == 0) return;
    l.offered = 0;
    if (!l.scratch) return;
    if (l.phase == 1) {
        LearnPath* path = l.followed_path;
        if (has_move_at_cursor(path)) tape_log("BAD-EXHAUST.");
        path_copy(l.scratch, path);
        path->untried &= ~direction;
        if (path->untried == 0) drop_stored_path(path);
        l.followed_path = l.scratch;
        if (direction) path_append(l.scratch, direction);
        l.phase = 2;
        return;
    }
    l.scratch->untried &= ~direction;
    if (l.scratch->untried) learner_store_branch();
    if (direction) path_append(l.scratch, direction);
}

void learner_store_branch() {
    Learner& l = learner;
    if (!l.table || !l.followed_path) return;
    const LearnPath* from = l.followed_path;
    int moves = from->cursor < from->capacity ? from->cursor : from->capacity - 1;
    // A junction reached by the same moves is stored once: the copy already
    // there keeps its score and what is left to try there. (The moves that
    // a copy would hold: those before the cursor, up to a 0 among them.)
    if (const void* end = std::memchr(from->moves, 0, static_cast<size_t>(moves)))
        moves = static_cast<int>(static_cast<const uint8_t*>(end) - from->moves);
    LearnerRoutes& r = known_routes();
    const std::string_view key(reinterpret_cast<const char*>(from->moves), static_cast<size_t>(moves));
    if (r.paths.find(key) != r.paths.end()) return;
    const int s = learner_score();
    LearnPath* path = path_new(moves);
    if (!path) return;
    path_copy(path, from);
    moves = path->cursor;
    path->score = s / 10 - moves + 1000;
    table_insert(l.table, path);
    r.paths.insert(path);
}

void learner_life_end(int won) {
    Learner& l = learner;
    // Only a route that cleared the level in its first life wins it from
    // the start: a later life only ate what the earlier ones had left, and
    // its route replayed from a full maze does not clear it.
    if (won && l.table_wins == 0 && l.life > 1) won = 0;
    if (won) {
        if (l.table_wins == 1) {
            l.followed_path = &opening_path;
        } else {
            // The route that cleared the level is taken from a path that is
            // still alive: a stored path being replayed is copied first, and
            // dropped (once) before its table is stored and released.
            LearnPath* path = l.followed_path;
            if (is_stored_path(path) && l.scratch) {
                path_copy(l.scratch, path);
                l.followed_path = l.scratch;
                if (l.phase == 0) drop_stored_path(path);
            }
            if (l.table) learner_table_store();
            l.table_wins = 1;
            if (!learner_table_fetch()) learner_table_create();
            learner_store_branch();
        }
    }
    if (l.followed_path != &opening_path) {
        if (l.phase == 0) drop_stored_path(l.followed_path);
        l.followed_path = &opening_path;
    }
    l.phase = 0;
    l.followed_path->cursor = 0;
}

void learner_shutdown() {
    Learner& l = learner;
    if (l.table) {
        if (l.phase == 2 && l.followed_path) {
            l.followed_path->untried = 0;
            learner_store_branch();
        }
        learner_table_store();
    }
    path_free(l.scratch);
    l.scratch = nullptr;
    l.followed_path = &opening_path;
    l.phase = 0;
    l.table_level = 0;
    tape_log("SHUTDOWN");
}

void learner_program_end() {
    if (!tape_deck.learner_running) return;
    learner_shutdown();
    tape_deck.learner_running = 0;
    tape_deck.mode = DECK_IDLE;
}

int learner_replaying() { return learner.phase == 0; }

void learner_frame() {
    Learner& l = learner;
    const TapeDeck& d = tape_deck;
    if (!data_space) return;
    const int state = d.game_state;
    const bool entered = d.previous_state != state;
    switch (state) {
    case GS_READY:
        if (!entered && !l.begun) return;
        l.begun = 0;
        l.last_tile_x = l.ahead_x = 14;
        l.last_tile_y = l.ahead_y = 24;
        l.decision_pending = 0;  // a new life has no junction ahead yet
        l.life_start_score = d.level_starting ? d.level_start_score : screen_score();
        l.life = d.level_starting ? 1 : l.life + 1;
        l.penalty = 0;
        if (d.level_starting && !learner_level_start(d.level, d.mode == DECK_LEARN_WINS ? 1 : 0)) {
            tape_deck.stop_requested = 1;
            return;
        }
        l.joystick = ~learner_next_move(DIR_LEFT | DIR_RIGHT) & 15;
        return;
    case GS_PLAY: {
        l.begun = 0;
        if (entered) {
            l.joystick = l.fed;
            learner_commit(~l.fed & 15);
        }
        const int x = d.player_x / 8 + 1;
        const int y = d.player_y / 8 - 1;
        if (x == l.last_tile_x && y == l.last_tile_y) return;
        const int dx = x - l.last_tile_x, dy = y - l.last_tile_y;
        l.last_tile_x = x;
        l.last_tile_y = y;
        l.ahead_x = x + dx;
        l.ahead_y = y + dy;
        const bool decided_here = l.decision_pending;
        if (l.decision_pending) {
            l.joystick = l.fed;
            learner_commit(~l.fed & 15);
            l.decision_pending = 0;
        }
        int ax = l.ahead_x, ay = l.ahead_y;
        if (ax < 1 || ax > 26) return;
        // A wall ahead is no junction: the player cannot get there. Where
        // the way on is walled, the player has to turn on the tile it is
        // on; unless that was decided one tile before (a corner reached
        // straight from the start, say), it is decided now.
        if (!cell_open(ax, ay)) {
            if (decided_here || std::abs(dx) + std::abs(dy) != 1) return;
            l.ahead_x = ax = x;
            l.ahead_y = ay = y;
            if (ax < 1 || ax > 26) return;
        }
        int mask = 0;
        if (cell_open(ax, ay + 1)) mask |= DIR_DOWN;
        if (cell_open(ax + 1, ay)) mask |= DIR_RIGHT;
        if (cell_open(ax - 1, ay)) mask |= DIR_LEFT;
        if (cell_open(ax, ay - 1)) mask |= DIR_UP;
        if (!mask) tape_log("NULL-MASK.");
        const bool junction =
            (dx != 0 && (mask & (DIR_UP | DIR_DOWN))) || (dy != 0 && (mask & (DIR_LEFT | DIR_RIGHT)));
        if (!junction) return;
        if (dy > 0)
            mask &= ~DIR_UP;
        else if (dx > 0)
            mask &= ~DIR_LEFT;
        else if (dx < 0)
            mask &= ~DIR_RIGHT;
        else
            mask &= ~DIR_DOWN;
        l.joystick = ~learner_next_move(mask) & 15;
        l.decision_pending = 1;
        return;
    }
    case GS_DIE:
    case GS_WIN:
        l.begun = 0;
        if (!entered) return;
        {
            const int score = screen_score();
            if (score > learner_report.game_score) learner_report.game_score = score;
        }
        if (state == GS_WIN) learner_report.levels_cleared++;
        learner_life_end(state == GS_WIN);
        return;
    case GS_DEMO:
        l.begun = 0;
        if (entered && d.previous_state == GS_DIE) {
            learner_checkpoint();
            report_game_end();
        }
        return;
    default: l.begun = 0; return;
    }
}

int learner_feed(int value) {
    Learner& l = learner;
    const int j = value & 15;
    const int pressed = ~j & 15;
    l.fed = bit_count(pressed) == 1 && (pressed & l.offered) ? j : l.joystick;
    return (value & ~15) | l.fed;
}

void learner_penalties() {
    Learner& l = learner;
    if (tape_deck.level_starting) {
        l.penalty = 0;
        return;
    }
    if (!data_space) return;
    const int eaten = ram(game_ram::GHOSTS_EATEN);
    if (tape_deck.energized && l.ghost_count <= eaten) {
        if (l.ghost_count < 0) period_begins(eaten);
        l.ghost_count = eaten;
    } else if (l.ghost_count >= 0) {
        if (l.ghost_count <= 3 && !l.ghosts_short) {
            tape_log("PENALTY-GHOSTS.");
            l.penalty += 5000;
        }
        l.ghost_count = -1;
        l.ghosts_short = 0;
        if (ram(game_ram::ENERGIZED)) period_begins(eaten);
    }
    const int bonus = ram(game_ram::FRUIT_BONUS_CELL);
    if (bonus == game_ram::FRUIT_BONUS_TILE || bonus == game_ram::FRUIT_BONUS_TILE_ALT) {
        if (!l.fruit_eaten) tape_log("FRUIT-EATEN.");
        l.fruit_eaten = 1;
        l.fruit_showing = 1;
        return;
    }
    const int fx = ram(game_ram::SPRITE_POSITIONS + game_ram::FRUIT_SLOT_OFFSET);
    const int fy = ram(game_ram::SPRITE_POSITIONS + game_ram::FRUIT_SLOT_OFFSET + 1);
    if (fx == game_ram::FRUIT_PARKED_X && fy == game_ram::FRUIT_PARKED_Y) {
        if (l.fruit_showing) {
            if (l.fruit_eaten) {
                l.fruit_eaten = 0;
            } else {
                tape_log("PENALTY-FRUIT.");
                l.penalty += 5000;
            }
            l.fruit_showing = 0;
        }
    } else {
        l.fruit_showing = 1;
    }
}
