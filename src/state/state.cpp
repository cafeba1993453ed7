// Save states: the section table, capture and restore in memory, and the
// reading of a state's header.
#include "state/state.h"

#include <cstring>

#include "base/descriptors.h"
#include "base/vidram.h"
#include "cpu/cpu.h"
#include "drivers/pacman/hiscore.h"
#include "drivers/pacman/pacman.h"
#include "drivers/pacman/wavesound.h"
#include "input/input_ports.h"
#include "tape/deck.h"

// Turns the running machine into one block of bytes and back, with no file access. The block is a
// header naming the game, its ROM files, DIP bytes and frame number, followed by tagged,
// length-prefixed sections produced by the savers in one table. Capture walks that table; restore
// reads the header, runs the loaders once to check and once more to apply. The header parser and
// the section walker are shared by check and restore, so both refuse the same input. The run loop
// takes part through hooks, which have to be installed before a capture if its section is to be
// included.
StateModuleState state_module;

void state_module_state_reset() { state_module = StateModuleState{}; }

// Only the pointer is kept, so the hooks must outlive their use here.
void state_use_run_hooks(const StateRunHooks* hooks) { state_module.run = hooks; }

namespace {

// The run loop's section goes through the installed hooks.
void run_save(StateWriter& w) {
    if (state_module.run && state_module.run->save) state_module.run->save(w);
}
bool run_load(StateReader& r, int version, bool apply, std::string& why) {
    // Without a load hook the body is skipped to its end; bytes left unread would make
    // walk_sections refuse the state as too long.
    if (state_module.run && state_module.run->load) return state_module.run->load(r, version, apply, why);
    return r.skip(r.left());
}

struct Section {
    // Four characters plus the terminator; only the four go into a state.
    char tag[5];
    int version;
    StateSectionSave save;
    // Called with apply false to check the body and with apply true to put it in place.
    StateSectionLoad load;
    bool needed;  // a state without it is refused
};

// Every section of a state, in the order they are written and put back.
const Section sections[] = {
    {"CPU ", 1, cpu_state_save, cpu_state_load, true},
    {"RAM ", 1, cpu_ram_save, cpu_ram_load, true},
    {"VRAM", 1, vidram_state_save, vidram_state_load, true},
    {"BORD", 2, pacboard_state_save, pacboard_state_load, true},
    {"WAVE", 1, wavesound_state_save, wavesound_state_load, true},
    {"PORT", 1, port_state_save, port_state_load, true},
    {"DECK", 1, tape_tracker_save, tape_tracker_load, true},
    {"HISC", 1, hiscore_state_save, hiscore_state_load, true},
    {"RUN ", 1, run_save, run_load, false},
};
constexpr int SECTION_COUNT = static_cast<int>(sizeof sections / sizeof sections[0]);
// Leaves out the terminating zero, which is not written.
constexpr size_t MAGIC_LEN = sizeof STATE_MAGIC - 1;

const char* game_name() { return machine.game && machine.game->short_name ? machine.game->short_name : ""; }

// One length byte, then the characters without a terminator. The cap keeps the length within that
// byte: a name of 300 characters is stored as its first 255.
void write_name(StateWriter& w, const char* s) {
    const size_t n = std::min<size_t>(std::strlen(s), 255);
    w.u8(static_cast<uint32_t>(n));
    w.bytes(s, n);
}

// Reads a name without keeping it: its bytes and length.
bool read_name(StateReader& r, const char*& s, size_t& n) {
    n = r.u8();
    // Points into the caller's buffer and has no terminator, so it is used together with n and
    // only while that buffer lives.
    s = reinterpret_cast<const char*>(r.here());
    return r.skip(n);
}

bool same_name(const char* s, size_t n, const char* want) {
    // Lengths are compared first, so "pac" does not match "pacman" and memcmp stays inside both
    // names.
    return std::strlen(want) == n && std::memcmp(s, want, n) == 0;
}

// Where a header ends and what it says, read once for both the check and
// the restore; no allocation.
struct Header {
    int64_t frame = 0;
    // Stays -1 when the header records no byte for port 2.
    int dip_difficulty = -1;
    // Borrowed from the state's buffer, which must stay alive and unchanged until the walk is
    // over.
    const uint8_t* sections = nullptr;
    size_t sections_size = 0;
    int section_count = 0;
};

bool refuse(std::string& why, const char* text) {
    why = text;
    return false;
}

// Succeeds only if the state belongs to the running game with the same ROM files; the sections
// themselves are not looked at.
bool read_header(const uint8_t* data, size_t size, Header& h, std::string& why) {
    if (!data || size < MAGIC_LEN || std::memcmp(data, STATE_MAGIC, MAGIC_LEN) != 0)
        return refuse(why, "not a save state");
    if (size > STATE_MAX_BYTES) return refuse(why, "too long for a save state");
    StateReader r(data + MAGIC_LEN, size - MAGIC_LEN);
    const int version = static_cast<int>(r.u16());
    // The version is judged only if it was really read, so that a short file is not reported as
    // one of another version.
    if (r.ok() && version != STATE_VERSION) {
        why = "a save state of version " + std::to_string(version) + ", this program reads version " +
              std::to_string(STATE_VERSION);
        return false;
    }
    const char* name;
    size_t n;
    if (!read_name(r, name, n)) return refuse(why, "truncated");
    if (!same_name(name, n, game_name())) {
        why = "a state of another game (" + std::string(name, n) + ")";
        return false;
    }
    const int roms = static_cast<int>(r.u8());
    // Equal counts also keep the index into machine.rom_files below in range. Names and checksums
    // are compared position by position, so the order of the ROM files matters.
    if (r.ok() && roms != machine.rom_file_count) return refuse(why, "made with other ROM files");
    for (int i = 0; i < roms && r.ok(); ++i) {
        const uint8_t* before = r.here();
        (void)before;
        if (!read_name(r, name, n)) break;
        const uint32_t crc = r.u32();
        if (r.ok() && (!same_name(name, n, machine.rom_files[i].name) || crc != machine.rom_files[i].crc))
            return refuse(why, "made with other ROM files");
    }
    // DIP bytes are not compared with the machine's: other settings are no reason to refuse here,
    // and state_load_file asks about them.
    const int dips = static_cast<int>(r.u8());
    for (int i = 0; i < dips && r.ok(); ++i) {
        const int port = static_cast<int>(r.u8());
        const int value = static_cast<int>(r.u8());
        if (port == 2) h.dip_difficulty = value;
    }
    h.frame = r.i64();
    h.section_count = static_cast<int>(r.u16());
    // One test covers the reads above that did not stop the parse themselves.
    if (!r.ok()) return refuse(why, "truncated");
    if (h.frame < 0) return refuse(why, "damaged (a negative frame number)");
    h.sections = r.here();
    h.sections_size = r.left();
    return true;
}

const Section* section_of(const uint8_t* tag) {
    for (const Section& s : sections)
        if (std::memcmp(s.tag, tag, 4) == 0) return &s;
    return nullptr;
}

// Walks the sections: each known one is loaded (checked only, or applied).
bool walk_sections(const Header& h, bool apply, std::string& why) {
    StateReader r(h.sections, h.sections_size);
    // Marks the table entries met so far, to catch both duplicates and missing sections.
    bool seen[SECTION_COUNT] = {};
    for (int i = 0; i < h.section_count; ++i) {
        uint8_t tag[4];
        r.bytes(tag, 4);
        const int version = static_cast<int>(r.u16());
        const uint32_t length = r.u32();
        const uint8_t* body = r.here();
        // Moves past the body before it is loaded, so the next section is found by the stored
        // length, whatever the loader reads.
        if (!r.skip(length)) return refuse(why, "truncated");
        const Section* s = section_of(tag);
        if (!s) continue;  // a later version's section
        // The position in the table: 2 for "VRAM".
        const int index = static_cast<int>(s - sections);
        if (seen[index]) {
            why = std::string("damaged (two sections ") + s->tag + ")";
            return false;
        }
        seen[index] = true;
        // A reader limited to this body keeps a loader from running on into the next section.
        StateReader body_reader(body, length);
        if (!s->load(body_reader, version, apply, why)) return false;
        if (!body_reader.ok()) {
            why = std::string("damaged (its section ") + s->tag + " is short)";
            return false;
        }
        // A loader must use up its body exactly: one that reads 18 bytes of a 20-byte section gets
        // the state refused.
        if (body_reader.left() != 0) {
            why = std::string("damaged (its section ") + s->tag + " is too long)";
            return false;
        }
    }
    if (r.left() != 0) return refuse(why, "damaged (bytes after its last section)");
    for (int i = 0; i < SECTION_COUNT; ++i)
        if (sections[i].needed && !seen[i]) {
            why = std::string("damaged (it lacks its section ") + sections[i].tag + ")";
            return false;
        }
    return true;
}

bool check(const uint8_t* data, size_t size, Header& h, std::string& why) {
    // The header is compared with the machine and the loaders work on it, so one must be running.
    if (!machine.game || !machine.board || cpu_state.cpu_count == 0)
        return refuse(why, "no machine is running");
    return read_header(data, size, h, why) && walk_sections(h, false, why);
}

}  // namespace

// Layout: magic, version, game, ROM list, DIP list, frame, section count, sections. read_header
// and state_parse read the same order, so a change here must be made in both.
size_t state_capture(std::vector<uint8_t>& out) {
    StateWriter w(out);
    w.bytes(STATE_MAGIC, MAGIC_LEN);
    w.u16(STATE_VERSION);
    write_name(w, game_name());
    w.u8(static_cast<uint32_t>(machine.rom_file_count));
    for (int i = 0; i < machine.rom_file_count; ++i) {
        write_name(w, machine.rom_files[i].name);
        w.u32(machine.rom_files[i].crc);
    }
    int dip[PORT_COUNT];
    port_dip_bytes(dip);
    uint32_t dips = 0;
    // A negative entry means the port has no DIP byte. The entries are counted first because the
    // count precedes the pairs: with bytes for two ports, 2 is written, then two pairs of port and
    // value.
    for (int v : dip) dips += v >= 0;
    w.u8(dips);
    for (int p = 0; p < PORT_COUNT; ++p) {
        if (dip[p] < 0) continue;
        w.u8(static_cast<uint32_t>(p));
        w.u8(static_cast<uint32_t>(dip[p]));
    }
    const StateRunHooks* run = state_module.run;
    w.i64(run && run->frame ? run->frame() : 0);
    // The count is not known yet; its place is remembered and two zero bytes hold it.
    const size_t count_at = w.size();
    w.u16(0);
    uint32_t count = 0;
    for (const Section& s : sections) {
        // Without a save hook the optional section is left out entirely, giving 8 sections instead
        // of 9.
        if (!s.needed && !(run && run->save)) continue;
        w.bytes(s.tag, 4);
        w.u16(static_cast<uint32_t>(s.version));
        const size_t length_at = w.size();
        w.u32(0);
        s.save(w);
        // The length excludes its own four bytes: with length_at 100 and a 20-byte body the size
        // is 124, and 124 - 100 - 4 = 20.
        w.patch_u32(length_at, static_cast<uint32_t>(w.size() - length_at - 4));
        ++count;
    }
    w.finish();
    // Filled in directly in out, low byte first: 9 sections give the bytes 9 and 0.
    out[count_at] = static_cast<uint8_t>(count);
    out[count_at + 1] = static_cast<uint8_t>(count >> 8);
    return out.size();
}

bool state_check(const uint8_t* data, size_t size, std::string& why) {
    Header h;
    return check(data, size, h, why);
}

bool state_restore(const uint8_t* data, size_t size, std::string& why) {
    Header h;
    // A refusal returns here, before the apply pass.
    if (!check(data, size, h, why)) return false;
    // Everything was checked: the apply pass cannot fail half-way.
    walk_sections(h, true, why);
    const StateRunHooks* run = state_module.run;
    // Done after the sections are in place; the rewind calls set_frame again afterwards to keep
    // its own count.
    if (run && run->set_frame) run->set_frame(h.frame);
    return true;
}

// Describes a state without needing a running machine: names, checksums and DIP bytes are listed,
// not compared, and section bodies are skipped unread. On false, info holds what was read up to
// that point.
bool state_parse(const uint8_t* data, size_t size, StateInfo& info, std::string& why) {
    info = StateInfo{};
    if (!data || size < MAGIC_LEN || std::memcmp(data, STATE_MAGIC, MAGIC_LEN) != 0)
        return refuse(why, "not a save state");
    if (size > STATE_MAX_BYTES) return refuse(why, "too long for a save state");
    StateReader r(data + MAGIC_LEN, size - MAGIC_LEN);
    info.version = static_cast<int>(r.u16());
    if (r.ok() && info.version != STATE_VERSION) {
        why = "a save state of version " + std::to_string(info.version);
        return false;
    }
    const char* name;
    size_t n;
    if (!read_name(r, name, n)) return refuse(why, "truncated");
    info.game.assign(name, n);
    const int roms = static_cast<int>(r.u8());
    for (int i = 0; i < roms && read_name(r, name, n); ++i) {
        const uint32_t crc = r.u32();
        // Copied into strings, so info does not depend on the buffer.
        info.roms.push_back({std::string(name, n), crc});
    }
    const int dips = static_cast<int>(r.u8());
    for (int i = 0; i < dips && r.ok(); ++i) {
        const int port = static_cast<int>(r.u8());
        const int value = static_cast<int>(r.u8());
        info.dips.push_back({port, value});
    }
    info.frame = r.i64();
    const int count = static_cast<int>(r.u16());
    for (int i = 0; i < count && r.ok(); ++i) {
        char tag[4];
        r.bytes(tag, 4);
        const int version = static_cast<int>(r.u16());
        const uint32_t length = r.u32();
        if (!r.skip(length)) break;
        info.sections.push_back({std::string(tag, 4), version, length});
    }
    if (!r.ok()) return refuse(why, "truncated");
    if (r.left() != 0) return refuse(why, "damaged (bytes after its last section)");
    return true;
}

// Gives -1 both when the header is refused and when it has no byte for port 2; state_load_file
// asks about DIP settings only for values from 0 up.
int state_dip_difficulty(const uint8_t* data, size_t size) {
    Header h;
    std::string why;
    if (!read_header(data, size, h, why)) return -1;
    return h.dip_difficulty;
}
