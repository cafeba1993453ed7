// Route records, route tables and learner files.
#include <sys/stat.h>

#include "base/save_report.h"
#include "learn_fixture.h"
#include "support/full_disk.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Twelve bytes open a version 2 file: eight letters, two digits for the version, and two zeros.
// The cases below change the letters or the digits to get a file that is refused.
const Bytes HEADER = {'M', 'A', 'Z', 'E', 'L', 'O', 'R', 'E', '0', '2', 0, 0};

// Joins the parts in order into a new buffer, so that a test file reads as its sections. The bytes
// are copied on every call, which suits small files but not a loop over a million records.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Adds nothing to the fixture and only names the suite. Each test gets a fresh object, and with it
// its own folder, log and learner state.
class PathTable : public LearnTest {};

TEST_F(PathTable, PathsKeepWithinTheirCapacity) {
    // The capacity counts the terminating 0 as well as the moves, so asking for 2 moves gives 3.
    // The empty route of a new table has capacity 1 for the same reason.
    LearnPath* p = path_new(2);
    EXPECT_EQ(p->capacity, 3);
    path_append(p, DIR_UP);
    path_append(p, DIR_LEFT);
    path_append(p, DIR_DOWN);  // full: two moves and the terminator
    EXPECT_EQ(path_length(p), 2);
    EXPECT_EQ(p->cursor, 2);
    EXPECT_EQ(p->moves[2], 0);
    EXPECT_NE(log_text().find("OVERRUN-ADD-3."), std::string::npos);
    // Full is full wherever the cursor stands (a path rewound to replay).
    p->cursor = 0;
    // The append is refused although the cursor is at 0. Were the cursor alone checked against the
    // capacity, this call would overwrite the first move.
    path_append(p, DIR_DOWN);
    EXPECT_EQ(p->moves[0], DIR_UP);
    EXPECT_EQ(path_length(p), 2);
    EXPECT_EQ(p->cursor, 0);

    // Six moves with the cursor at 5 offer five to the copy, and the target takes two of them. The
    // copy is cut and logged, but score and untried set still come across whole.
    LearnPath* big = make_path({1, 2, 4, 8, 1, 2}, 77, 9);
    big->cursor = 5;  // only the moves before the cursor are copied
    path_copy(p, big);
    EXPECT_EQ(path_length(p), 2);
    EXPECT_EQ(p->cursor, 2);
    EXPECT_EQ(p->score, 77);
    EXPECT_EQ(p->untried, 9);
    EXPECT_NE(log_text().find("OVERRUN-COPY-3."), std::string::npos);

    // A length of -1 gives capacity 500, that is 499 moves and the terminator. All five moves
    // before the cursor fit here, so nothing is cut.
    LearnPath* wide = path_new(-1);
    path_copy(wide, big);
    EXPECT_EQ(path_length(wide), 5);
    EXPECT_EQ(wide->cursor, 5);
    EXPECT_EQ(wide->capacity, 500);
    path_free(wide);
    path_free(big);
    path_free(p);
}

TEST_F(PathTable, NewTableWithOneDipByteIsSavedByteForByte) {
    LearnTable* t = table_new();
    ASSERT_EQ(t->count, 1);
    EXPECT_EQ(t->head, t->tail);
    EXPECT_EQ(t->cursor_link, t->head);
    // The first route of a new table has no moves yet, and left and right are the directions still
    // to be tried from the start.
    EXPECT_EQ(t->head->link_path->untried, DIR_LEFT | DIR_RIGHT);
    EXPECT_EQ(t->head->link_path->capacity, 1);
    EXPECT_EQ(t->dip_count, 0);
    ASSERT_EQ(table_add_dip(t, 0xc9), 1);
    ASSERT_EQ(table_save(t, "pacman.E01"), 1);
    // In file order: the header, one dip byte with its count before it, the route count, one
    // record, and the 1-based index of the cursor link. The record has length 1 (just the
    // terminator), then 0x60, whose high half is the untried set 6 (left 2 and right 4) and whose
    // low half is the top of the score, then three score bytes and the terminator. Numbers are
    // stored high byte first.
    EXPECT_EQ(file_bytes("pacman.E01"),
              cat({HEADER, {0x01, 0xc9}, {0, 0, 0, 1}, {0, 1, 0x60, 0, 0, 0, 0}, {0, 0, 0, 1}}));
    table_free(t);
}

// An insert starts at the cursor link and leaves the cursor on the new link, so the place among
// equal scores depends on where the cursor stood. From 5 the walk goes up past 6 and puts the
// first 7 at the head; the second 7 starts on that link and lands behind it.
TEST_F(PathTable, SortedInsertPutsEqualScoresInTheOrderOfTheCursorWalk) {
    LearnTable* t = table_new();
    t->head->link_path->score = 6;
    LearnPath* five = make_path({1}, 5);
    LearnPath* seven_a = make_path({2}, 7);
    LearnPath* seven_b = make_path({4}, 7);
    table_insert(t, five);
    EXPECT_EQ(t->cursor_link->link_path, five);
    table_insert(t, seven_a);
    table_insert(t, seven_b);
    EXPECT_EQ(scores_of(t), (std::vector<int>{7, 7, 6, 5}));
    EXPECT_EQ(t->head->link_path, seven_a);
    EXPECT_EQ(t->head->next->link_path, seven_b);
    EXPECT_EQ(t->cursor_link->link_path, seven_b);
    EXPECT_EQ(t->tail->link_path, five);
    EXPECT_EQ(t->count, 4);
    // Backward links agree with forward ones.
    EXPECT_EQ(t->tail->prev->prev->prev, t->head);
    EXPECT_EQ(t->head->prev, nullptr);

    // From a cursor above the new score, equal scores go first.
    t->cursor_link = t->head;
    // The walk now comes down from the head, past both 7s, and stops before the first score that
    // is not higher. The new 6 therefore stands ahead of the older one.
    LearnPath* six = make_path({8}, 6);
    table_insert(t, six);
    EXPECT_EQ(scores_of(t), (std::vector<int>{7, 7, 6, 6, 5}));
    EXPECT_EQ(t->head->next->next->link_path, six);
    table_free(t);
}

TEST_F(PathTable, RemovalFixesTheCursorAndTheEnds) {
    LearnTable* t = table_new();
    LearnPath* root = t->head->link_path;
    // The score of the first route is set while it is alone in the table, so the list is still in
    // order. Changing a score later could break the order the inserts rely on.
    root->score = 5;
    LearnPath* p9 = make_path({1}, 9);
    LearnPath* p7 = make_path({2}, 7);
    LearnPath* p3 = make_path({4}, 3);
    table_insert(t, p9);
    table_insert(t, p3);
    table_insert(t, p7);  // list 9 7 5 3, cursor on 7

    // Removing takes the route out of the list but does not free it: the caller has it back and
    // must free it. Routes still in the table are left to table_free.
    table_remove(t, p7);  // the cursor link: the cursor goes to the next higher score
    path_free(p7);
    EXPECT_EQ(t->cursor_link->link_path, p9);
    EXPECT_EQ(scores_of(t), (std::vector<int>{9, 5, 3}));

    table_remove(t, p9);  // the head as cursor: no higher one, so the next
    path_free(p9);
    EXPECT_EQ(t->head->link_path, root);
    EXPECT_EQ(t->cursor_link->link_path, root);

    // This route stays with the test after the failed removal and is inserted further down, so it
    // must not be freed here.
    LearnPath* stranger = make_path({8}, 4);
    table_remove(t, stranger);  // not in the table: nothing changes
    EXPECT_EQ(t->count, 2);

    t->cursor_link = t->tail;  // the search wraps from the tail to the head
    table_remove(t, root);
    path_free(root);
    EXPECT_EQ(t->head->link_path, p3);
    EXPECT_EQ(t->tail->link_path, p3);
    EXPECT_EQ(t->head->prev, nullptr);
    EXPECT_EQ(t->count, 1);

    // Removing the last route leaves a table with no links at all, where head, tail and cursor
    // must all be null. The next insert has to start the list again from this state.
    table_remove(t, p3);
    path_free(p3);
    EXPECT_EQ(t->head, nullptr);
    EXPECT_EQ(t->tail, nullptr);
    EXPECT_EQ(t->cursor_link, nullptr);
    EXPECT_EQ(t->count, 0);

    // The tail of a two-link table removed, then a lower score inserted at
    // the new tail: both routes are in the list, linked both ways.
    {
        LearnTable* u = table_new();
        LearnPath* p6 = make_path({2}, 6);
        table_insert(u, p6);  // 6 0, the cursor on 6
        LearnPath* empty = u->tail->link_path;
        // The tail has to move back to the 6 and its forward link has to be cleared. With a stale
        // tail, the 2 inserted next could hang on a link that is no longer in the list.
        table_remove(u, empty);
        path_free(empty);
        LearnPath* p2 = make_path({4}, 2);
        table_insert(u, p2);
        // This walks forward links only. The checks on tail and prev below are needed to show that
        // the new route can be reached from the other end too.
        EXPECT_EQ(scores_of(u), (std::vector<int>{6, 2}));
        EXPECT_EQ(u->count, 2);
        EXPECT_EQ(u->tail->link_path, p2);
        EXPECT_EQ(u->tail->prev, u->head);
        EXPECT_EQ(u->head->next, u->tail);
        table_free(u);
    }

    // Without a cursor both operations log and still keep the list sound.
    table_insert(t, stranger);
    t->cursor_link = nullptr;
    table_insert(t, make_path({1}, 8));
    EXPECT_EQ(scores_of(t), (std::vector<int>{8, 4}));
    t->cursor_link = nullptr;
    table_remove(t, stranger);
    path_free(stranger);
    EXPECT_EQ(scores_of(t), (std::vector<int>{8}));
    const std::string text = log_text();
    EXPECT_NE(text.find("MAZEREC: NO RECENT\n"), std::string::npos);
    EXPECT_NE(text.find("MAZEREC: RECENT NULL\n"), std::string::npos);
    table_free(t);
}

TEST_F(PathTable, TablesSurviveTheirFile) {
    LearnTable* t = table_new();
    table_add_dip(t, 0x89);
    LearnPath* long_path = path_new(-1);
    // 499 moves fill the capacity of 500 exactly, the longest route this table can hold. The shift
    // cycles through 1, 2, 4 and 8, so every move is a single direction.
    for (int i = 0; i < 499; i++) path_append(long_path, 1 << (i % 4));
    long_path->score = 1234567;
    long_path->untried = DIR_UP | DIR_DOWN;
    table_insert(t, long_path);
    table_insert(t, make_path({4, 4, 1}, 900, DIR_LEFT));
    ASSERT_EQ(table_save(t, "pacman.B03"), 1);

    LearnTable* back = table_load("pacman.B03");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->count, 3);
    EXPECT_EQ(scores_of(back), (std::vector<int>{1234567, 900, 0}));
    ASSERT_EQ(back->dip_count, 1);
    EXPECT_EQ(back->dip_bytes[0], 0x89);
    const LearnPath* p = back->head->link_path;
    EXPECT_EQ(path_length(p), 499);
    EXPECT_EQ(p->capacity, 500);
    // A loaded route starts rewound, although its cursor stood behind the last move when it was
    // saved. The cursor within a route is not part of the file.
    EXPECT_EQ(p->cursor, 0);
    EXPECT_EQ(p->untried, DIR_UP | DIR_DOWN);
    // Compares 500 bytes for 499 moves, so the terminator is covered too.
    EXPECT_EQ(0, std::memcmp(p->moves, long_path->moves, 500));
    // The cursor link is the one named in the file (the last inserted).
    EXPECT_EQ(back->cursor_link, back->head->next);
    EXPECT_EQ(back->tail->prev, back->head->next);
    // Saving what was loaded gives the same bytes.
    ASSERT_EQ(table_save(back, "again"), 1);
    EXPECT_EQ(file_bytes("again"), file_bytes("pacman.B03"));
    table_free(back);
    table_free(t);
}

TEST_F(PathTable, VersionOneFilesHaveNoDipBytes) {
    // In version 1 the route count follows the header directly, with no dip count between. The
    // record has length 3 for two moves and the terminator, 0x40 for untried right (4), and score
    // 42.
    write_bytes("pacman.E02", cat({{'M', 'A', 'Z', 'E', 'L', 'O', 'R', 'E', '0', '1', 0, 0},
                                   {0, 0, 0, 1},
                                   {0, 3, 0x40, 0, 0, 42, 2, 1, 0},
                                   {0, 0, 0, 1}}));
    LearnTable* t = table_load("pacman.E02");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->dip_count, 0);
    ASSERT_EQ(t->count, 1);
    EXPECT_EQ(t->head->link_path->score, 42);
    EXPECT_EQ(t->head->link_path->untried, DIR_RIGHT);
    EXPECT_EQ(path_length(t->head->link_path), 2);
    EXPECT_EQ(t->cursor_link, t->head);
    table_free(t);
}

TEST_F(PathTable, ScoresOutsideTwentyEightBitsKeepTheUntriedBits) {
    LearnTable* t = table_new();
    // One more than 28 bits can hold. Score and untried set share a byte in the record, so bit 28
    // would land on the lowest untried bit, and the sign bits of -5 below would set all four.
    t->head->link_path->score = 1 << 28;
    table_insert(t, make_path({1}, -5, DIR_DOWN));
    ASSERT_EQ(table_save(t, "f"), 1);
    EXPECT_NE(log_text().find("MAZEREC: SCORE-TOO-BIG\n"), std::string::npos);
    LearnTable* back = table_load("f");
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->count, 2);
    // Kept in range at the ends of the scale, in the same order.
    EXPECT_EQ(back->head->link_path->score, LORE_SCORE_MAX);
    EXPECT_EQ(back->head->link_path->untried, DIR_LEFT | DIR_RIGHT);
    EXPECT_EQ(back->tail->link_path->score, 0);
    EXPECT_EQ(back->tail->link_path->untried, DIR_DOWN);
    table_free(back);
    table_free(t);
}

// Files from outside: refused when foreign, read as far as they are whole.
TEST_F(PathTable, ForeignAndDamagedFilesNeverCrash) {
    const Bytes rec1 = {0, 2, 0x20, 0, 0, 9, 4, 0};
    const Bytes rec2 = {0, 1, 0x80, 0, 0, 3, 0};
    // 37 bytes: header to 12, dip bytes to 14, route count to 18, the first record to 26, the
    // second to 33, then the cursor index. The cuts below are measured against these offsets.
    const Bytes good = cat({HEADER, {1, 0x40}, {0, 0, 0, 2}, rec1, rec2, {0, 0, 0, 2}});
    struct Case {
        const char* what;
        Bytes bytes;
        int loads;  // -1 refused, else the number of paths
        bool cursor;
    };
    // The line between refusal and a partial load lies at the end of the dip bytes. A cut at 13 is
    // refused, while a cut at 14 gives a table with no routes. After that, whole records are kept
    // up to the first incomplete one: 6 bytes off the end leaves 5 of the second record's 7, so
    // one route loads. A cursor index that is absent or too large leaves the cursor null.
    std::vector<Case> cases = {
        {"whole", good, 2, true},
        {"missing cursor index", Bytes(good.begin(), good.end() - 4), 2, false},
        {"second record cut", Bytes(good.begin(), good.end() - 6), 1, false},
        {"first record cut in its score", Bytes(good.begin(), good.begin() + 21), 0, false},
        {"no count", Bytes(good.begin(), good.begin() + 14), 0, false},
        {"dip bytes cut", Bytes(good.begin(), good.begin() + 13), -1, false},
        {"header cut", Bytes(good.begin(), good.begin() + 7), -1, false},
        {"empty", {}, -1, false},
        {"other magic", cat({{'M', 'A', 'Z', 'E', 'R', 'E', 'C', '!', '0', '2', 0, 0}, {0, 0, 0, 0, 0}}), -1,
         false},
        {"version 3", cat({{'M', 'A', 'Z', 'E', 'L', 'O', 'R', 'E', '0', '3', 0, 0}, {0, 0, 0, 0, 0}}), -1,
         false},
        {"version not a number",
         cat({{'M', 'A', 'Z', 'E', 'L', 'O', 'R', 'E', 'x', '2', 0, 0}, {0, 0, 0, 0, 0}}), -1, false},
        {"huge count", cat({HEADER, {0}, {0xff, 0xff, 0xff, 0xff}, rec1}), 1, false},
        {"huge path length", cat({HEADER, {0}, {0, 0, 0, 1}, {0xff, 0xff, 0, 0, 0, 1, 4, 4}}), 0, false},
        {"cursor index beyond the list", cat({HEADER, {0}, {0, 0, 0, 1}, rec1, {0, 0, 0, 7}}), 1, false},
        {"record without its terminator",
         cat({HEADER, {0}, {0, 0, 0, 1}, {0, 2, 0, 0, 0, 1, 4, 8}, {0, 0, 0, 1}}), 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes("lore", c.bytes);
        LearnTable* t = table_load("lore");
        if (c.loads < 0) {
            EXPECT_EQ(t, nullptr);
            continue;
        }
        ASSERT_NE(t, nullptr);
        // The links are counted by walking the list, because the count field must agree with what
        // is really there and not with the number the file claims.
        int links = 0;
        for (LearnPathLink* l = t->head; l; l = l->next) {
            links++;
            // Every path is terminated inside its capacity.
            EXPECT_LT(path_length(l->link_path), l->link_path->capacity);
        }
        EXPECT_EQ(links, c.loads);
        EXPECT_EQ(t->count, c.loads);
        EXPECT_EQ(t->cursor_link != nullptr, c.cursor);
        table_free(t);
    }
    EXPECT_EQ(table_load("no-such-file"), nullptr);
}

// A file at a learner file's name that is not ours is kept whole as NAME.bak
// before learning replaces it, and the user is told once.
TEST_F(PathTable, AForeignFileIsKeptBeforeLearningReplacesIt) {
    // The notice is given once in a run, and tests may share a process. Without this reset an
    // earlier report could silence the one expected here.
    save_report_state_reset();
    const Bytes foreign = {'n', 'o', 't', ' ', 'o', 'u', 'r', 's', '\n'};
    write_bytes("pacman.E01", foreign);
    testing::internal::CaptureStderr();
    EXPECT_EQ(table_load("pacman.E01"), nullptr);
    EXPECT_EQ(table_load("pacman.E01"), nullptr);
    // Two loads, one message: the text must match whole, so a second notice would fail the
    // comparison.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "learner file pacman.E01 is not a Mazerec learner file: it is kept as pacman.E01.bak and "
              "learning starts anew\n");
    EXPECT_EQ(file_bytes("pacman.E01.bak"), foreign);
    LearnTable* t = table_new();
    ASSERT_EQ(table_save(t, "pacman.E01"), 1);
    table_free(t);
    EXPECT_EQ(file_bytes("pacman.E01.bak"), foreign) << "the new table leaves the kept file alone";
    // An empty file holds nothing to keep.
    write_bytes("pacman.E02", {});
    EXPECT_EQ(table_load("pacman.E02"), nullptr);
    EXPECT_FALSE(std::ifstream("pacman.E02.bak").good());
}

// A path record: moves, score, untried.
Bytes record(const Bytes& moves, int score, int untried = 0) {
    // The stored length includes the terminator. For moves 4, 1 and score 90 it is 3, and the
    // record is 0, 3, 0, 0, 0, 90, 4, 1, 0.
    const size_t l = moves.size() + 1;
    Bytes r = {static_cast<uint8_t>(l >> 8),
               static_cast<uint8_t>(l),
               static_cast<uint8_t>(untried << 4 | (score >> 24 & 0xf)),
               static_cast<uint8_t>(score >> 16),
               static_cast<uint8_t>(score >> 8),
               static_cast<uint8_t>(score)};
    r.insert(r.end(), moves.begin(), moves.end());
    r.push_back(0);
    return r;
}
// Highest byte first, as the file stores its route count and cursor index: 2 becomes 0, 0, 0, 2.
Bytes be32(uint32_t v) {
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
            static_cast<uint8_t>(v)};
}

TEST_F(PathTable, MalformedRoutesAreNotCarriedForward) {
    struct Case {
        const char* what;
        std::vector<Bytes> records;
        uint32_t cursor;          // 1-based, in the file
        std::vector<int> scores;  // as loaded, best first
        int cursor_score;         // of the loaded cursor link, -1 none
        const char* said;         // on the console
    };
    // The cursor index counts records as they stand in the file, dropped ones included. In the
    // first case index 3 means the 70, which is second once the 80 is gone. In the second case it
    // names a dropped route, so no cursor is left. In the third it names the 10, and stays with
    // that route when sorting moves it from first to last. Equal scores side by side count as
    // ordered, so the last case is silent.
    const std::vector<Case> cases = {
        {"a move of two directions",
         {record({4, 1}, 90), record({4, 3, 1}, 80), record({2}, 70)},
         3,
         {90, 70},
         70,
         "learner file lore: 1 routes dropped: a move that is not exactly one direction\n"},
        {"a move that is no direction, and a 0 inside the moves",
         {record({0x10}, 90), record({4, 0, 4}, 80), record({2}, 70)},
         1,
         {70},
         -1,
         "learner file lore: 2 routes dropped: a move that is not exactly one direction\n"},
        {"out of score order",
         {record({4}, 10), record({2}, 50), record({1}, 30), record({8}, 50)},
         1,
         {50, 50, 30, 10},
         10,
         "learner file lore: routes out of score order, sorted best first\n"},
        {"in order, equal scores", {record({4}, 50), record({2}, 50), record({}, 0)}, 2, {50, 50, 0}, 50, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = cat({HEADER, {0}, be32(static_cast<uint32_t>(c.records.size()))});
        for (const Bytes& r : c.records) file = cat({file, r});
        file = cat({file, be32(c.cursor)});
        write_bytes("lore", file);
        testing::internal::CaptureStderr();
        LearnTable* t = table_load("lore");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(scores_of(t), c.scores);
        EXPECT_EQ(t->count, static_cast<int>(c.scores.size()));
        if (c.cursor_score < 0) {
            EXPECT_EQ(t->cursor_link, nullptr);
        } else {
            ASSERT_NE(t->cursor_link, nullptr) << "the cursor stays on the route the file names";
            EXPECT_EQ(t->cursor_link->link_path->score, c.cursor_score);
        }
        for (const LearnPathLink* l = t->head; l; l = l->next)
            for (int i = 0; i < path_length(l->link_path); ++i)
                EXPECT_EQ(__builtin_popcount(l->link_path->moves[i]), 1);
        // Saved again, the file is what a strict reader takes: nothing to say.
        ASSERT_EQ(table_save(t, "lore"), 1);
        table_free(t);
        // The second load must be silent and give the same scores, which shows that the save wrote
        // the sorted and reduced table rather than the records first read.
        testing::internal::CaptureStderr();
        t = table_load("lore");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(scores_of(t), c.scores);
        table_free(t);
    }
}

TEST_F(PathTable, AFileBeyondTheLoadCapKeepsItsBestRoutesAndSaysSo) {
    const uint32_t extra = 3;
    const uint32_t total = LORE_MAX_LINKS + extra;
    Bytes file = cat({HEADER, {0}, be32(total)});
    // Each record here takes 8 bytes: two for the length, four for score and untried set, one move
    // and the terminator. Reserving once and appending in place keeps the loop from copying a file
    // of some 8 MB for every record.
    file.reserve(file.size() + size_t(total) * 8 + 4);
    for (uint32_t i = 0; i < total; ++i) {
        // Scores fall from 1048579 to 1, so the file is in order and its last three records,
        // scores 3, 2 and 1, are the ones over the cap.
        const Bytes r = record({static_cast<uint8_t>(1 << (i % 4))}, static_cast<int>(total - i));
        file.insert(file.end(), r.begin(), r.end());
    }
    file = cat({file, be32(2)});
    write_bytes("pacman.E01", file);
    save_report_state_reset();  // a new run
    testing::internal::CaptureStderr();
    LearnTable* t = table_load("pacman.E01");
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(),
        "learner file pacman.E01: holds 1048579 routes, the best 1048576 are loaded and 3 are dropped\n");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->count, LORE_MAX_LINKS);
    EXPECT_EQ(t->head->link_path->score, static_cast<int>(total));
    EXPECT_EQ(t->tail->link_path->score, static_cast<int>(extra + 1)) << "the worst are the ones dropped";
    ASSERT_NE(t->cursor_link, nullptr) << "the cursor index behind the records is still found";
    // Index 2 names the second best route, score 1048578. The index lies after the three dropped
    // records, so the loader has to get past them to find it.
    EXPECT_EQ(t->cursor_link->link_path->score, static_cast<int>(total - 1));
    EXPECT_NE(log_text().find("holds 1048579 routes"), std::string::npos);
    table_free(t);
    // A learner at the cap grows its table past it again every game: said
    // once in a run.
    testing::internal::CaptureStderr();
    t = table_load("pacman.E01");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(t->count, LORE_MAX_LINKS);
    table_free(t);
}

TEST_F(PathTable, AFailedSaveLeavesTheGoodFile) {
    LearnTable* t = table_new();
    ASSERT_EQ(table_save(t, "pacman.E01"), 1);
    const Bytes good = file_bytes("pacman.E01");
    // Each of these routes takes 15 bytes in the file, about 30 KB together, far above the 4096
    // byte limit set below, so the save must fail partway.
    for (int i = 0; i < 2000; i++) table_insert(t, make_path({1, 2, 4, 8, 1, 2, 4, 8}, i));
    {
        // The limit holds only inside these braces. It must be gone before the next save, so that
        // the failure there comes from the route and not from lack of room.
        FileSizeLimit limit(4096);
        EXPECT_EQ(table_save(t, "pacman.E01"), 0);
    }
    EXPECT_EQ(file_bytes("pacman.E01"), good);
    // A path whose moves lack their terminator cannot be written whole.
    LearnPath* broken = make_path({1, 2}, 1);
    // Capacity is 3, so this overwrites the last byte of the array and leaves no 0 inside it. The
    // save has to notice the missing end within the capacity instead of reading on.
    broken->moves[2] = 4;
    table_insert(t, broken);
    EXPECT_EQ(table_save(t, "pacman.E01"), 0);
    EXPECT_EQ(file_bytes("pacman.E01"), good);
    // The terminator is put back before the table is freed, so the route is well formed again when
    // table_free reaches it.
    broken->moves[2] = 0;
    table_free(t);
    EXPECT_EQ(table_save(nullptr, "x"), 0);
}

}  // namespace
