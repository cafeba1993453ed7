// The machine the state fuzz target and its seeds share: the Pac-Man board
// with no ROM files (its program space filled by a few bytes of our own),
// no display and no sound, so that a state of it is a state of ours.
#pragma once
#include <cstdint>
#include <cstring>

#include "base/descriptors.h"
#include "cpu/cpu.h"
#include "cpu/memory.h"
#include "frontend/machine.h"

namespace fuzz {

// A counter in work RAM copied to the screen and a sound register, once per
// interrupt: ld sp,4FF0; im 1; ei; loop: ld a,(4C00); inc a; ld (4C00),a;
// ld (4000),a; ld (5045),a; halt; jr loop - and at 0038: ei; ret.
inline void put_program(uint8_t* space) {
    static const uint8_t main_loop[] = {0x31, 0xf0, 0x4f, 0xed, 0x56, 0xfb, 0x3a, 0x00, 0x4c, 0x3c, 0x32,
                                        0x00, 0x4c, 0x32, 0x00, 0x40, 0x32, 0x45, 0x50, 0x76, 0x18, 0xf0};
    std::memcpy(space, main_loop, sizeof main_loop);
    space[0x38] = 0xfb;
    space[0x39] = 0xc9;
}

// Builds it once; false when it could not be built.
inline bool state_machine() {
    static const RomModule roms[] = {{nullptr, 0x10000, 0, 0}, {nullptr, 0x2000, 0, 0}, {nullptr, 0, 0, 0}};
    static GameEntry entry;
    const GameEntry* pacman = game_find("pacman");
    if (!pacman) return false;
    entry = *pacman;
    entry.rom_list = roms;
    entry.sample_files = nullptr;
    char name[] = "mazerec";
    char* argv[] = {name, nullptr};
    if (machine_build_entry(&entry, 1, argv) != 0) return false;
    put_program(machine.regions[0]);
    cpu_machine_reset();
    return true;
}

}  // namespace fuzz
