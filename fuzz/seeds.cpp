// Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/:
// small valid files made by the program's own writers.
//   fuzz_seeds CORPUS_FOLDER
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/descriptors.h"
#include "cpu/memory.h"
#include "platform/headless/headless.h"
#include "drivers/pacman/hiscore.h"
#include "frontend/machine.h"
#include "input/settings.h"
#include "state/state.h"
#include "state_machine.h"
#include "tape/deck.h"
#include "tape/transport.h"
#if __has_include("tape/learn_path.h")
#include "tape/learn_path.h"
// Without this header, learner_seeds and its call in main drop out and the other seeds are still
// written.
#define MAZEREC_SEEDS_LEARNER 1
#endif

namespace {

std::string root;

// Makes root first, since mkdir adds one level at a time. The results are ignored so that folders
// left by an earlier run do no harm.
std::string folder(const char* target) {
    const std::string d = root + "/" + target;
    mkdir(root.c_str(), 0755);
    mkdir(d.c_str(), 0755);
    return d;
}

void put(const char* target, const char* name, const std::string& bytes) {
    const std::string path = folder(target) + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::exit(1);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Joins the words with single 0 bytes, where the command-line target splits them: "pacman" and
// "-listroms" give 6 + 1 + 9 = 16 bytes. The last word needs no 0 after it.
std::string words(std::initializer_list<const char*> list) {
    std::string s;
    for (const char* w : list) {
        if (!s.empty()) s += '\0';
        s += w;
    }
    return s;
}

void settings_seeds() {
    const GameEntry* game = game_find("pacman");
    machine.game = game;
    int n = 0;
    while ((game->control_table[n].kind & IPK_KIND_MASK) != PORT_LIST_END) n++;
    // A copy, so the edits below leave the game's own table alone; the extra entry is the
    // PORT_LIST_END one that closes the list.
    std::vector<InputPort> work(game->control_table, game->control_table + n + 1);
    machine.input_ports = work.data();
    const std::string d = folder("settings");
    settings_save((d + "/defaults.cfg").c_str());
    work[1].base_value ^= 0x10;  // a switch moved
    work[2].key = 59;
    settings_save((d + "/changed.cfg").c_str());
    // work dies with this function, so the global must not keep pointing at it.
    machine.input_ports = nullptr;
}

void hiscore_seeds() {
    std::vector<uint8_t> ram(0x10000, 0);
    data_space = ram.data();
    // Two decimal digits a byte, lowest pair first: 01 34 50 read from the top.
    const uint8_t score[4] = {0x50, 0x34, 0x01, 0x00};  // 13450
    std::memcpy(ram.data() + 0x4e88, score, 4);
    const std::string d = folder("hiscore");
    pacboard_scores_save((d + "/13450.hi").c_str());
    std::memset(ram.data() + 0x4e88, 0x99, 4);
    pacboard_scores_save((d + "/99999999.hi").c_str());
    data_space = nullptr;
}

// Low byte first: 22050 is 0x5622 and gives 22 56 00 00.
std::string le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

// Tapes as the transport saves them: the level of the example (left, up,
// a death) and a longer one; and a version-1 tape without the DIP byte.
void tape_seeds() {
    machine.game = game_find("pacman");
    const std::string d = folder("tape");
    // tape_save gets only a number, no folder, so the working directory is moved for it and put
    // back before put runs; a relative root would otherwise resolve inside the tape folder.
    char* here = getcwd(nullptr, 0);
    if (chdir(d.c_str()) != 0) std::exit(1);
    tape_deck_state_reset();
    const uint16_t example[] = {0xD003, 0xE004, 0xE000};
    for (int i = 0; i < 3; ++i) tape_transport.tape_buffer[i] = example[i];
    // The cursor is the index of the last word filled, not the count: 2 for three words, 299 for
    // 300.
    tape_transport.cursor = 2;
    tape_save(1);
    // The top four bits run through 1 to 15 and the low twelve step by 37, wrapping at 4096: word
    // 1 is 0x2025, word 111 is 0x700b.
    for (int i = 0; i < 300; ++i)
        tape_transport.tape_buffer[i] = static_cast<uint16_t>(((i % 15) + 1) << 12 | (i * 37 % 4096));
    tape_transport.cursor = 299;
    tape_save(2);
    if (chdir(here) != 0) std::exit(1);
    std::free(here);
    // The length is given because the text holds 0 bytes, which would end a plain C string early.
    put("tape", "pacman.T03", std::string("MAZEREC01\0\0\0\xd0\x03\xe0\x10", 16));
}

#ifdef MAZEREC_SEEDS_LEARNER
// Learner files as table_save writes them: a fresh table with its DIP byte,
// and one with a few routes; and a version-1 file without DIP bytes.
void learner_seeds() {
    const std::string d = folder("learner");
    LearnTable* t = table_new();
    table_add_dip(t, 0xc9);
    table_save(t, (d + "/pacman.E01").c_str());
    // Covers equal scores (7 twice) and one too large for three bytes.
    const int scores[] = {5, 7, 7, 300000000};
    for (int s : scores) {
        LearnPath* p = path_new(8);
        for (int m : {DIR_LEFT, DIR_UP, DIR_RIGHT}) path_append(p, m);
        p->score = s;
        p->untried = DIR_DOWN;
        // The path stays linked in the table, so it is not freed here.
        table_insert(t, p);
    }
    table_save(t, (d + "/pacman.B01").c_str());
    table_free(t);
    put("learner", "pacman.E02", std::string("MAZELORE01\0\0\0\0\0\1\0\2\x60\0\0\x05\2\0\0\0\0\1", 24));
}
#endif

// States of the fuzz target's own machine: just after its reset, after a
// frame, and after a few hundred (the counter in RAM, the screen and the
// sound register moved on).
void state_seeds() {
    if (!fuzz::state_machine()) std::exit(1);
    std::vector<uint8_t> bytes;
    const struct {
        const char* name;
        int frames;
    } seeds[] = {{"reset.state", 0}, {"frame1.state", 1}, {"frame300.state", 299}};
    for (const auto& seed : seeds) {
        for (int i = 0; i < seed.frames; ++i) cpu_run_one_frame();
        state_capture(bytes);
        put("state", seed.name, std::string(bytes.begin(), bytes.end()));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds CORPUS_FOLDER\n");
        return 2;
    }
    root = argv[1];
    settings_seeds();
    hiscore_seeds();
    tape_seeds();
    state_seeds();
#ifdef MAZEREC_SEEDS_LEARNER
    learner_seeds();
#endif
    put("samples", "wave.sam",
        "ZOLT" + le32(8) + le32(22050) + std::string("\x01\x02\0\0", 4) +
            std::string("\x00\x20\x40\x60\x7f\x60\x40\x20", 8));
    put("key_script", "start.keys", "# a coin, start, then up for a while\n0 5\n60 1\n120 UP 30\n");
    put("key_script", "names.keys", "10 MINUS PAD 3\n20 F12\n30 ESC\r\n");
    put("key_script", "session.keys",
        key_script_format({{0, 28, 1}, {0, 28, 1}, {220, 19, 8}, {238, 4, 9}, {542, 25, 1}, {729, 1, 1}},
                          "A session recorded by Mazerec"));
    put("command_line", "listroms", words({"pacman", "-listroms"}));
    put("command_line", "slash", words({"/listfull"}));
    put("command_line", "headless",
        words({"pacman", "-headless", "-frames", "300", "-wav", "x.wav", "-frameskip", "2", "-ror"}));
    put("command_line", "display", words({"-vesa", "-640x480", "-skiplines", "4", "-soundcard", "0"}));
    return 0;
}
