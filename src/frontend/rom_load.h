// ROM loading and verification, the ROM list, and the optional sample files.
#pragma once
#include <cstdint>

#include "base/descriptors.h"

// One loaded sample file ("ZOLT" format, little-endian header).
struct Sample {
    int length;  // bytes of data
    int frequency;
    uint8_t attribute[2];
    uint8_t* data;  // `length` bytes, in the same block as the record
};

// One slot per name of a game's sample list; a slot is null when its file
// was not loaded.
struct SampleSet {
    int count;
    Sample** samples;
};

// The checksum of one ROM file: the bytes as big-endian 16-bit words, the
// sum of the words (mod 65536) in the upper half and their exclusive or in
// the lower half. An odd last byte is taken with a zero low byte.
uint32_t rom_checksum(const uint8_t* bytes, int count);

// Builds the memory regions from `table`, reading the files from the
// directory named `game` (letter case ignored). Checksum mismatches are
// reported and waited on, but are not a failure. 0 on success; 1 on failure,
// with every region slot freed.
int rom_load(const RomModule* table, const char* game);

// The notice printed with the help and when a ROM is missing.
void print_legal_notice();

// Prints the files of `table` with their sizes.
void rom_show_list(const RomModule* table, const char* game);

// Frees memory region `n` (0-9) and clears its slot.
void rom_region_free(int n);

// Loads the samples named in `names` (null-terminated) from `game`'s
// directory. Null when the list is null or empty or memory runs out.
SampleSet* samples_load(const char* const* names, const char* game);
void samples_free(SampleSet* set);
