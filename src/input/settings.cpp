// The per-game settings file.
#include "input/settings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/atomic_file.h"
#include "base/file_handle.h"
#include "base/save_report.h"
#include "base/descriptors.h"
#include "input/input_ports.h"

// Carries a player's control and DIP switch changes from one run to the next. Saving writes the
// running game's built-in table followed by the working copy; loading compares that first half
// with the present built-in table and copies the second half over the working copy only if all of
// it agrees. Both directions go through the same 14-byte record and take the game and working copy
// from `machine`, so these must be set up before either call.
const char SETTINGS_MAGIC[8] = {'Z', 'O', 'L', 'T', 'C', 'F', 'G', 0};

namespace {

void put32(uint8_t* p, int32_t v) {
    // Shifting the unsigned form keeps negative codes intact: -2 is stored as FF FF FF FE and
    // get32 turns it back into -2.
    uint32_t u = static_cast<uint32_t>(v);
    p[0] = static_cast<uint8_t>(u >> 24);
    p[1] = static_cast<uint8_t>(u >> 16);
    p[2] = static_cast<uint8_t>(u >> 8);
    p[3] = static_cast<uint8_t>(u);
}

int32_t get32(const uint8_t* p) {
    uint32_t u = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    return static_cast<int32_t>(u);
}

struct Record {
    uint8_t owned_bits, base_value;
    int32_t key, joy, amount;
};

// Reads 14 bytes from p, so the caller must have checked that a whole record is there. The offsets
// must stay in step with settings_encode_record.
Record decode(const uint8_t* p) { return Record{p[0], p[1], get32(p + 2), get32(p + 6), get32(p + 10)}; }

// Only the stored fields are compared, so a table whose entries differ just in kind or label still
// counts as the same.
bool same(const Record& r, const InputPort& e) {
    return r.owned_bits == e.owned_bits && r.base_value == e.base_value && r.key == e.key && r.joy == e.joy &&
           r.amount == e.amount;
}

const GameEntry* running_game() { return machine.game; }

}  // namespace

void settings_encode_record(const InputPort& e, uint8_t out[SETTINGS_RECORD_SIZE]) {
    out[0] = e.owned_bits;
    out[1] = e.base_value;
    put32(out + 2, e.key);
    put32(out + 6, e.joy);
    put32(out + 10, e.amount);
}

void settings_load(const char* path) {
    const GameEntry* game = running_game();
    InputPort* work = machine.input_ports;
    if (!path || !game || !work) return;
    const InputPort* own = game->control_table;
    const int n = port_table_length(own);
    const int work_n = port_table_length(work);

    const FileHandle f = file_open_regular(path);
    if (!f) {
        read_report_failure("settings file", path, errno);
        return;
    }
    // Never read more than a matching file can hold.
    const size_t full = SETTINGS_HEADER_SIZE + size_t(2) * SETTINGS_RECORD_SIZE * size_t(n);
    std::vector<uint8_t> data(full);
    const size_t got = std::fread(data.data(), 1, full, f.get());

    if (got < SETTINGS_HEADER_SIZE || std::memcmp(data.data(), SETTINGS_MAGIC, 8) != 0) return;
    if (get32(data.data() + 8) != n) return;
    const size_t half = SETTINGS_HEADER_SIZE + size_t(SETTINGS_RECORD_SIZE) * size_t(n);
    // The buffer starts zero-filled, so without this check a short file would have zeros compared
    // as if they were its fingerprint.
    if (got < half) return;
    for (int i = 0; i < n; ++i) {
        if (!same(decode(data.data() + SETTINGS_HEADER_SIZE + size_t(i) * SETTINGS_RECORD_SIZE), own[i]))
            return;
    }
    // The settings themselves; a file cut short keeps what was read.
    for (int i = 0; i < n && i < work_n; ++i) {
        const size_t at = half + size_t(i) * SETTINGS_RECORD_SIZE;
        // With n = 20 the second half starts at 292; if 330 bytes were read, records 0 and 1 end
        // at 306 and 320 and are applied, while record 2 would end at 334 and stops the loop.
        if (at + SETTINGS_RECORD_SIZE > got) break;
        const Record r = decode(data.data() + at);
        work[i].owned_bits = r.owned_bits;
        work[i].base_value = r.base_value;
        work[i].key = r.key;
        work[i].joy = r.joy;
        work[i].amount = r.amount;
    }
}

int settings_save(const char* path) {
    const GameEntry* game = running_game();
    const InputPort* work = machine.input_ports;
    if (!path || !game) return 1;
    const InputPort* own = game->control_table;
    const int n = port_table_length(own);
    // The working copy is a copy of the game's table, entry for entry.
    if (port_table_length(work) != n) return 1;

    std::vector<uint8_t> data(SETTINGS_HEADER_SIZE + size_t(2) * SETTINGS_RECORD_SIZE * size_t(n));
    std::memcpy(data.data(), SETTINGS_MAGIC, 8);
    put32(data.data() + 8, n);
    uint8_t* out = data.data() + SETTINGS_HEADER_SIZE;
    for (int i = 0; i < n; ++i, out += SETTINGS_RECORD_SIZE) settings_encode_record(own[i], out);
    // `out` carries on from where the first loop left it, which puts these records at the offset
    // settings_load calls `half`.
    for (int i = 0; i < n; ++i, out += SETTINGS_RECORD_SIZE) settings_encode_record(work[i], out);
    // A failed write (a full disk, a size limit) keeps the old file, and says so.
    if (save_whole_file("settings file", path, data.data(), data.size()) != 0) return 1;
    return 0;
}
