// Save-state files and the slots behind F5, F6 and F7.
#include "state/slots.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/atomic_file.h"
#include "base/descriptors.h"
#include "base/file_handle.h"
#include "base/log.h"
#include "base/save_report.h"
#include "input/input_ports.h"
#include "state/state.h"
#include "tape/deck.h"

StateSlots state_slots;

void state_slots_state_reset() { state_slots = StateSlots{}; }

namespace {

void say(const std::string& text) {
    std::snprintf(state_slots.message, sizeof state_slots.message, "%s", text.c_str());
    ++state_slots.messages;
    log_printf("%s\n", state_slots.message);
}

// The file's bytes, at most one more than a state may have (so a longer
// file is seen as too long, and an endless one is not read on).
bool read_whole(const char* path, std::vector<uint8_t>& out, std::string& why) {
    out.clear();
    FileHandle f = file_open_regular(path);
    if (!f) {
        why = errno == ENOENT ? "no such file" : save_reason(errno);
        return false;
    }
    out.resize(STATE_MAX_BYTES + 1);
    const size_t got = std::fread(out.data(), 1, out.size(), f.get());
    if (std::ferror(f.get())) {
        why = save_reason(errno);
        return false;
    }
    out.resize(got);
    return true;
}

}  // namespace

std::string state_slot_path(int slot) {
    const char* game = machine.game && machine.game->short_name ? machine.game->short_name : "state";
    char name[64];
    std::snprintf(name, sizeof name, "%s.S%02d", game, slot);
    return name;
}

bool state_save_file(const char* path, std::string& why) {
    std::vector<uint8_t>& bytes = state_slots.scratch;
    state_capture(bytes);
    // A failure is also said as every failed save of the program is.
    if (save_whole_file("save state", path, bytes.data(), bytes.size()) != 0) {
        why = save_reason(errno);
        return false;
    }
    return true;
}

bool state_file_check(const char* path, std::string& why) {
    std::vector<uint8_t>& bytes = state_slots.scratch;
    return read_whole(path, bytes, why) && state_check(bytes.data(), bytes.size(), why);
}

bool state_load_file(const char* path, std::string& why) {
    std::vector<uint8_t>& bytes = state_slots.scratch;
    if (!read_whole(path, bytes, why)) return false;
    if (!state_check(bytes.data(), bytes.size(), why)) return false;
    tape_deck_stop();
    // Other DIP settings: the tape's alert. Enter takes the state's (they
    // come with it); another key keeps the current ones.
    const int recorded = state_dip_difficulty(bytes.data(), bytes.size());
    bool keep_current = false;
    if (recorded >= 0 && !tape_dip_matches(recorded)) keep_current = !tape_dip_alert(recorded);
    std::vector<uint8_t> dips;
    const int entries = port_table_length(machine.input_ports);
    if (keep_current)
        for (int i = 0; i < entries; ++i) dips.push_back(machine.input_ports[i].base_value);
    if (!state_restore(bytes.data(), bytes.size(), why)) return false;
    if (keep_current)
        for (int i = 0; i < entries; ++i) machine.input_ports[i].base_value = dips[static_cast<size_t>(i)];
    return true;
}

void state_slot_save() {
    const std::string path = state_slot_path(state_slots.slot);
    std::string why;
    if (state_save_file(path.c_str(), why))
        say("state saved to " + path);
    else
        say("state not saved to " + path + ": " + why);
}

void state_slot_load() {
    const std::string path = state_slot_path(state_slots.slot);
    std::string why;
    if (state_load_file(path.c_str(), why))
        say("state loaded from " + path);
    else
        say("state not loaded from " + path + ": " + why);
}

void state_slot_next() {
    state_slots.slot = (state_slots.slot + 1) % STATE_SLOTS;
    say("state slot " + std::to_string(state_slots.slot));
}
