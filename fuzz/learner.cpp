// The learner file loader, on any bytes: the table it gives must be well
// linked, and writing it out and reading it back must give the same bytes
// again (once a file has been through the program).
#include <cstdlib>
#include <vector>

#include "fuzz_support.h"
#include "tape/learn_path.h"

namespace {

void check_links(const LearnTable* t) {
    int n = 0;
    bool cursor_seen = t->cursor_link == nullptr;
    const LearnPathLink* prev = nullptr;
    for (const LearnPathLink* l = t->head; l; l = l->next) {
        if (l->prev != prev || !l->link_path) std::abort();
        cursor_seen = cursor_seen || l == t->cursor_link;
        prev = l;
        if (++n > t->count) std::abort();
    }
    if (n != t->count || t->tail != prev || !cursor_seen) std::abort();
}

// The table of the file's bytes, written out again: 0 when it did not load,
// 1 when written whole, 2 when written in part.
int reencode(const std::vector<uint8_t>& bytes, std::vector<uint8_t>* out) {
    const std::string path = fuzz::put("pacman.E01", bytes.data(), bytes.size());
    LearnTable* t = table_load(path.c_str());
    if (!t) return 0;
    check_links(t);
    out->clear();
    const int whole = table_encode(t, *out);
    // A path added and taken out again leaves a well-linked table (the
    // learner inserts only into tables with a cursor).
    if (LearnPath* p = t->cursor_link ? path_new(4) : nullptr) {
        path_append(p, DIR_LEFT);
        p->score = t->head ? t->head->link_path->score : 0;
        table_insert(t, p);
        check_links(t);
        table_remove(t, p);
        path_free(p);
        check_links(t);
    }
    table_free(t);
    return whole ? 1 : 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> once, twice;
    if (reencode(std::vector<uint8_t>(data, data + size), &once) != 1) return 0;
    // A file the program wrote reads back as it was written.
    if (reencode(once, &twice) != 1 || twice != once) std::abort();
    return 0;
}
