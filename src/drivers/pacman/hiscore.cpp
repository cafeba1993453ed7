// High-score files of the Pac-Man board: the load that waits until the game
// has set up its RAM, and the save, written whole.
#include "drivers/pacman/hiscore.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/state_io.h"

#include "cpu/memory.h"
#include "base/atomic_file.h"
#include "base/file_handle.h"
#include "base/save_report.h"
#include "base/vidram.h"

HiscoreState hiscore_state;

namespace {

constexpr int SCORE_RAM = 0x4e88;  // four bytes, packed BCD, lowest digits first
constexpr int SCORE_BYTES = 4;
constexpr int TITLE_CELL = 0x43d1;  // "HG" of the title "HIGH SCORE" as it lies in video RAM
constexpr const char TITLE_TEXT[] = "HGIH";
constexpr int LOAD_DELAY = 59;  // frames the game gets to start before we look

long bcd_value(const uint8_t* bytes) {
    long value = 0;
    for (int i = SCORE_BYTES - 1; i >= 0; i--) {
        value = value * 100 + (bytes[i] >> 4) * 10 + (bytes[i] & 0x0f);
    }
    return value;
}

}  // namespace

void hiscore_state_reset() { hiscore_state = HiscoreState{}; }

void hiscore_state_save(StateWriter& w) { w.i32(hiscore_state.delay_counter); }

bool hiscore_state_load(StateReader& r, int version, bool apply, std::string& why) {
    const int delay = r.i32();
    if (version != 1 || !r.ok() || delay < 0 || delay > LOAD_DELAY + 1) {
        why = "its high-score section is damaged";
        return false;
    }
    if (apply) hiscore_state.delay_counter = delay;
    return true;
}

int pacboard_scores_load(const char* path) {
    // The counter stops once the delay has run out, so a title that never
    // appears cannot run it past the top of an int.
    if (hiscore_state.delay_counter <= LOAD_DELAY) ++hiscore_state.delay_counter;
    if (hiscore_state.delay_counter <= LOAD_DELAY) return 0;
    if (!data_space) return 0;
    if (data_space[TITLE_CELL] != static_cast<uint8_t>(TITLE_TEXT[0]) ||
        data_space[TITLE_CELL + 1] != static_cast<uint8_t>(TITLE_TEXT[1])) {
        return 0;
    }
    hiscore_state.delay_counter = 0;
    const FileHandle f = file_open_regular(path);
    if (!f) {
        read_report_failure("high-score file", path, errno);
        return 1;
    }
    // A short file loads the bytes it has.
    size_t got = std::fread(data_space + SCORE_RAM, 1, SCORE_BYTES, f.get());
    (void)got;

    long score = bcd_value(data_space + SCORE_RAM);
    if (score != 0) {
        char text[16];
        std::snprintf(text, sizeof text, "%8ld", score % 100000000L);
        // Characters 3..7 go to the display cells 0x3f2 down to 0x3ee; the last
        // one, always a digit, to 0x43ed.
        static const int cells[5] = {0x3f2, 0x3f1, 0x3f0, 0x3ef, 0x3ee};
        for (int i = 0; i < 5; i++) {
            char ch = text[2 + i];
            if (ch != ' ') video_ram_write(cells[i], ch - '0');
        }
        memory_write_byte(0x43ed, text[7] - '0');
    }
    return 1;
}

void pacboard_scores_save(const char* path) {
    if (!data_space) return;
    // A failed write (a full disk, a size limit) keeps the old file, and says so.
    save_whole_file("high-score file", path, data_space + SCORE_RAM, SCORE_BYTES);
}
