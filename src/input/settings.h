// The per-game settings file: DIP switches and key, joystick and analog
// assignments of the working copy of the game's InputPort table, kept in
// "<game>/<game>.cfg" together with a fingerprint of the game's own table.
//
// Layout (numbers high byte first): "ZOLTCFG\0", N (4 bytes, entries before
// PORT_LIST_END), N records of the game's own table, N records of the working
// copy. A record is owned_bits, base_value (1 byte each), key, joy, amount
// (4 bytes each, signed).
#pragma once
#include <cstdint>

#include "base/input_port.h"

constexpr int SETTINGS_RECORD_SIZE = 14;
constexpr int SETTINGS_HEADER_SIZE = 12;
extern const char SETTINGS_MAGIC[8];

// Applies the file at `path` to the working copy (`machine.input_ports`) when
// its fingerprint matches the current game's table; otherwise changes nothing.
void settings_load(const char* path);

// Writes the file at `path`. The new file is written beside the old one and
// replaces it only once it is complete, so a failed write keeps the previous
// file. Returns 0 on success, 1 when nothing could be written.
int settings_save(const char* path);

// One record in the file's byte order.
void settings_encode_record(const InputPort& entry, uint8_t out[SETTINGS_RECORD_SIZE]);
