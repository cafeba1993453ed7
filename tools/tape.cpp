// mazerec-tape FILE...: shows what a tape file holds — its version, the DIP
// switch byte it was recorded with and what that means for the game the file
// is named after, every entry as a direction and a count, and the totals.
// A file that is not a tape gets one line on standard error and status 1.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/file_handle.h"

#include "base/descriptors.h"
#include "base/input_port.h"
#include "tape/transport.h"

namespace {

constexpr int DIP_PORT = 2;
constexpr int LOADED_ENTRIES = TAPE_ENTRIES - 1;  // what playback takes of a longer tape
// What playback reads of a file at most: the header, the DIP byte and the
// entries it loads. Nothing after them is read.
constexpr size_t READ_BYTES = TAPE_HEADER_SIZE + 1 + 2 * size_t(LOADED_ENTRIES);

const GameEntry* find_game(const std::string& name) {
    for (const GameEntry* const* g = supported_games; *g; ++g)
        if (name == (*g)->short_name) return *g;
    return nullptr;
}

// The game's name: the file name without its folder and its ".Tnn" ending.
std::string game_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = base.rfind(".T");
    if (dot == std::string::npos) return base;
    return base.substr(0, dot);
}

// The joystick nibble (active low: bit 0 up, 1 left, 2 right, 3 down) as the
// directions held, "none" when nothing is.
std::string direction_of(int nibble) {
    static const char* const names[4] = {"up", "left", "right", "down"};
    std::string s;
    for (int bit = 0; bit < 4; ++bit)
        if (!(nibble & (1 << bit))) {
            if (!s.empty()) s += '+';
            s += names[bit];
        }
    return s.empty() ? "none" : s;
}

// Port 2 of the game's table: each switch with the setting `dip` selects.
void print_switches(const GameEntry* game, int dip) {
    const InputPort* p = game->control_table;
    int port = -1;
    for (; p && (p->kind & IPK_KIND_MASK) != PORT_LIST_END; ++p) {
        const uint32_t kind = p->kind & IPK_KIND_MASK;
        if (kind == PORT_START) {
            ++port;
            continue;
        }
        if (port != DIP_PORT || kind != IPK_DIP_NAME) continue;
        const char* setting = "?";
        for (const InputPort* q = p + 1; (q->kind & IPK_KIND_MASK) == IPK_DIP_SETTING; ++q)
            if (q->base_value == (dip & p->owned_bits)) {
                setting = q->label;
                break;
            }
        std::printf("  %s: %s\n", p->label ? p->label : "?", setting);
    }
}

int show(const std::string& path) {
    const FileHandle in = file_open(path.c_str(), "rb");
    if (!in) {
        std::fprintf(stderr, "mazerec-tape: %s: cannot be read\n", path.c_str());
        return 1;
    }
    std::vector<uint8_t> bytes(READ_BYTES);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in.get()));
    // The size of the whole file, for what is not read of it.
    struct stat st {};
    uint64_t file_size = bytes.size();
    if (bytes.size() == READ_BYTES && fstat(fileno(in.get()), &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<uint64_t>(st.st_size) > file_size)
        file_size = static_cast<uint64_t>(st.st_size);
    const bool whole = file_size == bytes.size();
    int version = 0;
    if (!tape_header_version(bytes.data(), bytes.size(), &version) ||
        (version == 2 && bytes.size() < TAPE_HEADER_SIZE + 1)) {
        std::fprintf(stderr, "mazerec-tape: %s: not a Mazerec tape\n", path.c_str());
        return 1;
    }

    std::printf("%s: Mazerec tape, version %d\n", path.c_str(), version);
    size_t at = TAPE_HEADER_SIZE;
    const std::string name = game_of(path);
    if (version < 2) {
        std::printf("DIP switches: not recorded (version 1)\n");
    } else {
        const int dip = bytes[at++];
        const GameEntry* game = find_game(name);
        if (game) {
            std::printf("DIP switches: 0x%02x for %s\n", dip, game->short_name);
            print_switches(game, dip);
        } else {
            std::printf("DIP switches: 0x%02x (no game called \"%s\")\n", dip, name.c_str());
        }
    }

    // A life begins with the tape's first entry and wherever an entry repeats
    // the direction of the one before it: while playing, a new entry is only
    // opened for a different direction, so a repeat is the fresh entry of a
    // death or a cleared level. The first entry of a life stands for READY
    // and `count` reads of play, every other entry for count + 1 reads.
    // The fresh entry of the last death of a game (saved when the game is
    // over) is the tape's last entry, a repeat with count 0: no life followed
    // it. Playback stops at the end marker (an entry 0): nothing after it is
    // a life either.
    std::printf("entry  direction             count\n");
    const size_t first = at;
    const int in_bytes = static_cast<int>((bytes.size() - first) / 2);
    int entries = 0, lives = 0, previous = -1;
    long play_reads = 0;
    bool ended = false;
    for (; bytes.size() - at >= 2; at += 2, ++entries) {
        const int e = bytes[at] << 8 | bytes[at + 1];
        const int nibble = e >> 12, count = e & 0x0fff;
        const bool repeat = previous < 0 || nibble == previous;
        const bool last_death = repeat && entries > 0 && count == 0 && entries + 1 == in_bytes && whole;
        const bool new_life = repeat && !ended && e != 0 && !last_death;
        lives += new_life;
        if (!ended && e != 0) play_reads += count + (repeat ? 0 : 1);
        std::printf("%5d  %-20s %5d%s%s\n", entries, direction_of(nibble).c_str(), count,
                    new_life ? "  new life" : "",
                    e == 0 && !ended ? "  (end: playback stops here)"
                    : last_death     ? "  (opened by the last death: the game ended)"
                                     : "");
        if (e == 0) ended = true;
        previous = nibble;
    }
    const uint64_t rest = file_size - first;
    if (!whole && rest / 2 > static_cast<uint64_t>(entries))
        std::printf("(playback loads the entries above only: %llu more in the file are not read)\n",
                    static_cast<unsigned long long>(rest / 2 - static_cast<uint64_t>(entries)));
    else if (rest % 2)
        std::printf("(1 trailing byte ignored)\n");
    std::printf("totals: %d entries, %ld port reads of play, %d lives\n", entries, play_reads, lives);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: mazerec-tape FILE...\n");
        return 1;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) std::printf("\n");
        status |= show(argv[i]);
    }
    return status;
}
