#include "tape/learn_path.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/atomic_file.h"
#include "base/file_handle.h"
#include "base/log.h"
#include "base/save_report.h"
#include "tape/deck.h"

namespace {

// The array also holds the string's own 0, so comparing and writing name the length 8 explicitly.
constexpr char LORE_MAGIC[] = "MAZELORE";
constexpr int LORE_HEADER = 12;

// The format must take exactly one int; text beyond 63 characters is cut by snprintf.
void log_number(const char* format, int value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    tape_log(text);
}

// A path whose moves buffer has `capacity` bytes, all 0.
LearnPath* path_alloc(int capacity) {
    // At least one byte, so that even an empty path has room for its terminator. path_copy counts
    // on this when it writes at index capacity - 1.
    if (capacity < 1) capacity = 1;
    LearnPath* path = static_cast<LearnPath*>(std::malloc(sizeof(LearnPath)));
    if (!path) {
        tape_log("MALLOC LP");
        return nullptr;
    }
    path->moves = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(capacity), 1));
    if (!path->moves) {
        tape_log("MALLOC LM");
        std::free(path);
        return nullptr;
    }
    path->cursor = 0;
    path->score = 0;
    path->untried = 0;
    path->capacity = capacity;
    return path;
}

// Only the low 16 bits are kept, so path_write checks the length before calling this.
void put16(std::vector<uint8_t>& out, unsigned v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// A short read counts as failure, and a request for 0 bytes succeeds without touching the file.
bool read_bytes(FILE* file, void* to, size_t n) { return n == 0 || std::fread(to, 1, n, file) == n; }

bool read16(FILE* file, unsigned* v) {
    uint8_t b[2];
    if (!read_bytes(file, b, 2)) return false;
    *v = static_cast<unsigned>(b[0]) << 8 | b[1];
    return true;
}

bool read32(FILE* file, uint32_t* v) {
    uint8_t b[4];
    if (!read_bytes(file, b, 4)) return false;
    *v = static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
         static_cast<uint32_t>(b[2]) << 8 | b[3];
    return true;
}

LearnPathLink* link_new(LearnPath* path) {
    LearnPathLink* link = static_cast<LearnPathLink*>(std::malloc(sizeof(LearnPathLink)));
    if (!link) {
        tape_log("MALLOC LPL");
        return nullptr;
    }
    link->link_path = path;
    link->next = nullptr;
    link->prev = nullptr;
    return link;
}

// The zeroed memory is already a valid empty table: no links, no cursor, no DIP bytes, both counts
// 0.
LearnTable* table_alloc() {
    LearnTable* table = static_cast<LearnTable*>(std::calloc(1, sizeof(LearnTable)));
    if (!table) tape_log("MALLOC LT");
    return table;
}

// `at` must be a link of this table. Like the other two link helpers this leaves table->count
// alone; the callers adjust it.
void link_before(LearnTable* table, LearnPathLink* at, LearnPathLink* link) {
    link->next = at;
    link->prev = at->prev;
    if (at->prev)
        at->prev->next = link;
    else
        table->head = link;
    at->prev = link;
}

void link_after(LearnTable* table, LearnPathLink* at, LearnPathLink* link) {
    link->prev = at;
    link->next = at->next;
    if (at->next)
        at->next->prev = link;
    else
        table->tail = link;
    at->next = link;
}

void link_at_tail(LearnTable* table, LearnPathLink* link) {
    link->next = nullptr;
    link->prev = table->tail;
    if (table->tail)
        table->tail->next = link;
    else
        table->head = link;
    table->tail = link;
}

}  // namespace

// The extra byte is for the terminator: a length of 20 gives capacity 21. The default capacity of
// 500 already includes it and so holds 499 moves.
LearnPath* path_new(int length) { return path_alloc(length == -1 ? PATH_DEFAULT_CAPACITY : length + 1); }

void path_free(LearnPath* path) {
    if (!path) return;
    std::free(path->moves);
    std::free(path);
}

// The bound is tested before the byte is read, so a buffer without a 0 yields its capacity instead
// of a read past its end. path_write recognises such a path by that result.
int path_length(const LearnPath* path) {
    int n = 0;
    while (n < path->capacity && path->moves[n]) n++;
    return n;
}

void path_copy(LearnPath* destination, const LearnPath* source) {
    int n = source->cursor;
    if (n > source->capacity) n = source->capacity;
    // One byte stays reserved for the 0. With a source cursor of 10 and a destination capacity of
    // 5, n becomes 4 and the terminator lands in the last byte, index 4.
    if (n > destination->capacity - 1) {
        log_number("OVERRUN-COPY-%d.", destination->capacity);
        n = destination->capacity - 1;
    }
    if (n > 0) std::memmove(destination->moves, source->moves, static_cast<size_t>(n));
    destination->moves[n] = 0;
    destination->cursor = n;
    destination->score = source->score;
    destination->untried = source->untried;
}

void path_append(LearnPath* path, int move) {
    // Full when the moves fill all but the terminator's byte, wherever the
    // cursor stands.
    if (path->cursor >= path->capacity - 1 || path_length(path) >= path->capacity - 1) {
        log_number("OVERRUN-ADD-%d.", path->capacity);
        return;
    }
    // A move must not be 0, since that value ends the path.
    path->moves[path->cursor++] = static_cast<uint8_t>(move);
    // Writing the 0 behind the new move drops whatever followed the cursor: with moves 2 4 8 and
    // cursor 1, appending 1 leaves 2 1.
    path->moves[path->cursor] = 0;
}

int path_write(const LearnPath* path, std::vector<uint8_t>& out) {
    const int moves = path_length(path);
    // A path without its terminator would need a byte it does not have.
    if (moves >= path->capacity || moves + 1 > 0xffff) return 0;
    // The stored length includes the terminator and has to fit 16 bits, so 65534 moves are the
    // most a record can carry.
    put16(out, static_cast<unsigned>(moves + 1));
    uint32_t score = static_cast<uint32_t>(path->score);
    if (path->score < 0 || path->score > LORE_SCORE_MAX) {
        tape_log("SCORE-TOO-BIG");
        // Kept in range, so that the order of the table survives the file.
        score = path->score < 0 ? 0 : LORE_SCORE_MAX;
    }
    // The untried set takes the top four bits, one for each direction. Left and right untried (6)
    // with score 1000 gives 0x600003e8.
    put32(out, static_cast<uint32_t>(path->untried & 0xf) << 28 | score);
    out.insert(out.end(), path->moves, path->moves + moves);
    out.push_back(0);
    return 1;
}

LearnPath* path_read(FILE* file) {
    unsigned length;
    if (!read16(file, &length)) {
        tape_log("READ-PATH-NULL.");
        return nullptr;
    }
    uint32_t word;
    if (!read32(file, &word)) return nullptr;
    // Room for the record's bytes and a 0 behind them.
    LearnPath* path = path_alloc(static_cast<int>(length) + 1);
    if (!path) return nullptr;
    if (!read_bytes(file, path->moves, length)) {
        path_free(path);
        return nullptr;
    }
    // The buffer was allocated one byte longer than the record, so this index is valid even for a
    // length of 0.
    path->moves[length] = 0;
    // A record that ends in its own terminator needs no extra byte.
    if (length > 0 && path->moves[length - 1] == 0) path->capacity = static_cast<int>(length);
    // The shift leaves just the four direction bits, and the mask below removes them from the
    // score, which therefore cannot come out negative.
    path->untried = static_cast<int>(word >> 28);
    path->score = static_cast<int>(word & LORE_SCORE_MAX);
    path->cursor = 0;
    return path;
}

// A new table is not empty: it holds one path without moves and with score 0, whose untried set
// offers left and right as the first decision.
LearnTable* table_new() {
    LearnTable* table = table_alloc();
    if (!table) return nullptr;
    LearnPath* path = path_alloc(1);
    LearnPathLink* link = path ? link_new(path) : nullptr;
    if (!link) {
        // Reached when either allocation failed; path_free accepts the null path.
        path_free(path);
        std::free(table);
        return nullptr;
    }
    path->untried = DIR_LEFT | DIR_RIGHT;
    table->head = table->tail = table->cursor_link = link;
    table->count = 1;
    return table;
}

void table_free(LearnTable* table) {
    if (!table) return;
    LearnPathLink* link = table->head;
    while (link) {
        // The successor is fetched first because the link is gone after the free.
        LearnPathLink* next = link->next;
        path_free(link->link_path);
        std::free(link);
        link = next;
    }
    std::free(table->dip_bytes);
    std::free(table);
}

// Walks from the cursor in the direction the score demands. With scores 900, 500, 200 and the
// cursor on 500, a 300 goes down to 200 and is linked before it, while a 700 goes up to 900 and is
// linked after it. A score equal to the cursor's goes directly behind the cursor.
void table_insert(LearnTable* table, LearnPath* path) {
    LearnPathLink* link = link_new(path);
    if (!link) return;
    LearnPathLink* at = table->cursor_link;
    if (!at) {
        tape_log("NO RECENT");
        at = table->head;  // search from the best path instead
    }
    const int s = path->score;
    if (!at) {
        link_at_tail(table, link);
    } else if (at->link_path->score > s) {
        while (at && at->link_path->score > s) at = at->next;
        if (at)
            link_before(table, at, link);
        else
            link_at_tail(table, link);
    } else {
        while (at && at->link_path->score < s) at = at->prev;
        if (at) {
            link_after(table, at, link);
        } else {
            // No path scores as high, so the link becomes the new head. The list has at least one
            // link here, because `at` started on one.
            link->prev = nullptr;
            link->next = table->head;
            table->head->prev = link;
            table->head = link;
        }
    }
    table->cursor_link = link;
    table->count++;
}

void table_remove(LearnTable* table, LearnPath* path) {
    LearnPathLink* start = table->cursor_link;
    if (!start) {
        tape_log("RECENT NULL");
        start = table->head;  // search the whole list instead
        if (!start) return;
    }
    LearnPathLink* link = start;
    while (link->link_path != path) {
        // The search wraps from the tail to the head, so it covers the whole list from any
        // starting link and ends when it is back at the start.
        link = link->next ? link->next : table->head;
        if (link == start) return;
    }
    if (link->prev)
        link->prev->next = link->next;
    else
        table->head = link->next;
    if (link->next)
        link->next->prev = link->prev;
    else
        table->tail = link->prev;
    // The cursor must not keep pointing at the freed link. It moves to the better neighbour, else
    // to the worse one, and becomes null when the last link goes.
    if (table->cursor_link == link) table->cursor_link = link->prev ? link->prev : link->next;
    std::free(link);
    table->count--;
}

int table_add_dip(LearnTable* table, int dip) {
    // The file stores the number of DIP bytes in a single byte.
    if (table->dip_count >= 255) return 0;
    uint8_t* bytes =
        static_cast<uint8_t*>(std::realloc(table->dip_bytes, static_cast<size_t>(table->dip_count) + 1));
    // When realloc fails, the old block is still valid and still belongs to the table, so
    // dip_bytes is replaced only after success.
    if (!bytes) return 0;
    bytes[table->dip_count++] = static_cast<uint8_t>(dip);
    table->dip_bytes = bytes;
    return 1;
}

int table_encode(const LearnTable* table, std::vector<uint8_t>& out) {
    // The file's size is known beforehand: a table of some megabytes is
    // encoded into one buffer of its size, not into one that doubles its
    // way there (three times the file at the last step).
    size_t size = out.size() + LORE_HEADER + 1 + 255 + 4 + 4;
    for (const LearnPathLink* link = table->head; link; link = link->next)
        size += 2 + 4 + static_cast<size_t>(path_length(link->link_path)) + 1;
    out.reserve(size);
    out.insert(out.end(), LORE_MAGIC, LORE_MAGIC + 8);
    out.push_back('0');
    out.push_back('0' + LORE_VERSION);
    out.push_back(0);
    out.push_back(0);
    const int dips = table->dip_count < 0 ? 0 : table->dip_count > 255 ? 255 : table->dip_count;
    out.push_back(static_cast<uint8_t>(dips));
    if (dips) out.insert(out.end(), table->dip_bytes, table->dip_bytes + dips);
    put32(out, static_cast<uint32_t>(table->count));
    uint32_t position = 0, cursor_position = 0;
    for (const LearnPathLink* link = table->head; link; link = link->next) {
        position++;
        if (link == table->cursor_link) cursor_position = position;
        if (!path_write(link->link_path, out)) return 0;
    }
    put32(out, cursor_position);
    return 1;
}

int table_save(const LearnTable* table, const char* file_name) {
    std::vector<uint8_t> bytes;
    // A table that cannot be written whole leaves the file as it was.
    if (!table || !table_encode(table, bytes)) return 0;
    return save_whole_file("learner file", file_name, bytes.data(), bytes.size()) == 0 ? 1 : 0;
}

namespace {

// A record as the learner writes it: every byte before the terminator one
// direction (a 0 among them, a route cut short, is no direction either).
// path_read leaves the record's bytes in moves[0 .. capacity - 2].
bool moves_are_directions(const LearnPath* path) {
    for (int i = 0; i + 1 < path->capacity; ++i) {
        const int m = path->moves[i];
        if (m != DIR_UP && m != DIR_LEFT && m != DIR_RIGHT && m != DIR_DOWN) return false;
    }
    return true;
}

// Best first; equal scores keep their order. The cursor stays on its link.
void sort_links(LearnTable* table) {
    std::vector<LearnPathLink*> links;
    links.reserve(static_cast<size_t>(table->count));
    for (LearnPathLink* l = table->head; l; l = l->next) links.push_back(l);
    std::stable_sort(links.begin(), links.end(), [](const LearnPathLink* a, const LearnPathLink* b) {
        return a->link_path->score > b->link_path->score;
    });
    table->head = table->tail = nullptr;
    for (LearnPathLink* l : links) link_at_tail(table, l);
}

}  // namespace

LearnTable* table_read(FILE* file, int* version, TableLoadNotes* notes) {
    TableLoadNotes scratch_notes;
    TableLoadNotes& n = notes ? *notes : scratch_notes;
    n = TableLoadNotes{};
    uint8_t header[LORE_HEADER];
    if (!read_bytes(file, header, LORE_HEADER)) return nullptr;
    if (std::memcmp(header, LORE_MAGIC, 8) != 0) return nullptr;
    if (header[8] < '0' || header[8] > '9' || header[9] < '0' || header[9] > '9') return nullptr;
    const int v = (header[8] - '0') * 10 + (header[9] - '0');
    if (v > LORE_VERSION) return nullptr;
    if (version) *version = v;

    LearnTable* table = table_alloc();
    if (!table) return nullptr;
    if (v == 2) {
        uint8_t dips;
        if (!read_bytes(file, &dips, 1)) {
            table_free(table);
            return nullptr;
        }
        if (dips) {
            table->dip_bytes = static_cast<uint8_t*>(std::malloc(dips));
            if (!table->dip_bytes || !read_bytes(file, table->dip_bytes, dips)) {
                table_free(table);
                return nullptr;
            }
            table->dip_count = dips;
        }
    }
    uint32_t count;
    if (!read32(file, &count)) return table;
    n.claimed = count;
    // Paths are read while they are there whole; a huge count costs nothing
    // beyond the records the file really holds. The cursor is named by its
    // position among the records of the file.
    uint32_t cursor_position = 0;
    std::vector<LearnPathLink*> by_position;  // only while records are dropped
    bool whole = true, dropped = false;
    int last_score = LORE_SCORE_MAX + 1;
    uint32_t i = 0;
    for (; i < count && table->count < LORE_MAX_LINKS; i++) {
        LearnPath* path = path_read(file);
        if (!path) {
            whole = false;
            break;
        }
        LearnPathLink* link = nullptr;
        if (!moves_are_directions(path)) {
            n.bad_moves++;
            path_free(path);
            dropped = true;
        } else {
            link = link_new(path);
            if (!link) {
                path_free(path);
                whole = false;
                break;
            }
            if (path->score > last_score) n.resorted = true;
            last_score = path->score;
            link_at_tail(table, link);
            table->count++;
        }
        if (dropped) {
            if (by_position.empty())
                for (LearnPathLink* l = table->head; l; l = l->next)
                    if (l != link) by_position.push_back(l);
            by_position.push_back(link);
        }
    }
    if (whole && i < count) {
        // At the cap: the rest of the routes (the worst, in a file in score
        // order) are not loaded. Their records are passed over to the cursor
        // index behind them.
        n.beyond_cap = static_cast<int>(count - i);
        for (; i < count; i++) {
            unsigned length;
            uint8_t word[4];
            if (!read16(file, &length) || !read_bytes(file, word, 4) ||
                std::fseek(file, static_cast<long>(length), SEEK_CUR) != 0) {
                whole = false;
                break;
            }
        }
    }
    if (whole && read32(file, &cursor_position) && cursor_position) {
        LearnPathLink* link = nullptr;
        if (!by_position.empty()) {
            if (cursor_position <= by_position.size()) link = by_position[cursor_position - 1];
        } else {
            link = table->head;
            for (uint32_t p = 1; link && p < cursor_position; p++) link = link->next;
        }
        table->cursor_link = link;
    }
    if (n.resorted) sort_links(table);
    return table;
}

std::string table_load_notes_text(const char* file_name, const TableLoadNotes& notes) {
    std::string text;
    char line[512];
    const char* name = file_name ? file_name : "";
    if (notes.bad_moves) {
        std::snprintf(line, sizeof line,
                      "learner file %s: %d routes dropped: a move that is not exactly one direction\n", name,
                      notes.bad_moves);
        text += line;
    }
    if (notes.resorted) {
        std::snprintf(line, sizeof line, "learner file %s: routes out of score order, sorted best first\n",
                      name);
        text += line;
    }
    if (notes.beyond_cap) {
        std::snprintf(line, sizeof line,
                      "learner file %s: holds %lu routes, the best %d are loaded and %d are dropped\n", name,
                      static_cast<unsigned long>(notes.claimed), LORE_MAX_LINKS, notes.beyond_cap);
        text += line;
    }
    return text;
}

namespace {

// A file at a learner file's name that is not one of ours (another
// program's, a damaged header, a later version): the learner would begin a
// new table there and replace it at its next save. Its bytes are kept
// first, whole, as NAME.bak, and the user is told.
void keep_foreign_file(FILE* file, const char* file_name) {
    std::vector<uint8_t> bytes;
    std::rewind(file);
    uint8_t block[65536];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0)
        bytes.insert(bytes.end(), block, block + got);
    if (bytes.empty()) return;  // an empty file holds nothing to lose
    const std::string backup = std::string(file_name) + ".bak";
    if (save_whole_file("learner file backup", backup.c_str(), bytes.data(), bytes.size()) != 0) return;
    report_once(std::string("foreign\0", 8) + file_name,
                std::string("learner file ") + file_name + " is not a Mazerec learner file: it is kept as " +
                    backup + " and learning starts anew\n");
}

}  // namespace

LearnTable* table_load(const char* file_name) {
    const FileHandle file = file_open_regular(file_name);
    if (!file) {
        read_report_failure("learner file", file_name, errno);
        return nullptr;
    }
    TableLoadNotes notes;
    LearnTable* table = table_read(file.get(), nullptr, &notes);
    if (!table) keep_foreign_file(file.get(), file_name);
    if (table) {
        // Malformed routes are said whenever a file holds them (a save puts
        // them right); a file past the cap, which a learner at the cap grows
        // back to at every game, once per run.
        TableLoadNotes malformed = notes, cap = notes;
        malformed.beyond_cap = 0;
        cap.bad_moves = 0;
        cap.resorted = false;
        const std::string text = table_load_notes_text(file_name, malformed);
        if (!text.empty()) {
            std::fputs(text.c_str(), stderr);
            std::fflush(stderr);
            log_text(text.c_str());
        }
        if (cap.beyond_cap)
            report_once(std::string("load cap\0", 9) + file_name, table_load_notes_text(file_name, cap));
    }
    return table;
}
