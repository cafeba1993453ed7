// mazerec-lore FILE...: shows what a learner file holds — its version, the
// DIP switch bytes it was made with, and its routes from the best to the
// worst, each with its score, the directions still untried where it ends and
// its moves. A file that is not a learner file gets one line on standard
// error and status 1.
#include <cstdio>
#include <string>

#include "tape/learn_path.h"

namespace {

std::string directions(int set) {
    std::string s;
    if (set & DIR_UP) s += 'U';
    if (set & DIR_LEFT) s += 'L';
    if (set & DIR_RIGHT) s += 'R';
    if (set & DIR_DOWN) s += 'D';
    return s.empty() ? "-" : s;
}

char move_letter(int move) {
    switch (move) {
    case DIR_UP: return 'U';
    case DIR_LEFT: return 'L';
    case DIR_RIGHT: return 'R';
    case DIR_DOWN: return 'D';
    default: return '?';
    }
}

int show(const char* name) {
    FILE* file = std::fopen(name, "rb");
    if (!file) {
        std::fprintf(stderr, "mazerec-lore: %s: cannot be opened\n", name);
        return 1;
    }
    int version = 0;
    TableLoadNotes notes;
    LearnTable* table = table_read(file, &version, &notes);
    const bool more = table && std::fgetc(file) != EOF;
    std::fclose(file);
    if (!table) {
        std::fprintf(stderr, "mazerec-lore: %s: not a learner file\n", name);
        return 1;
    }
    std::printf("%s: learner file version %02d\n", name, version);
    std::printf("DIP switch bytes:");
    if (!table->dip_count) std::printf(" none");
    for (int i = 0; i < table->dip_count; i++) std::printf(" %02x", table->dip_bytes[i]);
    std::printf("\n%d routes, best first\n", table->count);
    // What the program would make of the file, as it loads it.
    const std::string said = table_load_notes_text(name, notes);
    if (!said.empty()) std::fputs(said.c_str(), stdout);
    int rank = 0;
    std::string moves;
    for (const LearnPathLink* link = table->head; link; link = link->next) {
        const LearnPath* p = link->link_path;
        const int length = path_length(p);
        moves.resize(static_cast<size_t>(length));
        for (int i = 0; i < length; i++) moves[static_cast<size_t>(i)] = move_letter(p->moves[i]);
        std::printf("%5d%s score %9d untried %-4s %3d moves %s\n", ++rank,
                    link == table->cursor_link ? "*" : " ", p->score, directions(p->untried).c_str(), length,
                    moves.c_str());
    }
    if (more) std::printf("(more bytes follow the table)\n");
    table_free(table);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: mazerec-lore FILE...\n");
        return 1;
    }
    int status = 0;
    for (int i = 1; i < argc; i++)
        if (show(argv[i]) != 0) status = 1;
    return status;
}
