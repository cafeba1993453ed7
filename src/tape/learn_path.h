// The learner's memory of a level: routes (lists of junction decisions since
// the start of a life) in a table sorted by score, and the learner files
// ("<game>.Enn" exploration routes, "<game>.Bnn" level-clearing routes) they
// are kept in between runs. File layout, all numbers high byte first:
//   "MAZELORE" "02" 0 0, dip_count (1 byte), dip_bytes, count (4 bytes),
//   count path records from the best to the worst, the 1-based position of
//   the cursor link (4 bytes, 0 = none).
//   A path record: L = moves + 1 (2 bytes), untried in bits 31-28 and the
//   score in bits 27-0 (4 bytes), the L bytes of the moves with their 0.
// Version 1 files ("01") have no dip_count and no dip_bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Directions: the inverse of the joystick nibble of input port 0.
enum : int {
    DIR_UP = 1,
    DIR_LEFT = 2,
    DIR_RIGHT = 4,
    DIR_DOWN = 8,
};

constexpr int PATH_DEFAULT_CAPACITY = 500;  // path_new(-1)
constexpr int LORE_VERSION = 2;
// A score is kept in 28 bits in the files.
constexpr int LORE_SCORE_MAX = (1 << 28) - 1;
// A loaded table never holds more links than this; a file that claims more
// is read up to here.
constexpr int LORE_MAX_LINKS = 1 << 20;

struct LearnPath {
    uint8_t* moves;  // one direction bit per decision, then 0
    int cursor;      // index into moves: replay position, or write position
    int score;
    int untried;   // directions not tried yet where the path ends
    int capacity;  // size of moves, terminator included
};

struct LearnPathLink {
    LearnPath* link_path;
    LearnPathLink* next;  // towards lower scores
    LearnPathLink* prev;  // towards higher scores
};

struct LearnTable {
    LearnPathLink* head;         // best
    LearnPathLink* tail;         // worst
    LearnPathLink* cursor_link;  // last inserted, or as named in the file
    int count;
    uint8_t* dip_bytes;
    int dip_count;
};

// A path of capacity length + 1 (500 for -1): no moves, cursor at the start,
// score 0, nothing untried. Null (after "MALLOC LP"/"MALLOC LM") when out of
// memory.
LearnPath* path_new(int length);
void path_free(LearnPath* path);
// Number of moves (up to the terminator).
int path_length(const LearnPath* path);
// The destination gets the source's moves before its cursor (cut to the
// destination's capacity), its cursor behind them, and the source's score
// and untried set.
void path_copy(LearnPath* destination, const LearnPath* source);
// Stores the move at the cursor and advances it; a full path (moves filling
// all but the terminator's byte) stays as it is.
void path_append(LearnPath* path, int move);

// A path record appended to `out`: 1 when all moves were written.
int path_write(const LearnPath* path, std::vector<uint8_t>& out);
// The next path record of `file`, or null when it is not there whole.
LearnPath* path_read(FILE* file);

LearnTable* table_new();
void table_free(LearnTable* table);
void table_insert(LearnTable* table, LearnPath* path);
// Unlinks the path (the caller releases it); a path not in the table leaves
// it unchanged.
void table_remove(LearnTable* table, LearnPath* path);
// Adds a DIP switch byte to the table; 1 on success.
int table_add_dip(LearnTable* table, int dip);
// The bytes of the learner file of the table (0 when a path could not be
// written whole, `out` then holds what was written so far).
int table_encode(const LearnTable* table, std::vector<uint8_t>& out);
// Writes the file whole: 1 on success; on failure an existing file is left
// as it was.
int table_save(const LearnTable* table, const char* file_name);
// What loading left out or put right, so that nothing malformed is carried
// forward into the next save.
struct TableLoadNotes {
    uint32_t claimed = 0;   // routes the file says it holds
    int beyond_cap = 0;     // routes not loaded: past LORE_MAX_LINKS
    int bad_moves = 0;      // routes dropped: a move that is not exactly one direction
    bool resorted = false;  // the routes were out of score order and were sorted
};

// Null when the file is missing or is not a learner file of version 2 or
// below; a file cut short gives the paths that are there whole. A route
// with a move that is not exactly one direction is dropped, routes out of
// score order are sorted (best first, equal scores in file order), and a
// file of more than LORE_MAX_LINKS routes gives its first (best) ones; each
// of these is said on the console and in the log with the file's name.
LearnTable* table_load(const char* file_name);
// The same from an open file (the version read is stored in *version,
// what was left out or put right in *notes; nothing is said).
LearnTable* table_read(FILE* file, int* version, TableLoadNotes* notes = nullptr);
// The notes of a load as lines ("" when there is nothing to say), each
// beginning with the file's name.
std::string table_load_notes_text(const char* file_name, const TableLoadNotes& notes);
