// The VGA register layer of the tweaked display modes.
//
// The tweaked modes are programmed as lists of register writes (misc output,
// CRT controller, sequencer, graphics controller, attribute controller). There
// is no VGA to write to here, so the writes go to a small model of the card's
// registers that keeps the value of every register and a log of every byte
// sent to a port, in order. The window backend then shows the picture at the
// emulated screen's own size.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

struct VgaRegisterWrite {
    uint32_t port;
    uint8_t index;
    uint8_t value;
};

constexpr int TWEAKED_WRITES = 25;
struct TweakedMode {
    char name = 0;  // 'A'..'J'
    VgaRegisterWrite regs[TWEAKED_WRITES] = {};
};

// The ten tables, A..J (index 0..9). Not const: the dot-clock patch of the
// misc-output value changes a table in place and stays in force.
constexpr int TWEAKED_TABLE_COUNT = 10;
extern std::array<TweakedMode, TWEAKED_TABLE_COUNT> tweaked_modes;
// Puts the ten tables back as built (the patch undone); for tests.
void vga_tables_reset();

// Which table serves a Bitmap of w x h with these settings: 0..9, or -1 when
// the size has no tweaked mode.
int vga_choose_table(int w, int h, int no_scanlines, int tall_224, int vsync, int vga_freq);
// True when w x h is one of the six tweaked sizes.
bool vga_size_is_tweaked(int w, int h);

// One byte sent to a port, as logged.
struct VgaPortAccess {
    uint32_t port;
    uint8_t value;
    bool is_read;
};

constexpr int VGA_LOG_CAPACITY = 512;
// The registers start with the standard 320x200 256-colour mode's values,
// which a mode switch leaves behind and the tweaked tables start from.
struct VgaState {
    uint8_t misc_output = 0x63;
    uint8_t subsystem_enable = 0x01;  // 3C3h
    uint8_t crtc_index = 0;
    uint8_t crtc[32] = {0x5f, 0x4f, 0x50, 0x82, 0x54, 0x80, 0xbf, 0x1f, 0x00, 0x41, 0x00, 0x00, 0x00,
                        0x00, 0x00, 0x00, 0x9c, 0x8e, 0x8f, 0x28, 0x40, 0x96, 0xb9, 0xa3, 0xff};
    uint8_t seq_index = 0;
    uint8_t seq[8] = {0x03, 0x01, 0x0f, 0x00, 0x0e};
    uint8_t gc_index = 0;
    uint8_t gc[16] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0f, 0xff};
    uint8_t attr_index = 0;
    uint8_t attr[32] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a,
                        0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x41, 0x00, 0x0f, 0x00, 0x00};
    bool attr_flipflop = false;  // false: next 3C0h write is an index
    // Every port access since the last reset, in order (the oldest kept
    // when the log is full; `log_lost` counts what did not fit).
    VgaPortAccess log[VGA_LOG_CAPACITY] = {};
    int log_count = 0;
    long log_lost = 0;
};
extern VgaState vga_state;

// The card's own reset (what a mode switch does first): registers to the
// 320x200 256-colour mode's values, log emptied. The tables are kept.
void vga_reset();
// The whole VGA layer back to the program start: registers and tables.
void vga_state_reset();
void vga_out(uint32_t port, uint8_t value);
uint8_t vga_in(uint32_t port);

// Writes one table entry the way its port needs (see vga.cpp).
void vga_write_entry(const VgaRegisterWrite& w);
// The whole tweaked-mode switch after the 320x200 mode is set: the optional
// dot-clock patch of the table's misc-output value (skipped when tall_224),
// the CRT register unlock (11h bit 7 cleared), then the 25 writes in order.
void vga_program_tweaked(int table, int vga_freq, int tall_224);
