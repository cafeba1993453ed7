// The VGA register model: the tweaked-mode tables, the card's registers and
// the log of every port access.
#include "platform/vga.h"

#include <cstring>

namespace {

// The register rows of the ten tweaked modes, in the order they are written.
// A value of -1 means the row is not part of that table.
struct TweakRow {
    uint32_t port;
    uint8_t index;
    // Held as int so that the -1 marker stays distinct from every byte value, 0xff included;
    // built_tables narrows it to a byte once the markers are skipped.
    int value[TWEAKED_TABLE_COUNT];  // tables A..J
};

// One more than TWEAKED_WRITES, because every column has exactly one -1: table C lacks attribute
// register 13h and the other nine lack sequencer register 02h. A new row or marker must keep each
// column at 25 real values, or regs is overrun or left with zeroed entries.
constexpr int ROWS = 26;
// clang-format off
constexpr TweakRow tweak_rows[ROWS] = {
    //                A     B     C     D     E     F     G     H     I     J
    {0x3c2, 0x00, {0xe3, 0xe3, 0xa7, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3, 0xe3}},
    {0x3d4, 0x00, {0x5f, 0x5f, 0x71, 0x5f, 0x62, 0x5f, 0x5f, 0x5f, 0x5f, 0x5f}},
    {0x3d4, 0x01, {0x37, 0x37, 0x37, 0x3f, 0x3f, 0x3f, 0x47, 0x47, 0x4f, 0x3b}},
    {0x3d4, 0x02, {0x38, 0x38, 0x64, 0x40, 0x40, 0x40, 0x50, 0x47, 0x50, 0x38}},
    {0x3d4, 0x03, {0x82, 0x82, 0x92, 0x82, 0x82, 0x82, 0x82, 0x82, 0x82, 0x82}},
    {0x3d4, 0x04, {0x4a, 0x4a, 0x4f, 0x4a, 0x4a, 0x4a, 0x50, 0x50, 0x54, 0x4a}},
    {0x3d4, 0x05, {0x9a, 0x9a, 0x98, 0x9a, 0x9a, 0x9a, 0x80, 0x9a, 0x80, 0x9a}},
    {0x3d4, 0x06, {0x55, 0x43, 0x46, 0x23, 0x42, 0x23, 0x0b, 0x0b, 0xbf, 0x55}},
    {0x3d4, 0x07, {0xf0, 0x1f, 0x1f, 0xb2, 0xb2, 0x1d, 0x3e, 0x19, 0x1f, 0xf0}},
    {0x3d4, 0x08, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {0x3d4, 0x09, {0x61, 0x60, 0x40, 0x61, 0x61, 0x60, 0x41, 0x40, 0x41, 0x61}},
    {0x3d4, 0x10, {0x40, 0x2a, 0x31, 0x0a, 0x14, 0x0a, 0xda, 0xf5, 0x9c, 0x40}},
    {0x3d4, 0x11, {0xac, 0xac, 0x80, 0xac, 0xac, 0xac, 0x9c, 0xac, 0x8e, 0xac}},
    {0x3d4, 0x12, {0x3f, 0x1f, 0x1f, 0xff, 0xff, 0xff, 0xbf, 0xdf, 0x97, 0x20}},
    {0x3d4, 0x13, {0x1c, 0x1c, 0x1c, 0x20, 0x20, 0x20, 0x24, 0x24, 0x28, 0x1e}},
    {0x3d4, 0x14, {0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40}},
    {0x3d4, 0x15, {0x40, 0x27, 0x2f, 0x07, 0x07, 0x07, 0xc7, 0xc7, 0x96, 0x40}},
    {0x3d4, 0x16, {0x4a, 0x3a, 0x44, 0x1a, 0x1a, 0x1a, 0x04, 0x04, 0xb9, 0x4a}},
    {0x3d4, 0x17, {0xa3, 0xa3, 0xe3, 0xa3, 0xa3, 0xa3, 0xa3, 0xa3, 0xa3, 0xa3}},
    {0x3c4, 0x01, {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01}},
    {0x3c4, 0x02, {-1, -1, 0x0f, -1, -1, -1, -1, -1, -1, -1}},
    {0x3c4, 0x04, {0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e, 0x0e}},
    {0x3ce, 0x05, {0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40}},
    {0x3ce, 0x06, {0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05}},
    {0x3c0, 0x10, {0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41}},
    {0x3c0, 0x13, {0x00, 0x00, -1, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
};
// clang-format on

void log_access(uint32_t port, uint8_t value, bool is_read) {
    // Reads and writes share the same slots, so a full log drops both kinds. Only the record is
    // lost; the register change itself still happens.
    if (vga_state.log_count >= VGA_LOG_CAPACITY) {
        ++vga_state.log_lost;
        return;
    }
    vga_state.log[vga_state.log_count++] = {port, value, is_read};
}

}  // namespace

namespace {

// The ten tables as the rows give them (built at compile time).
constexpr std::array<TweakedMode, TWEAKED_TABLE_COUNT> built_tables() {
    std::array<TweakedMode, TWEAKED_TABLE_COUNT> tables{};
    for (int t = 0; t < TWEAKED_TABLE_COUNT; ++t) {
        TweakedMode& m = tables[t];
        m.name = static_cast<char>('A' + t);
        int n = 0;
        for (const TweakRow& row : tweak_rows) {
            // Skipped rows take no slot, so the remaining writes stay packed in row order and n
            // ends at 25.
            if (row.value[t] < 0) continue;
            m.regs[n++] = {row.port, row.index, static_cast<uint8_t>(row.value[t])};
        }
    }
    return tables;
}

}  // namespace

std::array<TweakedMode, TWEAKED_TABLE_COUNT> tweaked_modes = built_tables();
VgaState vga_state;

void vga_tables_reset() { tweaked_modes = built_tables(); }

void vga_state_reset() {
    vga_reset();
    vga_tables_reset();
}

// Must list the same sizes as vga_choose_table, which gives a table number for these six and -1
// for the rest.
bool vga_size_is_tweaked(int w, int h) {
    return (w == 224 && h == 288) || (w == 256 && h == 256) || (w == 256 && h == 232) ||
           (w == 288 && h == 224) || (w == 320 && h == 204) || (w == 240 && h == 272);
}

// no_scanlines is tested before tall_224, so tall_224 matters only for 224x288 with no_scanlines
// off. For 256x256 with no_scanlines and vsync on, vga_freq 1 gives table 4 and any other value
// gives 3. The last two sizes have one table each and ignore the settings.
int vga_choose_table(int w, int h, int no_scanlines, int tall_224, int vsync, int vga_freq) {
    if (w == 224 && h == 288) return no_scanlines ? 0 : (tall_224 ? 2 : 1);
    if (w == 256 && h == 256) {
        if (!no_scanlines) return 5;
        return (vsync && vga_freq == 1) ? 4 : 3;
    }
    if (w == 256 && h == 232) return no_scanlines ? 3 : 5;
    if (w == 288 && h == 224) return no_scanlines ? 6 : 7;
    if (w == 320 && h == 204) return 8;
    if (w == 240 && h == 272) return 9;
    return -1;
}

void vga_reset() { vga_state = VgaState{}; }

void vga_out(uint32_t port, uint8_t value) {
    log_access(port, value, false);
    VgaState& v = vga_state;
    switch (port) {
    case 0x3c2: v.misc_output = value; break;
    case 0x3c3: v.subsystem_enable = value; break;
    case 0x3c0:
        // One port carries both index and data, and the flip-flop tells which is due. The index is
        // stored whole and masked to 0..31 only when it picks a register.
        if (!v.attr_flipflop)
            v.attr_index = value;  // bit 5 (palette access) kept with it
        else
            v.attr[v.attr_index & 0x1f] = value;
        v.attr_flipflop = !v.attr_flipflop;
        break;
    case 0x3c4: v.seq_index = value; break;
    case 0x3c5: v.seq[v.seq_index & 7] = value; break;
    case 0x3ce: v.gc_index = value; break;
    case 0x3cf: v.gc[v.gc_index & 15] = value; break;
    case 0x3d4: v.crtc_index = value; break;
    case 0x3d5: {
        int i = v.crtc_index & 31;
        // With 11h bit 7 set, registers 0-7 are write protected, except the
        // line-compare bit (bit 4) of register 7.
        if (i <= 7 && (v.crtc[0x11] & 0x80)) {
            // For example, with register 7 at 0x1f, writing 0x00 leaves 0x0f: bit 4 follows the
            // new value and the other bits stay.
            if (i == 7) v.crtc[7] = static_cast<uint8_t>((v.crtc[7] & ~0x10) | (value & 0x10));
            break;
        }
        // Register 11h is itself outside the protected range, so the lock can always be lifted
        // through this path.
        v.crtc[i] = value;
        break;
    }
    default: break;
    }
}

uint8_t vga_in(uint32_t port) {
    VgaState& v = vga_state;
    // Ports without a case read as 0xff, and the read is still logged.
    uint8_t value = 0xff;
    switch (port) {
    case 0x3cc: value = v.misc_output; break;
    case 0x3c3: value = v.subsystem_enable; break;
    case 0x3c0: value = v.attr_index; break;
    case 0x3c1: value = v.attr[v.attr_index & 0x1f]; break;
    case 0x3c4: value = v.seq_index; break;
    case 0x3c5: value = v.seq[v.seq_index & 7]; break;
    case 0x3ce: value = v.gc_index; break;
    case 0x3cf: value = v.gc[v.gc_index & 15]; break;
    case 0x3d4: value = v.crtc_index; break;
    case 0x3d5: value = v.crtc[v.crtc_index & 31]; break;
    case 0x3da:  // input status: reading it resets the attribute flip-flop
        v.attr_flipflop = false;
        value = 0x00;
        break;
    default: break;
    }
    log_access(port, value, true);
    return value;
}

void vga_write_entry(const VgaRegisterWrite& w) {
    switch (w.port) {
    case 0x3c2:
    case 0x3c3: vga_out(w.port, w.value); break;
    case 0x3c0:
        // This read is made for its side effect: it forces the next 3C0h write to be taken as an
        // index, whatever state earlier writes left. It also adds a log entry.
        vga_in(0x3da);
        // Bit 5 keeps the display on while the index is set on a real card. The register choice is
        // unaffected: 0x10 becomes 0x30, which masks back to 0x10.
        vga_out(0x3c0, static_cast<uint8_t>(w.index | 0x20));
        vga_out(0x3c0, w.value);
        break;
    default:
        // These controllers pair an index port with a data port one above it, such as 3D4h and
        // 3D5h.
        vga_out(w.port, w.index);
        vga_out(w.port + 1, w.value);
        break;
    }
}

void vga_program_tweaked(int table, int vga_freq, int tall_224) {
    if (table < 0 || table >= TWEAKED_TABLE_COUNT) return;
    TweakedMode& m = tweaked_modes[table];
    if (!tall_224) {
        // The dot clock select lives in bits 2-3 of the misc output value.
        uint8_t& misc = m.regs[0].value;
        // Relies on the misc output row being first in tweak_rows. The old clock bits are
        // replaced, not added to: 0xe3 with vga_freq 1 becomes 0xe7, and a later call with 0
        // brings back 0xe3.
        misc = static_cast<uint8_t>((misc & 0xf3) | ((vga_freq & 3) << 2));
    }
    // The unlock has to come before the table, whose registers 0-7 are written ahead of 11h. After
    // a reset 11h holds 0x8e, so without this step those writes would be dropped except for bit 4
    // of register 7. Here it becomes 0x0e.
    vga_out(0x3d4, 0x11);
    uint8_t protect = vga_in(0x3d5);
    vga_out(0x3d5, static_cast<uint8_t>(protect & 0x7f));
    // Each table's own 11h value has bit 7 set, so the lock is back on once that entry is written.
    // A switch to table A logs 54 accesses in all, counting the three of the unlock.
    for (const VgaRegisterWrite& w : m.regs) vga_write_entry(w);
}
