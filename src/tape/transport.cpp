// The tape transport: records the joystick nibble of every port-0 read into
// run-length entries and plays it back, by game phase; loads and saves the
// tape file of a level.
#include "tape/transport.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/atomic_file.h"
#include "base/file_handle.h"
#include "base/save_report.h"
#include "base/descriptors.h"
#include "input/input_ports.h"
#include "tape/deck.h"

// Turns the joystick nibble of port-0 reads into run-length entries and back. After tape_start
// rewinds, tape_transport_read follows the game's phases and hands the read to record_read or
// play_read, depending on the deck's mode. Both work on one shared buffer, cursor and run count
// and advance at the same events, so playback keeps step only while the game reads the port as
// often as it did during recording. tape_load and tape_save move that buffer from and to disk
// without touching the cursor.
TapeTransport tape_transport;

namespace {

constexpr uint16_t END_MARKER = 0;
constexpr int NIBBLE_SHIFT = 12;
constexpr int COUNT_MASK = 0x0fff;
constexpr int JOYSTICK_BITS = 0x0f;
constexpr int LOAD_LIMIT = TAPE_ENTRIES - 1;  // entries 0-2046; the end marker goes behind them
constexpr int TAPE_VERSION = 2;
constexpr int DIP_PORT = 2;

constexpr char MAGIC[] = "MAZEREC";
constexpr int MAGIC_SIZE = 7;
constexpr int HEADER_SIZE = TAPE_HEADER_SIZE;  // magic, two version digits, 0, two reserved bytes
constexpr int MAX_FILE_BYTES = HEADER_SIZE + 1 + 2 * LOAD_LIMIT;

inline int nibble_of(uint16_t entry) { return entry >> NIBBLE_SHIFT; }
inline int count_of(uint16_t entry) { return entry & COUNT_MASK; }
// The count is not masked, so it must stay within 0-4095 or it would spill into the nibble. Nibble
// 13 with count 5 gives 0xD005.
inline uint16_t entry_of(int nibble, int count) {
    return static_cast<uint16_t>((nibble << NIBBLE_SHIFT) | count);
}
inline int with_joystick(int v, int nibble) { return (v & ~JOYSTICK_BITS) | nibble; }

void record_read(TapeTransport& t, TapeDeck& d, int v) {
    uint16_t* buf = t.tape_buffer;
    switch (d.game_state) {
    // Each READY read overwrites the same entry, so only the last direction held before play
    // survives.
    case GS_READY: buf[t.cursor] = entry_of(v & JOYSTICK_BITS, t.run_count); break;
    case GS_PLAY:
        t.last_direction = v & JOYSTICK_BITS;
        // A count of 4096 needs a thirteenth bit, so the recording asks to stop and leaves the
        // entry at 4095.
        if (t.run_count > TAPE_RUN_LIMIT) {
            d.stop_requested = 1;
            break;
        }
        // A changed direction opens a new entry at count 0, because the read that opens it is not
        // counted: five reads of one direction store 4.
        if (nibble_of(buf[t.cursor]) != t.last_direction && t.cursor < TAPE_RECORD_LIMIT) {
            ++t.cursor;
            t.run_count = 0;
            if (t.cursor == TAPE_RECORD_LIMIT) d.stop_requested = 1;
        }
        buf[t.cursor] = entry_of(t.last_direction, t.run_count);
        break;
    case GS_DIE:
    case GS_WIN:
        // The next life gets an entry of its own. This one repeats the last direction until READY
        // overwrites it.
        if (t.cursor < TAPE_RECORD_LIMIT) {
            ++t.cursor;
            t.run_count = 0;
            buf[t.cursor] = entry_of(t.last_direction, 0);
        }
        if (t.cursor >= TAPE_RECORD_LIMIT) d.stop_requested = 1;
        break;
    default: break;
    }
}

int play_read(TapeTransport& t, TapeDeck& d, int v) {
    uint16_t* buf = t.tape_buffer;
    switch (d.game_state) {
    case GS_READY: {
        // A zero nibble, as on an empty tape, leaves the live joystick value in place.
        const int n = nibble_of(buf[t.cursor]);
        if (n != 0) {
            t.last_direction = n;
            v = with_joystick(v, n);
        }
        break;
    }
    case GS_PLAY:
        // The count already includes this read. An entry opened in play with count 4 serves five
        // reads, at run counts 0 to 4, and is left when the count reaches 5, which mirrors the
        // recording.
        if (t.run_count > count_of(buf[t.cursor])) {
            if (buf[t.cursor] != END_MARKER && t.cursor < TAPE_ENTRIES - 1) {
                ++t.cursor;
                t.run_count = 0;
            }
            // Tested after the advance, so the read that arrives at the marker already returns the
            // live value. The cursor never moves past the marker.
            if (buf[t.cursor] == END_MARKER) {
                d.stop_requested = 1;
                break;  // the player's joystick from here on
            }
            t.last_direction = nibble_of(buf[t.cursor]);
        }
        v = with_joystick(v, t.last_direction);
        break;
    case GS_DIE:
    case GS_WIN:
        if (buf[t.cursor] != END_MARKER && t.cursor < TAPE_ENTRIES - 1) {
            ++t.cursor;
            t.run_count = 0;
        }
        break;
    default: break;
    }
    return v;
}

// A load that fails leaves an empty tape.
int fail_load(int problem) {
    tape_transport.tape_buffer[0] = END_MARKER;
    tape_transport.load_problem = problem;
    return 0;
}

// The tape a new recording is about to replace, kept whole as NAME.bak (the
// one before it goes) before the new one is written. Only a regular file is
// kept. False when there was one and it could not be kept: that is said at
// once, and the recording is written all the same.
bool keep_replaced_tape(const char* name) {
    struct stat st {};
    if (::stat(name, &st) != 0 || !S_ISREG(st.st_mode)) return false;  // no tape to keep
    const std::string bak = std::string(name) + ".bak";
    const FileHandle f = file_open_regular(name);
    if (!f) {
        read_report_failure("tape", name, errno);
        return false;
    }
    std::string old;
    char buf[4096];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f.get())) > 0) old.append(buf, got);
    const bool read_error = std::ferror(f.get()) != 0;
    if (read_error) {
        read_report_failure("tape", name, EIO);
        return false;
    }
    return save_whole_file("tape backup", bak.c_str(), old.data(), old.size()) == 0;
}

}  // namespace

void tape_transport_state_reset() { tape_transport = TapeTransport{}; }

void tape_start() {
    tape_transport.cursor = 0;
    tape_transport.run_count = 0;
    tape_transport.saved_level = 0;
}

int tape_transport_read(int v) {
    TapeTransport& t = tape_transport;
    TapeDeck& d = tape_deck;
    switch (d.game_state) {
    case GS_DEMO:
        d.stop_requested = 1;  // the game is back in the attract mode
        return v;
    case GS_READY: t.advance_done = 0; break;
    case GS_PLAY: ++t.run_count; break;
    case GS_DIE:
    case GS_WIN:
        // The port may be read many times during a death or a win, but the tape must move on by
        // one entry only. READY arms the step again.
        if (t.advance_done) return v;
        t.advance_done = 1;
        break;
    default: return v;
    }
    if (d.mode == DECK_RECORD)
        record_read(t, d, v);
    else if (d.mode == DECK_PLAYBACK)
        v = play_read(t, d, v);
    return v;
}

bool tape_header_version(const uint8_t* bytes, size_t size, int* version) {
    if (size < HEADER_SIZE || std::memcmp(bytes, MAGIC, MAGIC_SIZE) != 0) return false;
    // A decimal number of at most two characters after the magic word.
    char head[HEADER_SIZE + 1];
    std::memcpy(head, bytes, HEADER_SIZE);
    head[HEADER_SIZE] = 0;
    int v = 0;
    if (std::sscanf(head, "MAZEREC%2d", &v) != 1 || v > TAPE_VERSION) return false;
    *version = v;
    return true;
}

void tape_file_name(char* out, int size, int level) {
    const GameEntry* g = machine.game;
    const char* name = g && g->short_name ? g->short_name : "";
    std::snprintf(out, static_cast<size_t>(size), "%s.T%02d", name, level);
}

int tape_load(int level) {
    TapeTransport& t = tape_transport;
    char name[64];
    tape_file_name(name, sizeof name, level);
    const FileHandle f = file_open_regular(name);
    if (!f) {
        const int error = errno;
        read_report_failure("tape", name, error);
        return fail_load(error == ENOENT ? TAPE_LOAD_MISSING : TAPE_LOAD_UNREADABLE);
    }

    uint8_t bytes[MAX_FILE_BYTES + 1];
    const size_t got = std::fread(bytes, 1, sizeof bytes, f.get());
    int version = 0;
    if (!tape_header_version(bytes, got, &version)) return fail_load(TAPE_LOAD_FOREIGN);

    size_t at = HEADER_SIZE;
    if (version <= 1) {
        tape_deck.legacy_tape = 1;
    } else {
        if (got < HEADER_SIZE + 1) return fail_load(TAPE_LOAD_FOREIGN);
        if (!tape_dip_check(bytes[at++])) return fail_load(TAPE_LOAD_OTHER_DIP);
    }
    t.load_problem = TAPE_LOAD_OK;
    int n = 0;
    while (n < LOAD_LIMIT && got - at >= 2) {
        t.tape_buffer[n++] = static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
        at += 2;
    }
    t.tape_buffer[n] = END_MARKER;
    return 1;
}

int tape_save(int level) {
    TapeTransport& t = tape_transport;
    if (t.cursor + 1 < TAPE_ENTRIES) t.tape_buffer[t.cursor + 1] = END_MARKER;

    uint8_t bytes[HEADER_SIZE + 1 + 2 * TAPE_ENTRIES];
    std::memcpy(bytes, MAGIC, MAGIC_SIZE);
    bytes[7] = '0';
    bytes[8] = '0' + TAPE_VERSION;
    bytes[9] = 0;
    bytes[10] = 0;
    bytes[11] = 0;
    bytes[12] = static_cast<uint8_t>(port_read_value(DIP_PORT));
    size_t size = HEADER_SIZE + 1;
    for (int i = 0; i < TAPE_ENTRIES && i <= t.cursor && t.tape_buffer[i] != END_MARKER; ++i) {
        bytes[size++] = static_cast<uint8_t>(t.tape_buffer[i] >> 8);
        bytes[size++] = static_cast<uint8_t>(t.tape_buffer[i]);
    }

    char name[64];
    tape_file_name(name, sizeof name, level);
    // A tape of this level that this recording did not write is kept first;
    // a failed save keeps the old tape and says so (once per file and reason).
    const bool kept = t.saved_level != level && keep_replaced_tape(name);
    if (save_whole_file("tape", name, bytes, size) != 0) return 0;
    t.saved_level = level;
    if (kept) {
        char message[256];
        std::snprintf(message, sizeof message, "%s replaced; the tape it held is kept as %s.bak", name, name);
        std::printf("%s\n", message);
        std::fflush(stdout);
        tape_log(message);
    }
    return 1;
}
