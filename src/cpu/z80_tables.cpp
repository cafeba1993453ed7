// The flag tables and the DAA table, filled once on the core's first run.
#include "cpu/z80.h"
#include "cpu/z80_regs.h"

using namespace z80ops;

uint8_t flags_sz[512];
uint8_t flags_szp[512];
uint8_t flags_p[512];
uint16_t daa_results[2048];

static bool even_parity(int v) {
    int bits = 0;
    for (int i = 0; i < 8; ++i) bits += (v >> i) & 1;
    return (bits & 1) == 0;
}

// DAA by its rule, from A and the C, H and N flags before the instruction.
static uint16_t daa_entry(int a, int c, int h, int n) {
    int correction = 0, new_c = c;
    if (h || (a & 0x0f) > 9) correction |= 0x06;
    if (c || a > 0x99) {
        correction |= 0x60;
        new_c = 1;
    }
    int r = (n ? a - correction : a + correction) & 0xff;
    int new_h = n ? (h && (a & 0x0f) < 6) : ((a & 0x0f) > 9);
    int f = flags_szp[r] | (r & (F5 | F3)) | (new_h ? FH : 0) | (n ? FN : 0) | (new_c ? FC : 0);
    return static_cast<uint16_t>((r << 8) | f);
}

void z80_build_tables() {
    for (int v = 0; v < 256; ++v) {
        uint8_t sz = static_cast<uint8_t>((v & 0x80 ? FS : 0) | (v == 0 ? FZ : 0));
        uint8_t p = even_parity(v) ? FP : 0;
        flags_sz[v] = sz;
        flags_szp[v] = static_cast<uint8_t>(sz | p);
        flags_p[v] = p;
        flags_sz[v + 256] = static_cast<uint8_t>(sz | FC);
        flags_szp[v + 256] = static_cast<uint8_t>(sz | p | FC);
        flags_p[v + 256] = static_cast<uint8_t>(p | FC);
    }
    for (int i = 0; i < 2048; ++i)
        daa_results[i] = daa_entry(i & 0xff, (i >> 8) & 1, (i >> 9) & 1, (i >> 10) & 1);
    z80_core_state.tables_built = true;
}
