// Save states: the whole emulated machine as bytes, captured between two
// frames and put back whole, in memory or in a file.
//
// The form (the same in memory and in a file), little-endian:
//   "MAZESTATE"                    9 bytes
//   version                        u16 (STATE_VERSION)
//   game short name                u8 length, bytes
//   ROM files                      u8 count, per file: u8 length, name, u32 CRC-32
//   DIP switches                   u8 count, per port: u8 port, u8 byte
//   emulated frame                 i64 (frames run since the start screens)
//   sections                       u16 count, per section: 4-byte tag,
//                                  u16 version, u32 length, the bytes
// One section per state record (the table in state.cpp); a tag this
// version does not know is skipped, so a later version can add sections.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/state_io.h"

constexpr char STATE_MAGIC[] = "MAZESTATE";
constexpr int STATE_VERSION = 1;
// A longer file is not a state of ours (one is a few KB).
constexpr size_t STATE_MAX_BYTES = 1 << 20;

// Captures the whole machine into `out` (resized to the state's size; no
// allocation once `out` has the capacity). Returns the size in bytes.
size_t state_capture(std::vector<uint8_t>& out);
// Checks `data` whole and only then replaces the running machine. false
// (and `why`, one line) when refused; the machine is untouched then.
bool state_restore(const uint8_t* data, size_t size, std::string& why);
// The check alone: true when state_restore would take `data`.
bool state_check(const uint8_t* data, size_t size, std::string& why);

// What a state holds, for the tool and the loaders. Parsing checks the form
// only, not whether it suits the running machine.
struct StateInfo {
    int version = 0;
    std::string game;
    struct Rom {
        std::string name;
        uint32_t crc;
    };
    std::vector<Rom> roms;
    struct Dip {
        int port, value;
    };
    std::vector<Dip> dips;
    int64_t frame = 0;
    struct Section {
        std::string tag;
        int version;
        uint32_t length;
    };
    std::vector<Section> sections;
};
bool state_parse(const uint8_t* data, size_t size, StateInfo& info, std::string& why);

// The run's own values a state carries besides the machine: the emulated
// frame number and the run loop's section ("RUN "). The run loop installs
// them; without them a state says frame 0 and has no run section.
struct StateRunHooks {
    int64_t (*frame)();
    void (*set_frame)(int64_t frame);
    StateSectionSave save;
    StateSectionLoad load;
};
void state_use_run_hooks(const StateRunHooks* hooks);

struct StateModuleState {
    const StateRunHooks* run = nullptr;
};
extern StateModuleState state_module;
void state_module_state_reset();

// The DIP byte of port 2 a state was made with (-1: none, or not a state
// of the running game).
int state_dip_difficulty(const uint8_t* data, size_t size);
